// The fixed wait for the body of a failure reply, over a real loopback socket.
#include <gtest/gtest.h>

#include <chrono>

#include "gateway/connection.h"
#include "gateway/errors.h"
#include "gateway/reply_reader.h"
#include "support/loopback_peer.h"

namespace tarvexo {
namespace {

TEST(FailureBodyWait, UnframedErrorOnAnOpenConnectionTimesOutAfterTwoSeconds) {
  testing::LoopbackPeer peer(testing::ReplyThenHold(
      "HTTP/1.0 500 Internal Server Error\r\nConnection: keep-alive\r\n\r\npart of a body", 8000));
  auto connection = PosixConnectionFactory()();
  connection->Connect("127.0.0.1", peer.Port(), 0);
  connection->Write("POST /sdk/send HTTP/1.0\r\n\r\n", 0);
  ReplyContext context;
  context.ReadTimeout = 0;  // no limit of its own: the 2000 ms wait decides
  ReplyMemory memory;

  const auto start = std::chrono::steady_clock::now();
  std::string message;
  try {
    ReadReply(*connection, context, memory);
  } catch (const EIdException& e) {
    message = e.Message();
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(message, "Read Timeout");
  EXPECT_GE(elapsed, std::chrono::milliseconds(1900));
  EXPECT_LT(elapsed, std::chrono::milliseconds(6000));
  EXPECT_TRUE(connection->IsOpen());  // the reply asked to keep it alive
}

}  // namespace
}  // namespace tarvexo
