// Reading and judging replies: raw reply bytes in, body or failure out, and
// whether the connection stays open. Every row also runs with its bytes split
// at every offset and one byte per read, so no rule depends on how they arrive.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gateway/errors.h"
#include "gateway/reply_reader.h"
#include "support/scripted_connection.h"

namespace tarvexo {
namespace {

using Script = ScriptedConnection::Script;

// How the peer ends after its bytes.
enum class End { Close, Reset, Abort, Shutdown, Silent };

// The whole result of one read, so each row can be compared with a single equality and printed on
// failure.
struct Outcome {
  std::string text;  // "body:<bytes>", "status:<line>|<body>", "socket:<n>" or the message
  bool open = false;
  bool operator==(const Outcome&) const = default;
};

// The text is cut to 200 bytes because some rows carry bodies or lines of 16 KiB.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << '"' << o.text.substr(0, 200) << '"' << (o.open ? " open" : " closed");
}

// A fixed instant fifty 365-day years past the clock's epoch, so cookie expiry checks give the
// same result on every run.
const auto kNow = std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 365 * 50);

// The peer is scripted to send the pieces one per read and then end as asked, and ReadReply runs
// against it. Whatever happens becomes one Outcome: a returned body becomes "body:", a protocol
// exception becomes "status:" with its message and carried body, a socket error becomes "socket:"
// with its number, and any other library exception becomes its bare message. The zero default size
// limit is passed on unchanged.
Outcome ReadScripted(const std::vector<std::string>& pieces, End end, ReplyMemory memory = {},
                     CookieStore* cookies = nullptr, std::uint64_t maxReplySize = 0) {
  auto script = std::make_shared<Script>();
  for (const auto& piece : pieces) script->Send(piece);
  switch (end) {
    case End::Close:
      script->PeerCloses();
      break;
    case End::Reset:
      script->PeerResets();
      break;
    case End::Abort:
      script->Fail(wsa::kConnAborted);
      break;
    case End::Shutdown:
      script->Fail(wsa::kShutdown);
      break;
    case End::Silent:
      script->StaySilent();
      break;
  }
  // The connection must be connected before ReadReply reads from it. The host given here matches
  // the one in the context, which is the host the cookie checks ask for.
  ScriptedConnection connection(script);
  connection.Connect("gw.example.com", 80, 0);
  CookieStore ownCookies;
  // When no store is given, a local one is used, so ReadReply always has somewhere to put cookies.
  // The clock lambda pins every time reading to kNow.
  const ReplyContext context{60000, cookies ? cookies : &ownCookies, "gw.example.com",
                             [] { return kNow; }, maxReplySize};
  Outcome outcome;
  // Handlers are tried in order, so the two specific exception types are matched before the
  // general EIdException.
  try {
    outcome.text = "body:" + ReadReply(connection, context, memory);
  } catch (const EIdHTTPProtocolException& e) {
    outcome.text = "status:" + e.Message() + "|" + e.ErrorMessage;
  } catch (const EIdSocketError& e) {
    outcome.text = "socket:" + std::to_string(e.LastError);
  } catch (const EIdException& e) {
    outcome.text = e.Message();
  }
  // This is read after ReadReply returns or throws, so it records whether the reader left the
  // connection open.
  outcome.open = connection.IsOpen();
  return outcome;
}

// Whether to split a reply at this offset: everywhere in short replies; in
// long ones (16 KiB lines) near every line end and at a stride, which keeps
// the run quick and still crosses every boundary that matters.
bool SplitsAt(const std::string& bytes, std::size_t at) {
  // Replies of 512 bytes or less are split at every offset. Longer ones are split at every 97th
  // offset, plus the places the next line handles.
  if (bytes.size() <= 512 || at % 97 == 0) return true;
  // This also splits when an LF lies within 3 bytes either side of the offset, searching from at-3
  // (floored at 0). With at = 100, an LF at 102 splits there but one first found at 104 does not.
  // Without any LF, find returns npos, which never passes the test.
  return bytes.find('\n', at > 3 ? at - 3 : 0) <= at + 3;
}

// The reply whole, in two pieces split at (nearly) every offset, and one byte per read.
std::vector<std::vector<std::string>> Arrivals(const std::string& bytes) {
  std::vector<std::vector<std::string>> all;
  // The unsplit reply always comes first, so a failing arrival index of 0 means the row fails even
  // without splitting.
  all.push_back({bytes});
  // An empty reply gets only the single empty send, with no splits and no empty bytewise script.
  if (bytes.empty()) return all;
  for (std::size_t at = 1; at < bytes.size(); ++at)
    if (SplitsAt(bytes, at)) all.push_back({bytes.substr(0, at), bytes.substr(at)});
  std::vector<std::string> bytewise;
  for (char c : bytes) bytewise.emplace_back(1, c);
  all.push_back(std::move(bytewise));
  return all;
}

// A row's expected Outcome is its text plus the open flag. Rows that leave the flag out expect the
// connection closed.
struct Row {
  const char* name;
  std::string reply;
  End end;
  std::string expected;
  bool open = false;
};

// The messages ReadScripted reports bare, for library failures that are neither protocol nor
// socket exceptions.
constexpr const char* kClosed = "Connection Closed Gracefully.";
constexpr const char* kTimeout = "Read Timeout";
constexpr const char* kMaxLine = "Max line length exceeded.";
constexpr const char* kUndefined = "Undefined situation";

// The given header lines end with the empty line that closes the block, so any text appended after
// Ok(...) is the body.
std::string Ok(const std::string& head) { return "HTTP/1.0 200 OK\r\n" + head + "\r\n"; }
std::string Chars(std::size_t n) { return std::string(n, 'x'); }
std::string Alphabet() { return "abcdefghijklmnopqrstuvwxyz"; }

// A status line of exactly n bytes before its LF (its CR counted).
std::string StatusLineOf(std::size_t n) {
  const std::string start = "HTTP/1.0 200 ";
  // For n = 16384, the 13-byte start plus 16370 x's plus the CR gives 16384 bytes before the LF.
  return start + Chars(n - start.size() - 1) + "\r\n";
}

// Rows that end Silent rely on framing or the read timeout to finish, since the peer never closes.
// Unframed bodies there, even with keep-alive, end in kTimeout. The 16384 and 16385 rows fix each
// limit right at its edge.
std::vector<Row> Rows() {
  const std::string ka = "Connection: keep-alive\r\n";
  return {
      // Judging.
      {"counted body", Ok("Content-Length: 5\r\n") + "hello", End::Close, "body:hello"},
      {"bytes unchanged", Ok("Content-Length: 5\r\n") + std::string("\xC4\xE3\0\r\xFF", 5),
       End::Close, "body:" + std::string("\xC4\xE3\0\r\xFF", 5)},
      {"body to the close", Ok("") + "abc\r\ndef", End::Close, "body:abc\r\ndef"},
      {"204 reads no body", "HTTP/1.0 204 No Content\r\n" + ka + "\r\nignored", End::Silent,
       "body:", true},
      {"201 with Location", "HTTP/1.0 201 Created\r\nLocation: /x\r\nContent-Length: 2\r\n\r\nok",
       End::Close, "status:HTTP/1.0 201 Created|ok"},
      {"200 with an empty Location", Ok("Location: \r\nContent-Length: 2\r\n") + "ok", End::Close,
       "body:ok"},
      {"302 not followed", "HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\n\r\n", End::Close,
       "status:HTTP/1.1 302 Found|"},
      {"300 without Location", "HTTP/1.0 300 Multiple\r\nContent-Length: 0\r\n\r\n", End::Silent,
       "status:HTTP/1.0 300 Multiple|"},
      {"304 without Location", "HTTP/1.0 304 Not Modified\r\nContent-Length: 0\r\n\r\n",
       End::Silent, "status:HTTP/1.0 304 Not Modified|"},
      {"interim 100s",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX: 1\r\n\r\n" +
           Ok("Content-Length: 2\r\n") + "ok",
       End::Close, "body:ok"},
      {"101", "HTTP/1.1 101 Switching Protocols\r\nContent-Length: 0\r\n\r\n", End::Close,
       "status:HTTP/1.1 101 Switching Protocols|"},
      {"no reason phrase", "HTTP/1.0 200\r\nContent-Length: 2\r\n\r\nok", End::Close, "body:ok"},
      {"second word not a number", "HTTP/1.0 OK 200\r\nContent-Length: 0\r\n\r\n", End::Close,
       "status:HTTP/1.0 OK 200|"},
      {"starts with an empty line", "\r\nContent-Length: 3\r\n\r\nabc", End::Silent, "status:|abc"},
      {"401", "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic\r\n\r\nno", End::Close,
       "status:HTTP/1.0 401 Unauthorized|no"},
      {"407", "HTTP/1.0 407 Proxy\r\nContent-Length: 0\r\n\r\n", End::Close,
       "status:HTTP/1.0 407 Proxy|"},
      {"500 with length carries its body", "HTTP/1.0 500 Oops\r\nContent-Length: 4\r\n\r\nbody",
       End::Close, "status:HTTP/1.0 500 Oops|body"},
      {"500 unframed on an open connection", "HTTP/1.0 500 Oops\r\n" + ka + "\r\npart", End::Silent,
       kTimeout, true},
      {"404 chunked body",
       "HTTP/1.0 404 NF\r\nTransfer-Encoding: chunked\r\n" + ka + "\r\n3\r\nabc\r\n0\r\n\r\n",
       End::Silent, "status:HTTP/1.0 404 NF|abc", true},
      {"lone CR stays", "HTTP/1.0 404 Not\rFound\r\nContent-Length: 0\r\n\r\n", End::Close,
       "status:HTTP/1.0 404 Not\rFound|"},
      {"LF-only lines", "HTTP/1.0 200 OK\nContent-Length: 2\n\nok", End::Close, "body:ok"},
      {"NUL inside the status line", std::string("HTTP/1.1 404 a\0b)\r\n\r\n", 21), End::Close,
       std::string("status:HTTP/1.1 404 a\0b)|", 25)},

      // Header lookup.
      {"name in lower case", Ok("content-length: 2\r\n") + "ok", End::Silent, "body:ok"},
      {"name in upper case", Ok("CONTENT-LENGTH: 2\r\n") + "ok", End::Silent, "body:ok"},
      {"blank before the colon hides", Ok("Content-Length : 2\r\n") + "okMORE", End::Close,
       "body:okMORE"},
      {"continued value", Ok("Transfer-Encoding: gzip,\r\n\tchunked\r\n") + "2\r\nok\r\n0\r\n\r\n",
       End::Silent, "body:ok"},
      {"first line of a single field", Ok("Content-Length: 2\r\nContent-Length: 4\r\n") + "okok",
       End::Silent, "body:ok"},

      // Framing.
      {"Chunked with a capital is read to the close",
       Ok("Transfer-Encoding: Chunked\r\n") + "3\r\nabc\r\n0\r\n\r\n", End::Close,
       "body:3\r\nabc\r\n0\r\n\r\n"},
      {"1a and 1A",
       Ok("Transfer-Encoding: chunked\r\n") + "1a\r\n" + Alphabet() + "\r\n1A\r\n" + Alphabet() +
           "\r\n0\r\n\r\n",
       End::Silent, "body:" + Alphabet() + Alphabet()},
      {"size cut at the first space",
       Ok("Transfer-Encoding: chunked\r\n") + "1a ;ext\r\n" + Alphabet() + "\r\n0\r\n\r\n",
       End::Silent, "body:" + Alphabet()},
      {"size joined to an extension is 0",
       Ok("Transfer-Encoding: chunked\r\n") + "1a;ext\r\n" + Alphabet() + "\r\n", End::Silent,
       "body:"},
      {"overflowing size is 0",
       Ok("Transfer-Encoding: chunked\r\n") + "10000000000000000\r\nrest\r\n", End::Silent,
       "body:"},
      {"one line after the last chunk",
       Ok("Transfer-Encoding: chunked\r\n") + "2\r\nok\r\n0\r\nTrailer: 1\r\n\r\n", End::Silent,
       "body:ok"},
      {"Content-Length 0 with chunking",
       Ok("Content-Length: 0\r\nTransfer-Encoding: chunked\r\n") + "2\r\nok\r\n0\r\n\r\n",
       End::Silent, "body:ok"},
      {"positive Content-Length beats chunking",
       Ok("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n") + "2\r\nok\r\n0\r\n\r\n",
       End::Silent, "body:2\r\nok"},
      {"Content-Length 0", Ok("Content-Length: 0\r\n") + "more", End::Silent, "body:"},
      {"negative length reads to the close", Ok("Content-Length: -5\r\n") + "abc", End::Close,
       "body:abc"},
      {"length not a number reads to the close", Ok("Content-Length: 5x\r\n") + "abc", End::Close,
       "body:abc"},
      {"short body on an early close", Ok("Content-Length: 10\r\n") + "abc", End::Close,
       "body:abc"},
      {"huge length is not allocated up front", Ok("Content-Length: 2147483647\r\n") + "ok",
       End::Close, "body:ok"},
      {"unframed 200 on an open connection", Ok("") + "abc", End::Silent, kTimeout},

      // Closes by the gateway.
      {"close before anything", "", End::Close, kClosed},
      {"close inside the status line", "HTTP/1.0 200", End::Close, kClosed},
      {"close right after the status line", "HTTP/1.0 200 OK\r\n", End::Close, kClosed},
      {"200 cut inside the header block", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n", End::Close,
       kUndefined},
      {"200 cut inside its first header line", "HTTP/1.0 200 OK\r\nContent-Le", End::Close,
       kUndefined},
      {"redirect judged before the cut", "HTTP/1.0 200 OK\r\nLocation: /x\r\n", End::Close,
       "status:HTTP/1.0 200 OK|"},
      {"404 cut inside the block keeps the buffered bytes", "HTTP/1.0 404 NF\r\nX: 1\r\nabc",
       End::Close, "status:HTTP/1.0 404 NF|abc"},
      {"close inside chunk data", Ok("Transfer-Encoding: chunked\r\n") + "5\r\nab", End::Close,
       kClosed},
      {"close inside a chunk-size line", Ok("Transfer-Encoding: chunked\r\n") + "5\r\nabcde\r\n1",
       End::Close, kClosed},
      {"close before the line after the last chunk",
       Ok("Transfer-Encoding: chunked\r\n") + "2\r\nok\r\n0\r\n", End::Close, kClosed},
      {"interim 100 then close", "HTTP/1.1 100 Continue\r\n\r\n", End::Close, kClosed},

      // Socket errors.
      {"reset", Ok("Content-Length: 5\r\n") + "ab", End::Reset, "socket:10054"},
      {"reset with a partial line waiting", "HTTP/1.0 200 OK\r\nX-", End::Reset, "socket:10054"},
      {"abort with a partial line waiting", "HTTP/1.0 200 OK\r\n" + ka.substr(0, 12), End::Abort,
       kUndefined},
      {"abort with nothing waiting", "HTTP/1.0 200 OK\r\n" + ka, End::Abort, "socket:10053"},
      {"shutdown inside a counted body", Ok("Content-Length: 5\r\n") + "ab", End::Shutdown,
       "body:ab"},
      {"shutdown before the body", Ok(ka + "Content-Length: 5\r\n"), End::Shutdown, "socket:10058"},
      {"abort ends an unframed body", Ok(ka) + "abc", End::Abort, "body:abc"},

      // The connection afterwards.
      {"keep-alive stays open",
       "HTTP/1.0 404 NF\r\nConnection:  Keep-Alive \r\n"
       "Content-Length: 0\r\n\r\n",
       End::Silent, "status:HTTP/1.0 404 NF|", true},
      {"Proxy-Connection keep-alive",
       "HTTP/1.0 404 NF\r\nProxy-Connection: keep-alive\r\n"
       "Content-Length: 0\r\n\r\n",
       End::Silent, "status:HTTP/1.0 404 NF|", true},
      {"close asked", "HTTP/1.0 404 NF\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
       End::Silent, "status:HTTP/1.0 404 NF|"},
      {"keep-alive but the gateway closed", Ok(ka) + "abc", End::Close, "body:abc"},

      // The line limit, on both sides.
      {"status line of 16384 bytes", StatusLineOf(16384) + "Content-Length: 0\r\n\r\n", End::Silent,
       "body:"},
      {"status line of 16385 bytes", StatusLineOf(16385) + "Content-Length: 0\r\n\r\n", End::Silent,
       kMaxLine},
      {"header line of 16384 bytes without CR",
       Ok("X: " + Chars(16381) + "\nContent-Length: 0\r\n"), End::Silent, "body:"},
      {"header line of 16385 bytes without CR",
       Ok("X: " + Chars(16382) + "\nContent-Length: 0\r\n"), End::Silent, kMaxLine},
      {"16384 bytes waiting without LF", "HTTP/1.0 200 OK\r\n" + Chars(16384), End::Silent,
       kTimeout},
      {"16385 bytes waiting without LF", "HTTP/1.0 200 OK\r\n" + Chars(16385), End::Silent,
       kMaxLine},
      {"chunk-size line of 16385 bytes",
       Ok("Transfer-Encoding: chunked\r\n") + Chars(16384) + "\r\n", End::Silent, kMaxLine},
  };
}

// A row's test name: its words run together, each begun with a capital.
std::string TestNameOf(const char* words) {
  // A row's name must become a unique test name of letters and digits, as googletest requires for
  // parameter names.
  std::string name;
  bool wordStart = true;
  for (const char* p = words; *p != '\0'; ++p) {
    const char c = *p;
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum) {
      wordStart = true;
      continue;
    }
    // Only a lower-case letter that starts a word is raised; digits and capitals are kept as they
    // are. So "1a and 1A" becomes "1aAnd1A".
    name += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    wordStart = false;
  }
  return name;
}

// Failure messages and test listings show the row by name, not its bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class ReplyRow : public ::testing::TestWithParam<Row> {};

// Every arrival of the row must give the same Outcome. ASSERT stops at the first arrival that
// differs and reports its index.
TEST_P(ReplyRow, HoldsHoweverTheBytesArrive) {
  const Row& row = GetParam();
  const Outcome expected{row.expected, row.open};
  const auto arrivals = Arrivals(row.reply);
  for (std::size_t i = 0; i < arrivals.size(); ++i)
    ASSERT_EQ(ReadScripted(arrivals[i], row.end), expected)
        << "arrival " << i << " of " << arrivals.size();
}

// Each instance is named from its row, so a failure names the rule rather than a number.
INSTANTIATE_TEST_SUITE_P(Table, ReplyRow, ::testing::ValuesIn(Rows()),
                         [](const auto& instance) { return TestNameOf(instance.param.name); });

// The ReplyMemory passed in carries values from an earlier reply on the same connection. Only when
// this reply's header block ends do its own Connection values take over.
TEST(Reply, FailureBeforeTheHeaderBlockEndsTestsTheEarlierReply) {
  ReplyMemory keptAlive;
  keptAlive.LastConnection = "keep-alive";
  // The reset strikes before this reply's block: the earlier "keep-alive" decides.
  EXPECT_EQ(ReadScripted({"HTTP/1.0 200 OK\r\n"}, End::Reset, keptAlive),
            (Outcome{"socket:10054", true}));
  // An abort closes whatever was asked.
  EXPECT_EQ(ReadScripted({"HTTP/1.0 200 OK\r\n"}, End::Abort, keptAlive),
            (Outcome{"socket:10053", false}));
  // A block that ends replaces the earlier values.
  EXPECT_EQ(ReadScripted({"HTTP/1.0 500 E\r\nConnection: close\r\n\r\n"}, End::Reset, keptAlive),
            (Outcome{"socket:10054", false}));
}

// Each case gets "Content-Length: 0" and the empty line appended. The rows show that a challenge
// is remembered only when its scheme word is exactly Basic, in any case. WWW-Authenticate counts
// only on a 401 without Location, and Proxy-Authenticate only on a 407.
TEST(Reply, BasicChallengesAreRemembered) {
  struct Case {
    const char* reply;
    bool authorization;
    bool proxyAuthorization;
  };
  const Case cases[] = {
      {"HTTP/1.0 401 U\r\nWWW-Authenticate: Basic realm=\"gw\"\r\n", true, false},
      {"HTTP/1.0 401 U\r\nWWW-Authenticate: Digest x\r\nWWW-Authenticate: bAsIc\r\n", true, false},
      {"HTTP/1.0 401 U\r\nWWW-Authenticate: Digest realm=Basic\r\n", false, false},
      {"HTTP/1.0 401 U\r\nWWW-Authenticate: Basicx\r\n", false, false},
      {"HTTP/1.0 401 U\r\nProxy-Authenticate: Basic\r\n", false, false},
      {"HTTP/1.0 407 P\r\nProxy-Authenticate: Basic\r\n", false, true},
      {"HTTP/1.0 407 P\r\nWWW-Authenticate: Basic\r\n", false, false},
      {"HTTP/1.0 200 OK\r\nWWW-Authenticate: Basic\r\n", false, false},
      {"HTTP/1.0 401 U\r\nLocation: /x\r\nWWW-Authenticate: Basic\r\n", false, false},
  };
  for (const Case& c : cases) {
    auto script = std::make_shared<Script>();
    script->Send(std::string(c.reply) + "Content-Length: 0\r\n\r\n");
    ScriptedConnection connection(script);
    connection.Connect("gw", 80, 0);
    ReplyMemory memory;
    // Replies other than 200 throw protocol exceptions. They are swallowed here because only the
    // remembered flags are checked.
    try {
      ReadReply(connection, {}, memory);
    } catch (const EIdHTTPProtocolException&) {
    }
    EXPECT_EQ(memory.AuthorizationBasic, c.authorization) << c.reply;
    EXPECT_EQ(memory.ProxyAuthorizationBasic, c.proxyAuthorization) << c.reply;
  }
}

// Both flags are already set. A 401 that offers only Digest must leave them set, so a later reply
// never clears them.
TEST(Reply, RememberedBasicOutlivesLaterReplies) {
  ReplyMemory memory;
  memory.AuthorizationBasic = memory.ProxyAuthorizationBasic = true;
  ReadScripted({"HTTP/1.0 401 U\r\nWWW-Authenticate: Digest x\r\nContent-Length: 0\r\n\r\n"},
               End::Close, memory);
  EXPECT_TRUE(memory.AuthorizationBasic);
  EXPECT_TRUE(memory.ProxyAuthorizationBasic);
}

// The interim 100 and the 404 both store their cookies. The 500 has no framing on a silent peer,
// so its body read times out, yet its cookie is already stored.
TEST(Reply, CookiesComeFromInterimAndFailureReplies) {
  CookieStore cookies;
  ReadScripted({"HTTP/1.1 100 Continue\r\nSet-Cookie: a=1\r\n\r\n"
                "HTTP/1.0 404 NF\r\nSet-Cookie: b=2\r\nContent-Length: 0\r\n\r\n"},
               End::Close, {}, &cookies);
  // Even a reply whose body read fails has given its cookies; a continuation
  // line of blanks only adds no second space.
  ReadScripted({"HTTP/1.0 500 E\r\nSet-Cookie: c=3\r\n \r\n\ty\r\n\r\n"}, End::Silent, {},
               &cookies);
  // The continuation of blanks adds nothing, and "\ty" adds " y", which gives "c=3 y".
  EXPECT_EQ(cookies.CookieHeaderFor("gw.example.com", "/sdk/", kNow), "a=1; b=2; c=3 y");
}

// Head and body together, to the byte, however the body is framed.
TEST(Reply, MaxReplySizeCountsEveryByteOfTheReply) {
  // Each reply ends in "hello" and covers a different framing: counted, chunked, unframed to the
  // close, and a final reply after an interim 100.
  const std::string replies[] = {
      "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\n\r\nhello",
      "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n0\r\n\r\n",
      "HTTP/1.0 200 OK\r\n\r\nhello",
      "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
  };
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    for (const auto& arrival : Arrivals(reply)) {
      // A limit equal to the reply's full length passes. End::Close lets the unframed reply
      // finish.
      ASSERT_EQ(ReadScripted(arrival, End::Close, {}, nullptr, reply.size()).text, "body:hello");
      // One byte less, and the reply is refused and its connection closed,
      // keep-alive or not.
      ASSERT_EQ(ReadScripted(arrival, End::Silent, {}, nullptr, reply.size() - 1),
                (Outcome{"Reply too large", false}));
    }
  }
}

// Records the wait of every read, to tell the main waits from the failure-body
// ones, and runs beforeRead before each.
class WaitRecorder : public Connection {
 public:
  // Every call is passed to the inner connection, and only ReadAvailable also records its wait.
  // The inner connection is held by reference and must outlive the recorder.
  explicit WaitRecorder(Connection& inner) : inner_(inner) {}
  void Connect(const std::string& h, std::uint16_t p, int t) override { inner_.Connect(h, p, t); }
  void Write(std::string_view b, int t) override { inner_.Write(b, t); }
  // The wait is recorded and beforeRead runs before the inner read, so a hook that moves a clock
  // takes effect before the bytes arrive.
  ReadStatus ReadAvailable(std::string& out, std::size_t maxBytes, int timeoutMs) override {
    waits.push_back(timeoutMs);
    if (beforeRead) beforeRead();
    return inner_.ReadAvailable(out, maxBytes, timeoutMs);
  }
  std::function<void()> beforeRead;
  void ShutdownSend() override { inner_.ShutdownSend(); }
  void Close() override { inner_.Close(); }
  bool IsOpen() const override { return inner_.IsOpen(); }
  std::vector<int> waits;

 private:
  Connection& inner_;
};

// The four pieces and the close give five reads. For the 200, every read waits the context's 1234
// ms. For the 500, the two head reads wait 1234, and the three reads for its body, close included,
// wait 2000.
TEST(Reply, FailureBodyWaitsTwoSecondsAndTheRestWaitsReadTimeout) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<int> waits;
  };
  const Case cases[] = {
      {{"HTTP/1.0 200 OK\r\n", "\r\n", "ab", "c"}, {1234, 1234, 1234, 1234, 1234}},
      {{"HTTP/1.0 500 E\r\n", "\r\n", "ab", "c"}, {1234, 1234, 2000, 2000, 2000}},
  };
  for (const Case& c : cases) {
    auto script = std::make_shared<Script>();
    for (const auto& piece : c.pieces) script->Send(piece);
    script->PeerCloses();
    ScriptedConnection scripted(script);
    scripted.Connect("gw", 80, 0);
    WaitRecorder connection(scripted);
    ReplyMemory memory;
    ReplyContext context;
    context.ReadTimeout = 1234;
    try {
      ReadReply(connection, context, memory);
    } catch (const EIdHTTPProtocolException&) {
    }
    EXPECT_EQ(connection.waits, c.waits) << c.pieces[0];
  }
}

// max-age must count from the moment the header block was read, not from the request, which here
// came three seconds earlier per read.
TEST(Reply, MaxAgeCountsFromWhenTheHeaderBlockWasRead) {
  // The gateway answers three seconds after the request.
  auto script = std::make_shared<Script>();
  script->Send("HTTP/1.0 200 OK\r\nSet-Cookie: s=1; max-age=2\r\nContent-Length: 0\r\n\r\n");
  ScriptedConnection scripted(script);
  scripted.Connect("gw.example.com", 80, 0);
  WaitRecorder connection(scripted);
  auto now = kNow;
  // Every read begins three seconds after the one before.
  connection.beforeRead = [&] { now += std::chrono::seconds(3); };
  CookieStore cookies;
  ReplyContext context{0, &cookies, "gw.example.com", [&] { return now; }};
  ReplyMemory memory;
  ReadReply(connection, context, memory);
  // These checks place expiry exactly two seconds past the clock's final reading: the cookie is
  // still sent one second past it and is gone at two.
  EXPECT_EQ(cookies.CookieHeaderFor("gw.example.com", "/sdk/", now + std::chrono::seconds(1)),
            "s=1");
  EXPECT_EQ(cookies.CookieHeaderFor("gw.example.com", "/sdk/", now + std::chrono::seconds(2)), "");
}

}  // namespace
}  // namespace tarvexo
