// The client over real loopback sockets, against a recording peer.
#include "gateway/posix_connection.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>

#include <string>
#include <vector>

#include "gateway/errors.h"
#include "gateway/http_client.h"
#include "support/loopback_peer.h"

namespace tarvexo {
namespace {

using testing::LoopbackPeer;
using testing::ReplyThenClose;

// Content-Length 2 matches the two-byte body "ok", so the client stops reading there.
constexpr char kReply[] = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok";

std::string Url(const std::string& host, std::uint16_t port) {
  return "http://" + host + ":" + std::to_string(port) + "/sdk/send";
}

// Returns the failure message of one post, checking that the client dropped its connection, or "no
// failure" if the post succeeded.
std::string FailureOf(const std::string& url) {
  TIdHTTP http;
  std::vector<std::string> lines = {"a=b"};
  try {
    http.PostForm(url, lines);
  } catch (const EIdException& e) {
    EXPECT_FALSE(http.Connected());
    return e.Message();
  }
  return "no failure";
}

TEST(PosixConnection, PostPutsExactlyTheRequestOnTheWire) {
  // An address and a name in either case must produce the same bytes, apart from the Host header.
  for (const char* host : {"127.0.0.1", "LOCALHOST", "localhost"}) {
    SCOPED_TRACE(host);
    LoopbackPeer server(ReplyThenClose(kReply));
    TIdHTTP http;
    std::vector<std::string> lines = {"accName=demo", "content=Hello world \xC4\xE3",
                                      "dataTypestring"};
    http.PostForm(Url(host, server.Port()), lines);
    // Content-Length 55 is the body's length: 13 for "accName=demo&", 27 for the escaped content
    // line and 15 for "dataTypestring&". The Host header repeats the host as written, LOCALHOST
    // included.
    EXPECT_EQ(server.Received(),
              "POST /sdk/send HTTP/1.0\r\n"
              "Connection: keep-alive\r\n"
              "Content-Type: application/x-www-form-urlencoded\r\n"
              "Content-Length: 55\r\n"
              "Host: " + std::string(host) + ":" + std::to_string(server.Port()) + "\r\n"
              "Accept: text/html, */*\r\n"
              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
              "\r\n"
              "accName=demo&content=Hello+world+%C4%E3&dataTypestring&");
  }
}

TEST(PosixConnection, RefusedConnectionReports10061) {
  const testing::RefusingPort port;
  EXPECT_EQ(FailureOf(port.Url()), "Socket Error # 10061\r\nConnection refused.");
}

// Names are looked up by a stand-in for the resolver, so no test needs a name
// server: a name it does not know, and one it finds on the loopback.
TEST(PosixConnection, NamesGoThroughTheLookup) {
  std::vector<std::string> asked;
  // Records each name asked. Only gateway.test resolves, to the loopback address in network byte
  // order. Any other name gets EAI_NONAME, which the client reports as error 11001.
  const NameLookup lookup = [&asked](const std::string& name) {
    asked.push_back(name);
    NameLookupResult result;
    if (name == "gateway.test")
      result.address = htonl(INADDR_LOOPBACK);
    else
      result.error = EAI_NONAME;
    return result;
  };
  std::vector<std::string> lines = {"a=b"};
  TIdHTTP http(PosixConnectionFactory(lookup));
  try {
    http.PostForm("http://no-such-gateway.invalid/sdk/send", lines);
    ADD_FAILURE() << "no failure";
  } catch (const EIdSocketError& e) {
    EXPECT_EQ(e.Message(), "Socket Error # 11001\r\nHost not found.");
  }

  LoopbackPeer server(ReplyThenClose(kReply));
  lines = {"a=b"};
  EXPECT_EQ(http.PostForm(Url("gateway.test", server.Port()), lines), "ok");
  EXPECT_NE(server.Received().find("\r\nHost: gateway.test:" + std::to_string(server.Port())),
            std::string::npos);
  // Each name reached the lookup exactly once, in the order of the posts.
  EXPECT_EQ(asked, (std::vector<std::string>{"no-such-gateway.invalid", "gateway.test"}));
}

TEST(PosixConnection, ReadsDataThenTheClose) {
  LoopbackPeer server(ReplyThenClose(kReply));
  PosixConnection connection;
  connection.Connect("127.0.0.1", server.Port(), 0);
  connection.Write("GET / HTTP/1.0\r\n\r\n", 0);
  std::string in;
  Connection::ReadStatus status;
  // ReadAvailable appends to `in` and returns Data while bytes arrive. The buffer never grows past
  // the reply, and the peer's close ends the loop with Closed.
  while ((status = connection.ReadAvailable(in, 5, 2000)) == Connection::ReadStatus::Data) {
    ASSERT_LE(in.size(), sizeof kReply - 1);
  }
  EXPECT_EQ(status, Connection::ReadStatus::Closed);
  EXPECT_EQ(in, kReply);
  connection.Close();
  EXPECT_FALSE(connection.IsOpen());
}

TEST(PosixConnection, SilentPeerTimesOutAndResetIsASocketError) {
  LoopbackPeer server(testing::ReplyThenReset({}));
  PosixConnection connection;
  connection.Connect("127.0.0.1", server.Port(), 1000);
  EXPECT_TRUE(connection.IsOpen());
  std::string in;
  // A short read on a silent peer is a TimedOut status, not an exception, and appends nothing.
  EXPECT_EQ(connection.ReadAvailable(in, 100, 20), Connection::ReadStatus::TimedOut);
  EXPECT_TRUE(in.empty());

  connection.Write("GET / HTTP/1.0\r\n\r\n", 0);  // the peer resets once it has the request
  server.Received();
  try {
    connection.ReadAvailable(in, 100, 2000);
    ADD_FAILURE() << "no failure";
  } catch (const EIdSocketError& e) {
    // 10054 is the reset number, whose text is "Connection reset by peer."
    EXPECT_EQ(e.LastError, 10054);
  }
}

TEST(PosixConnection, ShutdownSendIsSeenByThePeerAsTheEndOfTheRequest) {
  LoopbackPeer server(ReplyThenClose({}));
  PosixConnection connection;
  connection.Connect("127.0.0.1", server.Port(), 0);
  connection.Write("partial", 0);
  // ShutdownSend ends only the sending direction. The peer reads exactly "partial" and then the
  // end, while the client can still read and sees Closed once the peer closes.
  connection.ShutdownSend();
  EXPECT_EQ(server.Received(), "partial");
  std::string in;
  EXPECT_EQ(connection.ReadAvailable(in, 100, 2000), Connection::ReadStatus::Closed);
}

}  // namespace
}  // namespace tarvexo
