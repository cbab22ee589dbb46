/*
 * Checks SplitRawRequest, which looks at the bytes received so far and says whether they hold a
 * whole request: NeedMore, Complete or Malformed. When the request is complete it fills the
 * method, target and body of a RawRequest. The end of the body comes from Content-Length, so a
 * request is complete only once that many bytes follow the blank line.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/gateway_sim/raw_request.h"

namespace tarvexo {
namespace {

const std::string kPost =
    "POST /sdk/send HTTP/1.0\r\nConnection: keep-alive\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 11\r\n"
    "Host: 127.0.0.1:18086\r\n\r\ncontent=x&&";

TEST(SimRawRequest, CompleteOnlyWhenTheWholeBodyIsThere) {
  // Every prefix needs more; the whole request is complete, whatever the split.
  for (std::size_t cut = 0; cut < kPost.size(); ++cut) {
    RawRequest request;
    ASSERT_EQ(SplitRawRequest(std::string_view(kPost).substr(0, cut), request),
              RawRequestState::NeedMore)
        << cut;
  }
  RawRequest request;
  ASSERT_EQ(SplitRawRequest(kPost, request), RawRequestState::Complete);
  EXPECT_EQ(request.Method, "POST");
  EXPECT_EQ(request.Target, "/sdk/send");
  EXPECT_EQ(request.Body, "content=x&&");
}

TEST(SimRawRequest, Table) {
  struct Case {
    std::string bytes;
    RawRequestState state;
    const char* body;
  };
  // Content-Length may be in any case and padded with blanks, and bytes past it are not body, so a
  // length of 3 over abcdef gives abc. Malformed covers: a length that is not plain digits or is
  // too large, a request line with no space or an empty method, and a head longer than
  // kMaxRequestHeadBytes.
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", RawRequestState::Complete, ""},
      {"POST /a HTTP/1.0\r\ncontent-length:  3 \r\n\r\nabcdef", RawRequestState::Complete, "abc"},
      {"POST /a HTTP/1.0\r\nContent-Length: x\r\n\r\n", RawRequestState::Malformed, ""},
      {"POST /a HTTP/1.0\r\nContent-Length: -1\r\n\r\n", RawRequestState::Malformed, ""},
      {"POST /a HTTP/1.0\r\nContent-Length: 99999999999\r\n\r\n", RawRequestState::Malformed, ""},
      {"NOSPACE\r\n\r\n", RawRequestState::Malformed, ""},
      {" / HTTP/1.0\r\n\r\n", RawRequestState::Malformed, ""},
      {std::string(kMaxRequestHeadBytes + 1, 'a'), RawRequestState::Malformed, ""},
  };
  for (const Case& c : cases) {
    // Only the first 60 bytes go into the trace, because one case is kMaxRequestHeadBytes + 1
    // bytes long.
    SCOPED_TRACE(c.bytes.substr(0, 60));
    RawRequest request;
    ASSERT_EQ(SplitRawRequest(c.bytes, request), c.state);
    if (c.state == RawRequestState::Complete) {
      EXPECT_EQ(request.Body, c.body);
    }
  }
}

}  // namespace
}  // namespace tarvexo
