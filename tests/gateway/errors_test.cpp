/*
 * Checks that each gateway exception reports its fixed message text exactly. The HTTP protocol
 * exception must keep its status line, code and body apart. A socket error's message must be
 * "Socket Error # ", its number, CRLF and the text looked up for that number.
 */
#include "gateway/errors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tarvexo {
namespace {

TEST(Failures, CarryTheirExactMessages) {
  EXPECT_EQ(EIdConnClosedGracefully().Message(), "Connection Closed Gracefully.");
  EXPECT_EQ(EIdReadTimeout().Message(), "Read Timeout");
  EXPECT_EQ(EIdReadLnMaxLineLengthExceeded().Message(), "Max line length exceeded.");
  EXPECT_EQ(EIdInvalidSocket().Message(), "Cannot allocate socket.");
  EXPECT_EQ(EIdCouldNotBindSocket().Message(),
            "Could not bind socket. Address and port are already in use.");
  EIdHTTPProtocolException protocol("HTTP/1.1 500 Oops", 500, "body");
  EXPECT_EQ(protocol.Message(), "HTTP/1.1 500 Oops");
  EXPECT_EQ(protocol.ErrorCode, 500);
  EXPECT_EQ(protocol.ErrorMessage, "body");
  EXPECT_EQ(ReplyTooLargeError().Message(), "Reply too large");

  // Every byte of a status line, a NUL included, where what() ends at the NUL.
  const std::string withNul("HTTP/1.1 404 a\0b)", 17);
  // The length argument keeps the NUL and the bytes after it, 17 characters in all. MessageOf must
  // return them all, and gives what() for a plain std::runtime_error.
  const EIdHTTPProtocolException nul(withNul, 404, "");
  EXPECT_EQ(nul.Message(), withNul);
  EXPECT_EQ(MessageOf(nul), withNul);
  EXPECT_EQ(MessageOf(std::runtime_error("not ours")), "not ours");
}

TEST(Failures, SocketErrorsUseTheWindowsSocketsNumberAndText) {
  struct Row {
    int number;
    const char* message;
  };
  const Row rows[] = {
      {10061, "Socket Error # 10061\r\nConnection refused."},
      {11001, "Socket Error # 11001\r\nHost not found."},
      {10035, "Socket Error # 10035\r\nOperation would block. "},
      {10066, "Socket Error # 10066\r\nDirectory not empty"},
      {11004, "Socket Error # 11004\r\n"},  // not in the table: empty text
  };
  // Texts are compared byte for byte, a trailing space included, and LastError keeps the number.
  for (const auto& row : rows) {
    EIdSocketError e(row.number);
    EXPECT_EQ(e.Message(), row.message);
    EXPECT_EQ(e.LastError, row.number);
  }
}

}  // namespace
}  // namespace tarvexo
