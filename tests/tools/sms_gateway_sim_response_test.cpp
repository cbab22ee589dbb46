/*
 * Checks ComposeResponse, which builds a whole HTTP/1.1 reply with a Server header, the body's
 * byte length and, when the third argument is false, Connection: close. The empty 413 reply
 * carries no Content-Type. Also checks ReasonPhrase, which falls back to a class name for statuses
 * it does not know.
 */
#include <gtest/gtest.h>

#include "tools/gateway_sim/response.h"

namespace tarvexo::gateway_sim {
namespace {

TEST(SimResponse, WholeReplies) {
  // Content-Length counts bytes: the digit, a space and four three-byte UTF-8 characters make 14.
  EXPECT_EQ(ComposeResponse(200, "0 发送成功", true),
            "HTTP/1.1 200 OK\r\nServer: sms-gateway-sim\r\n"
            "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 14\r\n\r\n0 发送成功");
  EXPECT_EQ(ComposeResponse(413, "", false),
            "HTTP/1.1 413 Payload Too Large\r\nServer: sms-gateway-sim\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
}

TEST(SimResponse, UnregisteredStatusesSayTheirClass) {
  EXPECT_EQ(ReasonPhrase(500), "Internal Server Error");
  EXPECT_EQ(ReasonPhrase(299), "Success");
  EXPECT_EQ(ReasonPhrase(499), "Client Error");
  EXPECT_EQ(ReasonPhrase(599), "Server Error");
}

}  // namespace
}  // namespace tarvexo::gateway_sim
