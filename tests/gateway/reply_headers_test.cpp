// The pure pieces of a reply's head: status code, header lookup, chunk sizes.
#include "gateway/reply_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/chunked.h"

namespace tarvexo {
namespace {

// Each row pairs a status line with the code StatusCodeOf should return. It returns -1 when the
// second word is missing, not all digits or too large for an int. Spaces before that word are
// skipped, but a tab does not end the word, so "200\tOK" fails.
TEST(StatusCode, TakenFromTheSecondWord) {
  struct Case {
    const char* line;
    int code;
  };
  const Case cases[] = {
      {"HTTP/1.0 200 OK", 200},
      {"HTTP/1.1 404", 404},
      {"HTTP/1.0   302   Found", 302},        // blanks trimmed before the word
      {"XYZ 500 whatever the version", 500},  // the version is not examined
      {"HTTP/1.0 OK 200", -1},
      {"HTTP/1.0 20x OK", -1},
      {"HTTP/1.0", -1},  // no space: no second word
      {"", -1},
      {"HTTP/1.0 ", -1},
      {"HTTP/1.0 99999999999 Big", -1},
      {"HTTP/1.0 200\tOK", -1},  // only a space ends the word
  };
  for (const Case& c : cases) EXPECT_EQ(StatusCodeOf(c.line), c.code) << c.line;
}

// A line that begins with a space or tab continues the field above it, joined by one space, so
// X-Folded reads "first second third". A blank before the colon stays part of the name.
// HeaderValue gives only the first field of a name, while HeaderValues gives every one, such as
// "a" and "c" for Via.
TEST(HeaderLookup, NameBeforeFirstColonIgnoringCaseUntrimmed) {
  const std::vector<std::string> lines = {
      "content-type: text/plain",
      "X-Spaced : hidden",
      "X-Folded:  first  ",
      " second",
      "\tthird ",
      "X-Empty:",
      "no colon here",
      "Via: a",
      "Other: b",
      " not a continuation of Via",
      "via: c",
      "X-Colon: a:b: c",
      "X-Blank-Fold: a=x",
      " ",
      "\ty",
  };
  struct Case {
    const char* name;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"Content-Type", "text/plain"},
      {"X-Spaced", std::nullopt},
      {"X-Spaced ", "hidden"},
      {"X-Folded", "first second third"},
      {"x-empty", ""},
      {"no colon here", std::nullopt},
      {"Via", "a"},
      {"X-Colon", "a:b: c"},
      {"X-Blank-Fold", "a=x y"},  // a line of blanks joins with no second space
      {"Missing", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderValue(lines, c.name), c.value) << c.name;
  EXPECT_EQ(HeaderValues(lines, "VIA"), (std::vector<std::string>{"a", "c"}));
}

// ContentLength is -1 unless the trimmed value is one whole number that fits in 64 bits. A sign is
// kept, so "-3" stays -3, while "1 2", an empty value or a missing header all give -1.
TEST(HeaderLookup, ContentLengthOnlyAsAWholeNumber) {
  struct Case {
    const char* line;
    std::int64_t length;
  };
  const Case cases[] = {
      {"Content-Length: 5", 5},
      {"Content-Length:0", 0},
      {"Content-Length:  12  ", 12},
      {"Content-Length: -3", -3},
      {"Content-Length: 5x", -1},
      {"Content-Length: 1 2", -1},
      {"Content-Length:", -1},
      {"Content-Length: 99999999999999999999", -1},
      {"X: 1", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParseReplyHeaders({c.line}).ContentLength, c.length) << c.line;
}

// Only a space cuts the size, so "1a;ext" stays whole and, not being hex, gives 0. The last rows
// show that any value above INT64_MAX also gives 0 and never wraps.
TEST(ChunkSize, HexCutAtTheFirstSpaceAndZeroWhenNotANumber) {
  struct Case {
    const char* line;
    std::int64_t size;
  };
  const Case cases[] = {
      {"1a", 26},
      {"1A", 26},
      {"0001a", 26},
      {"1a name=value", 26},
      {"1a;ext", 0},
      {"", 0},
      {" 1a", 0},  // cut at the leading space: nothing left
      {"0x1a", 0},
      {"-1", 0},
      {"g", 0},
      {"7fffffffffffffff", INT64_MAX},
      {"8000000000000000", 0},  // beyond 63 bits
      {"10000000000000000", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ChunkSizeOf(c.line), c.size) << c.line;
}

}  // namespace
}  // namespace tarvexo
