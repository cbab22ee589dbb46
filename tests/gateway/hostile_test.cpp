// The real client with real sockets against gateways that misbehave: lying
// lengths, endless lines and header blocks, a flood of cookies, dripping,
// silence and resets. Each row ends in its own outcome, nothing else, and the
// same client then completes an ordinary post.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "gateway/errors.h"
#include "gateway/http_client.h"
#include "support/hostile_peer.h"

namespace tarvexo {
namespace {

using testing::HostilePeer;

struct HostileRow {
  const char* name;
  HostilePeer::Act act;
  int readTimeoutMs;
  // Exactly one of the two: the body returned, or the failure's message.
  const char* body;
  const char* failure;
};

void Reply(int fd, const std::string& bytes) { testing::SendBytes(fd, bytes); }

std::string HeaderBlockOf(int lines) {
  std::string head = "HTTP/1.0 200 OK\r\n";
  for (int i = 0; i < lines; ++i) head += "X-Line: " + std::to_string(i) + "\r\n";
  return head + "Content-Length: 2\r\n\r\nok";
}

// Every cookie is offered again on the next post, in one folded header.
std::string CookiesOf(int count) {
  std::string head = "HTTP/1.0 200 OK\r\n";
  for (int i = 0; i < count; ++i) head += "Set-Cookie: c" + std::to_string(i) + "=v\r\n";
  return head + "Content-Length: 2\r\n\r\nok";
}

std::string LineOf(std::size_t bytesBeforeLf) {
  // The CR before the LF counts toward the line's length.
  return "HTTP/1.0 200 " + std::string(bytesBeforeLf - 13 - 1, 'a') + "\r\n\r\nok";
}

const HostileRow kRows[] = {
    {"ContentLengthOfTwoGiB",
     [](int fd) { Reply(fd, "HTTP/1.0 200 OK\r\nContent-Length: 2147483647\r\n\r\nhello"); }, 0,
     "hello", nullptr},
    {"ChunkSizeOfTwoGiB",
     [](int fd) { Reply(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffff\r\nhello"); },
     0, nullptr, "Connection Closed Gracefully."},
    {"HundredThousandHeaderLines", [](int fd) { Reply(fd, HeaderBlockOf(100000)); }, 0, "ok",
     nullptr},
    {"HundredThousandCookies", [](int fd) { Reply(fd, CookiesOf(100000)); }, 0, "ok", nullptr},
    {"LineOf16385Bytes", [](int fd) { Reply(fd, LineOf(16385)); }, 0, nullptr,
     "Max line length exceeded."},
    {"OneByteEvery100ms",
     [](int fd) {
       for (char c : std::string("HTTP/1.0 200\n\nok")) {
         if (!testing::SendBytes(fd, std::string(1, c))) return;
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
       }
     },
     300, "ok", nullptr},
    {"ReplyThatNeverEnds",
     [](int fd) {
       Reply(fd, "HTTP/1.0 200 OK\r\n\r\nand then nothing more");
       testing::WaitForClientClose(fd);
     },
     300, nullptr, "Read Timeout"},
    {"ResetInsideTheBody",
     [](int fd) {
       Reply(fd, "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nhalf a bo");
       testing::ResetOnClose(fd);
     },
     0, nullptr, "Socket Error # 10054\r\nConnection reset by peer."},
};

class HostileGateway : public ::testing::TestWithParam<HostileRow> {};

TEST_P(HostileGateway, EndsInItsOwnOutcomeAndLeavesTheClientUsable) {
  const HostileRow& row = GetParam();
  TIdHTTP http;
  http.ReadTimeout = row.readTimeoutMs;
  std::vector<std::string> lines = {"content=x", "dataTypestring"};
  {
    HostilePeer peer(row.act);
    if (row.body != nullptr) {
      EXPECT_EQ(http.PostForm(peer.Url(), lines), row.body);
      http.CloseConnection();
    } else {
      try {
        http.PostForm(peer.Url(), lines);
        ADD_FAILURE() << "the post succeeded";
      } catch (const EIdException& e) {
        EXPECT_EQ(e.Message(), row.failure);
      }
    }
  }
  HostilePeer decent(
      [](int fd) { Reply(fd, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"); });
  lines = {"content=y", "dataTypestring"};
  EXPECT_EQ(http.PostForm(decent.Url(), lines), "ok");
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileGateway, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvexo
