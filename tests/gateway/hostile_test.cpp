// The real client with real sockets against gateways that misbehave: lying
// lengths, endless lines and header blocks, a flood of cookies, dripping,
// silence, resets, replies without end and peers that take nothing. Each row
// ends in its own outcome, nothing else, leaves no connection open after a
// failure, and the same client then completes an ordinary post.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "gateway/errors.h"
#include "gateway/http_client.h"
#include "support/loopback_peer.h"

namespace tarvexo {
namespace {

using testing::LoopbackPeer;
using testing::PeerConnection;
using testing::ReplyThenClose;

struct HostileRow {
  const char* name;
  LoopbackPeer::Act act;
  int readTimeoutMs;
  // Exactly one of the two: the body returned, or the failure's message.
  const char* body;
  const char* failure;
  // The form's content in bytes: a request larger than what the sockets
  // buffer between client and peer has to wait for the peer.
  std::size_t contentBytes = 1;
  LoopbackPeer::Request request = LoopbackPeer::Request::Read;
  std::uint64_t maxReplySize = TIdHTTP::kDefaultMaxReplySize;
  int cookiesOfferedNext = 0;  // by the ordinary post afterwards
};

constexpr std::uint64_t kTwoMiB = 2 << 20;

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

// Sends the head, then body bytes until the client goes away.
LoopbackPeer::Act Streaming(std::string head, bool chunked) {
  return [head = std::move(head), chunked](PeerConnection& connection) {
    if (!connection.Send(head)) return;
    const std::string block(64 * 1024, 'x');
    const std::string piece = chunked ? "10000\r\n" + block + "\r\n" : block;
    while (connection.Send(piece)) {
    }
  };
}

std::string LineOf(std::size_t bytesBeforeLf) {
  // The CR before the LF counts toward the line's length.
  return "HTTP/1.0 200 " + std::string(bytesBeforeLf - 13 - 1, 'a') + "\r\n\r\nok";
}

const HostileRow kRows[] = {
    {"ContentLengthOfTwoGiB",
     ReplyThenClose("HTTP/1.0 200 OK\r\nContent-Length: 2147483647\r\n\r\nhello"), 0, "hello",
     nullptr},
    {"ChunkSizeOfTwoGiB",
     ReplyThenClose("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffff\r\nhello"), 0,
     nullptr, "Connection Closed Gracefully."},
    // Large replies are built when their row runs, not when the program starts.
    {"HundredThousandHeaderLines", [](PeerConnection& c) { c.Send(HeaderBlockOf(100000)); }, 0,
     "ok", nullptr},
    // The store keeps the newest thousand.
    {"HundredThousandCookies", [](PeerConnection& c) { c.Send(CookiesOf(100000)); }, 0, "ok",
     nullptr, 1, LoopbackPeer::Request::Read, TIdHTTP::kDefaultMaxReplySize, 1000},
    {"LineOf16385Bytes", [](PeerConnection& c) { c.Send(LineOf(16385)); }, 0, nullptr,
     "Max line length exceeded."},
    {"OneByteEvery100ms",
     [](PeerConnection& connection) {
       for (char c : std::string("HTTP/1.0 200\n\nok")) {
         if (!connection.Send(std::string(1, c))) return;
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
       }
     },
     300, "ok", nullptr},
    {"ReplyThatNeverEnds",
     testing::ReplyThenHold("HTTP/1.0 200 OK\r\n\r\nand then nothing more",
                            LoopbackPeer::kGiveUpMs),
     300, nullptr, "Read Timeout"},
    {"ResetInsideTheBody",
     testing::ReplyThenReset("HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nhalf a bo"), 0,
     nullptr, "Socket Error # 10054\r\nConnection reset by peer."},
    // The head goes out and the peer, gone at once, resets the connection:
    // the body's write is refused.
    {"ClosesAtOnce", [](PeerConnection&) {}, 0, nullptr,
     "Socket Error # 10054\r\nConnection reset by peer.", 1 << 20,
     LoopbackPeer::Request::Ignore},
    // Writing waits for room no longer than a read waits for bytes.
    {"NeverReadsTheRequest",
     [](PeerConnection& c) { c.HoldWithoutReading(LoopbackPeer::kGiveUpMs); }, 300, nullptr,
     "Socket Error # 10060\r\nConnection timed out.", 8 << 20, LoopbackPeer::Request::Ignore},
    // Replies past the limit fail, however they are framed, and close the
    // connection that they asked to keep.
    {"PastMaxReplySizeByLength",
     Streaming("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 4194304\r\n\r\n",
               false),
     0, nullptr, "Reply too large", 1, LoopbackPeer::Request::Read, kTwoMiB},
    {"PastMaxReplySizeChunked",
     Streaming("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n",
               true),
     0, nullptr, "Reply too large", 1, LoopbackPeer::Request::Read, kTwoMiB},
    {"PastMaxReplySizeToTheClose",
     Streaming("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n\r\n", false), 0, nullptr,
     "Reply too large", 1, LoopbackPeer::Request::Read, kTwoMiB},
    {"PastMaxReplySizeInTheHeaderBlock",
     [](PeerConnection& c) {
       if (!c.Send("HTTP/1.0 404 Not Found\r\nConnection: keep-alive\r\n")) return;
       while (c.Send("X-Line: " + std::string(1000, 'h') + "\r\n")) {
       }
     },
     0, nullptr, "Reply too large", 1, LoopbackPeer::Request::Read, kTwoMiB},
};

// Failure messages and test listings show the row by name, not its bytes.
void PrintTo(const HostileRow& row, std::ostream* os) { *os << row.name; }

class HostileGateway : public ::testing::TestWithParam<HostileRow> {};

TEST_P(HostileGateway, EndsInItsOwnOutcomeAndLeavesTheClientUsable) {
  const HostileRow& row = GetParam();
  TIdHTTP http;
  http.ReadTimeout = row.readTimeoutMs;
  http.MaxReplySize = row.maxReplySize;
  std::vector<std::string> lines = {"content=" + std::string(row.contentBytes, 'x'),
                                    "dataTypestring"};
  {
    LoopbackPeer peer(row.act, LoopbackPeer::kGiveUpMs, row.request);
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
      EXPECT_FALSE(http.Connected());
    }
  }
  LoopbackPeer decent(ReplyThenClose("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
  lines = {"content=y", "dataTypestring"};
  EXPECT_EQ(http.PostForm(decent.Url(), lines), "ok");
  const std::string request = decent.Received();
  int cookies = 0;
  for (std::size_t at = request.find("=v"); at != std::string::npos; at = request.find("=v", at + 1))
    ++cookies;
  EXPECT_EQ(cookies, row.cookiesOfferedNext);
}

INSTANTIATE_TEST_SUITE_P(Rows, HostileGateway, ::testing::ValuesIn(kRows),
                         [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace tarvexo
