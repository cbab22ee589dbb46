// What PostForm, CloseConnection and ResetRequestHeaders put on the wire and
// keep in the request record, against a scripted peer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gateway/errors.h"
#include "gateway/http_client.h"
#include "support/scripted_connection.h"

namespace tarvexo {
namespace {

using Script = ScriptedConnection::Script;

// Has no port, so the worked example expects a connection to port 80 and a Host line with the bare
// host name.
constexpr char kUrl[] = "http://gatewayhost/sdk/send";

// The worked example's form lines: the content line holds spaces and four bytes above 0x7F, and
// the last line has no '=' yet still goes out as written.
std::vector<std::string> WorkedExampleLines() {
  return {"accName=demo", "accPwd=900150983CD24FB0D6963F7D28E17F72",
          "content=Hello world \xC4\xE3\xBA\xC3", "aimcodes=13800000000",
          "bizId=20240315093000", "dataTypestring"};
}

// A client whose every connection follows the next of the fixture's scripts.
class PostFormTest : public ::testing::Test {
 protected:
  // The peer answers a plain success and closes.
  std::shared_ptr<Script> AddScript() {
    // Connection n takes scripts_[n], so a test adds one script per connection it expects and
    // keeps the returned pointer to inspect what was written.
    scripts_.push_back(std::make_shared<Script>());
    scripts_.back()->Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok").PeerCloses();
    return scripts_.back();
  }

  TIdHTTP& Http() {
    if (!http_) {
      // scripts_.at throws std::out_of_range for a connection that has no script left, and the
      // post-increment makes connectionsMade_ count every connection opened.
      http_ = std::make_unique<TIdHTTP>([this]() -> std::unique_ptr<Connection> {
        auto script = scripts_.at(connectionsMade_++);
        return std::make_unique<ScriptedConnection>(script);
      });
    }
    return *http_;
  }

  // lines is taken by value because PostForm rewrites its lines in place, as the lines[2] check in
  // the worked example shows; the caller's vector stays as given.
  std::string Post(const std::string& url, std::vector<std::string> lines) {
    return Http().PostForm(url, lines);
  }

  std::vector<std::shared_ptr<Script>> scripts_;
  std::unique_ptr<TIdHTTP> http_;
  int connectionsMade_ = 0;
};

// Splits the written bytes at CRLF and stops at the first empty line or when no CRLF remains, so
// only the head comes back: "A\r\nB\r\n\r\nbody" gives {"A", "B"}.
std::vector<std::string> HeadLines(const std::string& written) {
  std::vector<std::string> lines;
  for (std::size_t at = 0;;) {
    const auto end = written.find("\r\n", at);
    if (end == std::string::npos || end == at) break;
    lines.push_back(written.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST_F(PostFormTest, WorkedExampleByteForByte) {
  auto script = AddScript();
  auto lines = WorkedExampleLines();
  // The named vector is passed so that the check below can see how PostForm rewrote it.
  Http().PostForm(kUrl, lines);

  // Lines are joined with '&', one more '&' follows the last, spaces become '+' and bytes above
  // 0x7F become %XX, which gives 143 bytes.
  const std::string body =
      "accName=demo&accPwd=900150983CD24FB0D6963F7D28E17F72&content=Hello+world+%C4%E3%BA%C3"
      "&aimcodes=13800000000&bizId=20240315093000&dataTypestring&";
  ASSERT_EQ(body.size(), 143u);
  ASSERT_EQ(script->writes.size(), 2u) << "the head as one block, then the body";
  // Header order is Connection, Content-Type, Content-Length, Host, Accept, User-Agent, then the
  // blank line; Content-Length equals body.size().
  EXPECT_EQ(script->writes[0],
            "POST /sdk/send HTTP/1.0\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 143\r\n"
            "Host: gatewayhost\r\n"
            "Accept: text/html, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
            "\r\n");
  EXPECT_EQ(script->writes[1], body);
  EXPECT_EQ(script->host, "gatewayhost");
  EXPECT_EQ(script->port, 80);
  // The connect wait is the client's ReadTimeout value.
  EXPECT_EQ(script->connectTimeout, Http().ReadTimeout);
  EXPECT_EQ(lines[2], "content=Hello+world+%C4%E3%BA%C3");
  EXPECT_EQ(Http().Request.ContentLength, 143);
}

TEST_F(PostFormTest, UrlDecidesTargetHostLineAndPort) {
  struct Row {
    const char* url;
    const char* requestLine;
    const char* hostLine;
    const char* connectHost;
    int connectPort;
  };
  // An explicit :80 is dropped from the Host line while any other port stays; the fragment is
  // dropped but the query kept, and the host's case is kept.
  const Row rows[] = {
      {"http://gatewayhost:8080/sdk/send", "POST /sdk/send HTTP/1.0", "Host: gatewayhost:8080",
       "gatewayhost", 8080},
      {"http://gatewayhost:80/sdk/send", "POST /sdk/send HTTP/1.0", "Host: gatewayhost",
       "gatewayhost", 80},
      {"http://gatewayhost/sdk/send?x=1#frag", "POST /sdk/send?x=1 HTTP/1.0", "Host: gatewayhost",
       "gatewayhost", 80},
      {"http://LOCALHOST:81/sdk/send", "POST /sdk/send HTTP/1.0", "Host: LOCALHOST:81",
       "LOCALHOST", 81},
      // An unknown scheme with a port goes out as plain HTTP.
      {"gw://gatewayhost:7/sdk/send", "POST /sdk/send HTTP/1.0", "Host: gatewayhost:7",
       "gatewayhost", 7},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    auto script = AddScript();
    Post(row.url, {"dataTypestring"});
    const auto lines = HeadLines(script->Written());
    // Seven lines: the request line and six headers, with Host at index 4.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], row.requestLine);
    EXPECT_EQ(lines[4], row.hostLine);
    EXPECT_EQ(script->host, row.connectHost);
    EXPECT_EQ(script->port, row.connectPort);
  }
}

TEST_F(PostFormTest, SchemesWithoutTransportFailBeforeAnyConnection) {
  struct Row {
    const char* url;
    const char* message;
  };
  const Row rows[] = {
      {"https://gatewayhost/sdk/send", "IOHandler value is not valid"},
      {"ftp://gatewayhost/sdk/send", ""},
      {"gatewayhost/sdk/send", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    // Only an EIdException that is not an EIdSocketError passes, and its message is compared: the
    // https row has its own text, the other two an empty one.
    try {
      Post(row.url, {"a=b"});
      ADD_FAILURE() << "no failure";
    } catch (const EIdSocketError&) {
      ADD_FAILURE() << "a socket failure";
    } catch (const EIdException& e) {
      EXPECT_EQ(e.Message(), row.message);
    }
  }
  // Each failure comes before the factory is called, so no script is consumed.
  EXPECT_EQ(connectionsMade_, 0);
  // The record keeps what the failed post set before it failed.
  EXPECT_EQ(Http().Request.ContentType, "application/x-www-form-urlencoded");
  // 4 is the length of "a=b&" from the last row, so ContentLength is set before the scheme is
  // rejected.
  EXPECT_EQ(Http().Request.ContentLength, 4);
}

TEST_F(PostFormTest, ContentTypeBecomesTheFormTypeOnlyWhenEmptyOrTextHtml) {
  struct Row {
    const char* before;
    const char* sent;
  };
  // The text/html match ignores case; any other type is sent as it stands, and the record
  // afterwards holds whatever was sent.
  const Row rows[] = {
      {"", "application/x-www-form-urlencoded"},
      {"TEXT/Html", "application/x-www-form-urlencoded"},
      {"text/plain", "text/plain"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.before);
    auto script = AddScript();
    // Set before each post because the record keeps the previous row's type.
    Http().Request.ContentType = row.before;
    Post(kUrl, {"a=b"});
    EXPECT_EQ(HeadLines(script->Written())[2], std::string("Content-Type: ") + row.sent);
    EXPECT_EQ(Http().Request.ContentType, row.sent);
  }
}

TEST_F(PostFormTest, RememberedBasicAuthorizationsFollowUserAgent) {
  auto script = AddScript();
  // With both remembered flags set, the two authorization lines follow User-Agent, making nine
  // head lines instead of seven.
  Http().Memory.AuthorizationBasic = true;
  Http().Memory.ProxyAuthorizationBasic = true;
  Post(kUrl, {"a=b"});
  const auto lines = HeadLines(script->Written());
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[6], "User-Agent: Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(lines[7], "Authorization: Basic Og==");
  EXPECT_EQ(lines[8], "Proxy-Authorization: Basic Og==");
}

TEST_F(PostFormTest, LargeBodyGoesOutInWritesOfAtMost32768Bytes) {
  auto script = AddScript();
  // The body is "content=" (8 bytes) + 40000 + the trailing '&' = 40009 bytes: a head write, a
  // 32768-byte write, then the last 7241 bytes.
  Post(kUrl, {"content=" + std::string(40000, 'x')});
  ASSERT_EQ(script->writes.size(), 3u);
  EXPECT_EQ(script->writes[1].size(), 32768u);
  EXPECT_EQ(script->writes[2].size(), 40000u + 9u - 32768u);
}

// A write that fails after an earlier reply asked for keep-alive leaves the
// connection open, which is how a failed send leaves one behind without
// depending on how replies are read.
std::shared_ptr<Script> LeaveConnectionOpen(TIdHTTP& http, std::shared_ptr<Script> script) {
  // Padded and mixed-case, the value still counts as keep-alive, as the Connected check below
  // shows.
  http.Memory.LastConnection = " Keep-Alive ";
  script->failOnCall = 3;  // Connect, head, body
  std::vector<std::string> lines = {"a=b"};
  EXPECT_THROW(http.PostForm(kUrl, lines), EIdSocketError);
  EXPECT_TRUE(http.Connected());
  return script;
}

TEST_F(PostFormTest, FailedWriteClosesUnlessAnEarlierReplyKeptAlive) {
  auto script = AddScript();
  // The second call, the head write, fails; with no keep-alive remembered the client closes the
  // socket.
  script->failOnCall = 2;
  EXPECT_THROW(Post(kUrl, {"a=b"}), EIdSocketError);
  EXPECT_TRUE(script->closed);
  EXPECT_FALSE(Http().Connected());

  // On the same client, a later script with keep-alive remembered and a failed body write stays
  // connected; the helper checks this itself.
  LeaveConnectionOpen(Http(), AddScript());
}

TEST_F(PostFormTest, ConnectionLeftOpenIsClosedWhenTheNextPostStarts) {
  auto first = AddScript();
  auto second = AddScript();
  LeaveConnectionOpen(Http(), first);
  const auto writtenBefore = first->writes.size();

  // The open connection is shut down for sending and closed before the second connection is made,
  // and nothing more is written to it.
  Post(kUrl, {"a=c"});
  EXPECT_TRUE(first->shutdownSend);
  EXPECT_TRUE(first->closed);
  EXPECT_EQ(first->writes.size(), writtenBefore);
  EXPECT_EQ(second->writes.size(), 2u);
  EXPECT_EQ(connectionsMade_, 2);
}

TEST_F(PostFormTest, CloseConnectionShutsDownAndClosesWithoutWriting) {
  Http().CloseConnection();  // none open: nothing happens

  auto script = LeaveConnectionOpen(Http(), AddScript());
  const auto writtenBefore = script->writes.size();
  Http().CloseConnection();
  EXPECT_TRUE(script->shutdownSend);
  EXPECT_TRUE(script->closed);
  EXPECT_EQ(script->writes.size(), writtenBefore);
  EXPECT_FALSE(Http().Connected());
}

TEST_F(PostFormTest, RefusedConnectionIsASocketFailureAndLeavesNothingOpen) {
  auto script = AddScript();
  script->connectError = wsa::kConnRefused;
  try {
    Post(kUrl, {"a=b"});
    ADD_FAILURE() << "no failure";
  } catch (const EIdSocketError& e) {
    // The message is "Socket Error # " plus the number, a CRLF, then the text for that number.
    EXPECT_EQ(e.Message(), "Socket Error # 10061\r\nConnection refused.");
  }
  EXPECT_TRUE(script->writes.empty());
  EXPECT_FALSE(Http().Connected());
}

// Every post of a run sends the same header lines but Content-Length, whether
// the send command reset the record after a success or a failure left it.
TEST_F(PostFormTest, HeaderLinesRepeatAcrossPostsApartFromContentLength) {
  // Both rounds share one client and each adds two scripts, so connection numbers stay in step
  // with scripts_ across rounds.
  for (const bool firstFails : {false, true}) {
    SCOPED_TRACE(firstFails ? "after a failure" : "after a success and reset");
    auto first = AddScript();
    auto second = AddScript();
    if (firstFails) {
      // The body write fails after the head went out, so first->writes[0] still holds a full head;
      // the record is not reset before the second post.
      first->failOnCall = 3;
      EXPECT_THROW(Post(kUrl, {"content=one"}), EIdSocketError);
    } else {
      Post(kUrl, {"content=one"});
      Http().CloseConnection();
      Http().ResetRequestHeaders();
    }
    Post(kUrl, {"content=a longer message"});

    auto a = HeadLines(first->writes.at(0));
    auto b = HeadLines(second->writes.at(0));
    ASSERT_EQ(a.size(), 7u);
    ASSERT_EQ(b.size(), 7u);
    // 12 is the length of "content=one&" and 25 that of "content=a longer message&".
    EXPECT_EQ(a[3], "Content-Length: 12");
    EXPECT_EQ(b[3], "Content-Length: 25");
    a.erase(a.begin() + 3);
    b.erase(b.begin() + 3);
    EXPECT_EQ(a, b);
    // Closes what the second post left open before the next round opens its own connections.
    Http().CloseConnection();
  }
}

TEST_F(PostFormTest, ResetRequestHeadersRestoresTheRecordButHostAndMemory) {
  auto script = AddScript();
  Post("http://gatewayhost:8080/sdk/send", {"a=b"});
  TIdHTTP& http = Http();
  http.Request.Accept = "x";
  http.Request.UserAgent = "y";
  http.Request.AcceptCharSet = "utf-8";
  http.Request.BasicAuthentication = true;
  http.Request.ContentRangeStart = 1;
  http.Request.ContentRangeEnd = 2;
  http.Memory.AuthorizationBasic = true;

  http.ResetRequestHeaders();
  const TIdHTTPRequest& r = http.Request;
  // text/html is the default that PostForm replaces with the form type; -1 and an empty Connection
  // are the reset values.
  EXPECT_EQ(r.ContentType, "text/html");
  EXPECT_EQ(r.ContentLength, -1);
  EXPECT_EQ(r.Connection, "");
  // Host keeps the last post's host together with its non-80 port, and Memory's flags are left as
  // they were set.
  EXPECT_EQ(r.Host, "gatewayhost:8080");
  EXPECT_EQ(r.Accept, "text/html, */*");
  EXPECT_EQ(r.UserAgent, "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(r.AcceptCharSet, "");
  EXPECT_FALSE(r.BasicAuthentication);
  EXPECT_EQ(r.ContentRangeStart, 0u);
  EXPECT_EQ(r.ContentRangeEnd, 0u);
  EXPECT_TRUE(http.Memory.AuthorizationBasic);
}

TEST_F(PostFormTest, StoredCookiesGoOutOnlyWithCookiesOn) {
  for (const bool allow : {true, false}) {
    SCOPED_TRACE(allow ? "cookies on" : "cookies off");
    auto script = AddScript();
    // Both rows use one client and the cookie is stored again before each post, so the off row
    // shows a stored cookie held back, not an empty jar.
    Http().AllowCookies = allow;
    Http().Cookies.TakeFromHeaders({"Set-Cookie: sid=42; path=/"}, "gatewayhost", Http().Now());
    Post(kUrl, {"a=b"});
    const auto lines = HeadLines(script->Written());
    if (allow) {
      ASSERT_EQ(lines.size(), 8u);
      // The Cookie line follows User-Agent and carries only name=value; the path attribute is not
      // sent.
      EXPECT_EQ(lines[7], "Cookie: sid=42");
    } else {
      EXPECT_EQ(lines.size(), 7u);
    }
  }
}

// Whether a failed post may have reached the gateway: only a failure before
// the first write leaves the form surely unsent.
TEST_F(PostFormTest, TellsWhetherTheRequestBeganToGoOut) {
  struct Row {
    const char* name;
    std::function<void(Script&)> stage;
    bool begun;
  };
  // Only a refused connect leaves the flag false; a head write that fails already counts as begun.
  const Row rows[] = {
      {"refused", [](Script& s) { s.connectError = wsa::kConnRefused; }, false},
      {"head write reset", [](Script& s) { s.failOnCall = 2; }, true},
      {"closed before a status line", [](Script& s) { s.PeerCloses(); }, true},
      {"answered", [](Script& s) { s.Send("HTTP/1.0 200 OK\r\n\r\n").PeerCloses(); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Pushed directly rather than through AddScript so that each stage alone decides how the peer
    // behaves.
    scripts_.push_back(std::make_shared<Script>());
    row.stage(*scripts_.back());
    // Some rows fail and some succeed, and only the flag matters here, so any EIdException is
    // swallowed.
    try {
      Post(kUrl, {"a=b"});
    } catch (const EIdException&) {
    }
    EXPECT_EQ(Http().RequestWriteBegun(), row.begun);
  }
}

}  // namespace
}  // namespace tarvexo
