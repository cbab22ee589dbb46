// Several posts in one run: what one reply leaves behind for the next post
// (the open connection, cookies, Basic authorizations), and what it does not.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gateway/errors.h"
#include "gateway/http_client.h"
#include "support/scripted_connection.h"

namespace tarvexo {
namespace {

using Script = ScriptedConnection::Script;

// The host ends in example.com, so of the reply's cookies the one with Domain=.example.com goes
// out and the one with Domain=evil.com does not.
const char* const kUrl = "http://gw.example.com/sdk/send";

// The header lines of the request written on a connection, less Content-Length.
std::vector<std::string> HeaderLines(const Script& script) {
  const std::string written = script.Written();
  const std::string head = written.substr(0, written.find("\r\n\r\n"));
  std::vector<std::string> lines;
  // Starting at the first CRLF skips the request line; the head was cut before the blank line, so
  // the last header has no CRLF after it and is taken to the end of the string.
  for (std::size_t at = head.find("\r\n"); at != std::string::npos;) {
    const std::size_t next = head.find("\r\n", at + 2);
    std::string line = head.substr(at + 2, next == std::string::npos ? next : next - at - 2);
    if (line.rfind("Content-Length:", 0) != 0) lines.push_back(line);
    at = next;
  }
  return lines;
}

std::shared_ptr<Script> Replying(std::string reply) {
  auto script = std::make_shared<Script>();
  // The peer never closes, so the client has to stop reading at each reply's Content-Length.
  script->Send(std::move(reply)).StaySilent();
  return script;
}

std::string Post(TIdHTTP& http, std::vector<std::string> lines) {
  try {
    // A non-2xx status ends as an exception whose message is the status line, as the checks below
    // expect.
    return "body:" + http.PostForm(kUrl, lines);
  } catch (const EIdException& e) {
    return e.Message();
  }
}

TEST(Session, RepliesShapeTheLaterPostsOfTheRun) {
  const std::vector<std::shared_ptr<Script>> scripts = {
      Replying("HTTP/1.0 404 Not Found\r\nConnection: keep-alive\r\n"
               "Set-Cookie: root=1; Path=/\r\nSet-Cookie: deep=2; Path=/sdk/send\r\n"
               "Set-Cookie: other=3; Path=/other/\r\nSet-Cookie: dom=4; Domain=.example.com\r\n"
               "Set-Cookie: evil=5; Domain=evil.com\r\nSet-Cookie: sdk=6; Path=/sdk/\r\n"
               "Content-Length: 0\r\n\r\n"),
      Replying("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"sms\"\r\n"
               "Content-Length: 0\r\n\r\n"),
      Replying("HTTP/1.0 407 Proxy Authentication Required\r\n"
               "Proxy-Authenticate: basic realm=\"proxy\"\r\nContent-Length: 0\r\n\r\n"),
      Replying("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\none"),
      Replying("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\ntwo"),
  };
  TIdHTTP http(ScriptedConnectionFactory(scripts));
  // A fixed clock, so cookie handling sees the same time on every run.
  http.Now = [] { return std::chrono::system_clock::time_point{} + std::chrono::hours(480000); };

  EXPECT_EQ(Post(http, {"accName=demo", "dataTypestring"}), "HTTP/1.0 404 Not Found");
  EXPECT_TRUE(scripts[0]->connected);  // kept alive after the failure

  EXPECT_EQ(Post(http, {"accName=demo2", "dataTypestring"}), "HTTP/1.0 401 Unauthorized");
  // The kept-alive first connection is closed when the second post starts, and a reply without
  // keep-alive leaves the second one closed.
  EXPECT_TRUE(scripts[0]->closed);  // closed when the next post started
  EXPECT_FALSE(scripts[1]->connected);

  EXPECT_EQ(Post(http, {"accName=d", "dataTypestring"}),
            "HTTP/1.0 407 Proxy Authentication Required");
  EXPECT_EQ(Post(http, {"accName=demo33", "dataTypestring"}), "body:one");
  // Closing and resetting between the last two posts leaves the cookies and remembered
  // authorizations, so the fifth post's lines match the fourth's.
  http.CloseConnection();
  http.ResetRequestHeaders();
  EXPECT_EQ(Post(http, {"accName=demo444", "dataTypestring"}), "body:two");

  std::vector<std::string> expected = HeaderLines(*scripts[0]);
  // The first post carries no Cookie line, because the cookies arrived in its own reply.
  ASSERT_EQ(expected.size(), 5u);  // Connection, Content-Type, Host, Accept, User-Agent
  // Of the six cookies only sdk, root and dom go out, in this order.
  expected.push_back("Cookie: sdk=6; root=1; dom=4");
  EXPECT_EQ(HeaderLines(*scripts[1]), expected);
  // After the 401 asking for Basic, Authorization sits before Cookie; after the 407 with lowercase
  // basic, Proxy-Authorization joins it.
  expected.insert(expected.end() - 1, "Authorization: Basic Og==");
  EXPECT_EQ(HeaderLines(*scripts[2]), expected);
  expected.insert(expected.end() - 1, "Proxy-Authorization: Basic Og==");
  EXPECT_EQ(HeaderLines(*scripts[3]), expected);
  EXPECT_EQ(HeaderLines(*scripts[4]), expected);

  for (const auto& script : scripts) {
    EXPECT_EQ(script->host, "gw.example.com");
    EXPECT_EQ(script->Written().find("POST /sdk/send HTTP/1.0\r\n"), 0u);
  }
}

}  // namespace
}  // namespace tarvexo
