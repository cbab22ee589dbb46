/*
 * Tests RequestParser, the incremental HTTP/1.x request reader. Feed takes the next bytes, returns
 * how many it consumed, and moves State from NeedMore to Complete, TooLarge or Malformed. Request
 * then holds the method, target, body and connection flags. The body limit is given at
 * construction and applies both to a Content-Length body and to the sum of chunk sizes. Bytes
 * after a complete request are not consumed, so the caller keeps them for the next request.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/gateway_sim/request_parser.h"

namespace tarvexo::gateway_sim {
namespace {

// Small enough that a length of 17, or chunks of 9 and 8, go over it.
constexpr std::size_t kLimit = 16;

// What Parse reports: the final state, the body read so far, and the bytes consumed over both
// feeds.
struct Outcome {
  ParseState State = ParseState::NeedMore;
  std::string Body;
  std::size_t Used = 0;
};

// Feeds the bytes in two pieces, cut at `cut`.
Outcome Parse(std::string_view bytes, std::size_t cut = 0, std::size_t limit = kLimit) {
  RequestParser parser(limit);
  Outcome outcome;
  // The second piece is fed only while the parser still waits. Once the first feed reaches a final
  // state, the rest stays unconsumed and Used counts only the first call.
  outcome.Used = parser.Feed(bytes.substr(0, cut));
  if (parser.State() == ParseState::NeedMore) outcome.Used += parser.Feed(bytes.substr(cut));
  outcome.State = parser.State();
  outcome.Body = parser.Request().Body;
  return outcome;
}

// Each case is fed whole (cut 0). The expected body is whatever had been read when parsing
// stopped, so a failing chunked case can still show the bytes read before the failure.
TEST(SimRequestParser, Framings) {
  struct Case {
    const char* name;
    std::string bytes;
    ParseState state;
    std::string body;
  };
  // Chunk sizes are hex in any case and may carry blanks and ;extensions: A is 10, so the chunked
  // case reads 3+10 = 13 bytes and skips the trailer. Limits are checked as soon as a size is
  // known, and sizes that overflow count as TooLarge. Malformed covers: a length together with
  // chunked, any coding other than chunked alone, two different lengths, a sign, a blank before
  // the colon, folded or colon-less lines, a bad request line, and chunk data or size lines that
  // break the framing.
  const Case cases[] = {
      {"no body", "GET /x?a=1 HTTP/1.1\r\nHost: h\r\n\r\n", ParseState::Complete, ""},
      {"length", "POST / HTTP/1.0\r\ncontent-length:  3 \r\n\r\nabc", ParseState::Complete, "abc"},
      {"same length twice", "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nab",
       ParseState::Complete, "ab"},
      {"length at the limit", "POST / HTTP/1.1\r\nContent-Length: 016\r\n\r\n" + std::string(16, 'x'),
       ParseState::Complete, std::string(16, 'x')},
      {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n"
                  "3;name=value\r\nabc\r\nA \r\n0123456789\r\n0\r\nTrailer: t\r\n\r\n",
       ParseState::Complete, "abc0123456789"},
      {"length over the limit", "POST / HTTP/1.1\r\nContent-Length: 17\r\n\r\n",
       ParseState::TooLarge, ""},
      {"huge length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
       ParseState::TooLarge, ""},
      {"chunks over the limit together",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n123456789\r\n8\r\n",
       ParseState::TooLarge, "123456789"},
      {"huge chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffffffff\r\n",
       ParseState::TooLarge, ""},
      {"length and chunked", "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n",
       ParseState::Malformed, ""},
      {"other coding", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n",
       ParseState::Malformed, ""},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
       ParseState::Malformed, ""},
      {"signed length", "POST / HTTP/1.1\r\nContent-Length: +1\r\n\r\n", ParseState::Malformed, ""},
      {"blank before colon", "GET / HTTP/1.1\r\nContent-Length : 1\r\n\r\n", ParseState::Malformed, ""},
      {"folded line", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", ParseState::Malformed, ""},
      {"line without colon", "GET / HTTP/1.1\r\nnocolon\r\n\r\n", ParseState::Malformed, ""},
      {"no target", "GET HTTP/1.1\r\n\r\n", ParseState::Malformed, ""},
      {"no version", "GET /\r\n\r\n", ParseState::Malformed, ""},
      {"other version", "GET / HTTP/2.0\r\n\r\n", ParseState::Malformed, ""},
      {"control in target", "GET /a\x01 HTTP/1.1\r\n\r\n", ParseState::Malformed, ""},
      {"chunk longer than its size",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", ParseState::Malformed, "ab"},
      {"chunk size not hex", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2x\r\n",
       ParseState::Malformed, ""},
      {"chunk line without CR", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\nab",
       ParseState::Malformed, ""},
      {"chunk line too long",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(kMaxChunkLineBytes, 'e'),
       ParseState::Malformed, ""},
      {"head too long", "GET / HTTP/1.1\r\nA: " + std::string(kMaxRequestHeadBytes, 'a'),
       ParseState::Malformed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome whole = Parse(c.bytes);
    EXPECT_EQ(whole.State, c.state);
    EXPECT_EQ(whole.Body, c.body);
  }
}

// However the bytes arrive, the request ends at the same place, and what
// follows it is left for the next one.
TEST(SimRequestParser, EverySplitGivesTheSameRequest) {
  // The first chunk's size of 4 covers ab plus CRLF, so that CRLF is body, not framing. The body
  // is ab, CRLF, cde: 7 bytes, under kLimit.
  const std::string first =
      "POST /sdk/send HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
      "4\r\nab\r\n\r\n3;x=y\r\ncde\r\n0\r\nT: v\r\n\r\n";
  const std::string stream = first + "GET /next HTTP/1.1\r\n\r\n";
  // cut runs up to stream.size() inclusive, so the first feed ranges from empty to the whole
  // stream with the next GET. Used must still equal first.size() every time.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Outcome outcome = Parse(stream, cut);
    EXPECT_EQ(outcome.State, ParseState::Complete);
    EXPECT_EQ(outcome.Body, "ab\r\ncde");
    EXPECT_EQ(outcome.Used, first.size());
  }

  // used is also where the next byte is taken from, so it moves forward only by what Feed reports
  // as consumed.
  RequestParser byteByByte(kLimit);
  std::size_t used = 0;
  while (byteByByte.State() == ParseState::NeedMore) {
    used += byteByByte.Feed(std::string_view(stream).substr(used, 1));
  }
  EXPECT_EQ(used, first.size());
  EXPECT_EQ(byteByByte.Request().Body, "ab\r\ncde");
}

TEST(SimRequestParser, HeadTellsHowToGoOn) {
  struct Case {
    std::string head;
    bool keepAlive;
    bool expectsContinue;
  };
  // Keep-alive is the HTTP/1.1 default, and close anywhere in the Connection list ends it. The
  // HTTP/1.0 request here gets no keep-alive even though it asks for it. Expect matches
  // 100-continue in any case.
  const Case cases[] = {
      {"POST /sdk/send?q=1 HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 2\r\n\r\n", true, true},
      {"POST /sdk/send?q=1 HTTP/1.1\r\nConnection: TE, Close\r\nContent-Length: 2\r\n\r\n", false, false},
      {"POST /sdk/send?q=1 HTTP/1.0\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    RequestParser parser(kLimit);
    EXPECT_FALSE(parser.Started());
    // Feeding the head plus one body byte consumes all of it. With Content-Length 2 the parser
    // still needs one more byte, yet the head fields can already be read.
    EXPECT_EQ(parser.Feed(c.head + "a"), c.head.size() + 1);
    EXPECT_TRUE(parser.Started());
    EXPECT_TRUE(parser.HeadDone());
    EXPECT_EQ(parser.State(), ParseState::NeedMore);
    EXPECT_EQ(parser.Request().Method, "POST");
    EXPECT_EQ(parser.Request().Target, "/sdk/send?q=1");
    EXPECT_EQ(parser.Request().KeepAlive, c.keepAlive);
    EXPECT_EQ(parser.Request().ExpectsContinue, c.expectsContinue);
  }
}

}  // namespace
}  // namespace tarvexo::gateway_sim
