/*
 * Tests three request-head helpers. FoldHeaderLine cuts an over-long header line into pieces no
 * longer than kMaxHeaderLineLength, and CleanHeaderValue strips trailing blanks and controls and
 * every CR and LF from a value. ComposeRequestHead writes a POST request head with its lines in a
 * fixed order and folds a long Cookie line the same way. The folding tests check both where each
 * cut falls and that joining the pieces gives back the original line.
 */
#include "gateway/request_head.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarvexo {
namespace {

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// The rows treat 1024 characters as the limit. A cut falls at the last blank, tab or comma break
// within it, or at the first break beyond it if none is within. The break's blanks become a single
// leading space on the next piece, and a comma stays on the first. A cut never falls inside double
// quotes, and the rest is cut again while it is still too long.
TEST(FoldHeaderLine, CutsAtTheLastBreakWithinTheLimit) {
  using Lines = std::vector<std::string>;
  const std::string a1000 = Repeat('a', 1000), b100 = Repeat('b', 100);
  struct Row {
    const char* name;
    std::string line;
    Lines folded;
  };
  // In "break as character 1025 is beyond", the blank after 200 a's is the last one within the
  // limit. The blank after 823 more a's is at position 1025, so the cut falls at the earlier one.
  const Row rows[] = {
      {"exactly the limit", Repeat('a', 1024), {Repeat('a', 1024)}},
      {"after a blank", a1000 + " " + b100, {a1000, " " + b100}},
      {"after a tab", a1000 + "\t" + b100, {a1000, " " + b100}},
      {"comma kept, blanks after it dropped", a1000 + ",  " + b100, {a1000 + ",", " " + b100}},
      {"last of several", Repeat('a', 600) + " " + Repeat('a', 300) + " " + Repeat('b', 200),
       {Repeat('a', 600) + " " + Repeat('a', 300), " " + Repeat('b', 200)}},
      {"break as character 1024 is within",
       Repeat('a', 1023) + " " + Repeat('b', 10), {Repeat('a', 1023), " " + Repeat('b', 10)}},
      {"break as character 1025 is beyond",
       Repeat('a', 200) + " " + Repeat('a', 823) + " " + Repeat('b', 10),
       {Repeat('a', 200), " " + Repeat('a', 823) + " " + Repeat('b', 10)}},
      {"none within: the first beyond", Repeat('a', 1100) + " " + Repeat('b', 10),
       {Repeat('a', 1100), " " + Repeat('b', 10)}},
      {"no break at all", Repeat('a', 2000), {Repeat('a', 2000)}},
      {"never inside double quotes",
       Repeat('a', 500) + " \"" + Repeat('q', 600) + " " + Repeat('q', 10) + "\" " + Repeat('b', 50),
       {Repeat('a', 500), " \"" + Repeat('q', 600) + " " + Repeat('q', 10) + "\" " + Repeat('b', 50)}},
      {"folded again while too long", a1000 + " " + Repeat('b', 1000) + " " + Repeat('c', 100),
       {a1000, " " + Repeat('b', 1000), " " + Repeat('c', 100)}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FoldHeaderLine(row.line), row.folded);
  }
}

TEST(FoldHeaderLine, FoldsAHeaderOfMegabytesIntoPiecesThatRejoinIt) {
  // A gateway can set cookies without end; the header they make still folds
  // into pieces within the limit. (Its cost per byte: bench/cookie_bench.)
  std::string line = "Cookie: ";
  // Cookies of the form "cN=v; " are added until the line reaches 4 MiB (4u << 20 bytes).
  for (int i = 0; line.size() < (4u << 20); ++i) line.append("c").append(std::to_string(i)).append("=v; ");
  line += "last=v";
  const std::vector<std::string> pieces = FoldHeaderLine(line);
  std::string rejoined;
  std::size_t longest = 0;
  for (const auto& piece : pieces) {
    longest = std::max(longest, piece.size());
    rejoined += piece;  // each piece ends in ";" and the next begins with the blank
  }
  EXPECT_LE(longest, kMaxHeaderLineLength);
  // Together with the bound on the longest piece, this shows that every piece stays within the
  // limit however long the input is.
  EXPECT_GT(pieces.size(), (4u << 20) / kMaxHeaderLineLength);
  EXPECT_TRUE(rejoined == line);
}

// Leading blanks stay. Control characters and blanks are dropped only at the end, while CR and LF
// are dropped anywhere, so no value can start a new header line.
TEST(CleanHeaderValue, DropsTrailingBlanksAndControlsAndEveryLineBreak) {
  struct Row {
    std::string value;
    const char* clean;
  };
  const Row rows[] = {
      {"keep-alive", "keep-alive"},
      {"  leading stays", "  leading stays"},
      {"v \t\x01\x1F ", "v"},
      {"a\r\nX-Injected: 1", "aX-Injected: 1"},
      {"a\rb\nc", "abc"},
  };
  for (const auto& row : rows) EXPECT_EQ(CleanHeaderValue(row.value), row.clean);
}

TEST(ComposeRequestHead, PutsTheOptionalLinesAfterUserAgentInTheirOrder) {
  TIdHTTPRequest request;
  request.Connection = "keep-alive";
  request.ContentType = "application/x-www-form-urlencoded";
  request.ContentLength = 15;
  request.Host = "gatewayhost:8080";
  ReplyMemory memory;
  memory.AuthorizationBasic = true;
  memory.ProxyAuthorizationBasic = true;
  // The expected head is the request line, then Connection, Content-Type, Content-Length and Host
  // from the request, then the fixed Accept and User-Agent lines. After them come Authorization
  // and Proxy-Authorization, because both memory flags are set, then Cookie and the closing empty
  // line.
  EXPECT_EQ(ComposeRequestHead("/sdk/send", request, memory, "a=1; b=2"),
            "POST /sdk/send HTTP/1.0\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 15\r\n"
            "Host: gatewayhost:8080\r\n"
            "Accept: text/html, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
            "Authorization: Basic Og==\r\n"
            "Proxy-Authorization: Basic Og==\r\n"
            "Cookie: a=1; b=2\r\n"
            "\r\n");
}

TEST(ComposeRequestHead, FoldsALongCookieLine) {
  // 100 cookies of 21 characters joined by "; ": about 2300 characters.
  std::string cookie;
  for (int i = 0; i < 100; ++i) {
    if (i > 0) cookie += "; ";
    // Each cookie is "c" plus three digits, "=" and 16 v's, 21 characters in all. With the "; "
    // joins and "Cookie: ", the line is 2306 characters, which needs three pieces at 1024.
    cookie.append("c").append(std::to_string(100 + i)).append("=").append(Repeat('v', 16));
  }
  TIdHTTPRequest request;
  const std::string head = ComposeRequestHead("/", request, ReplyMemory{}, cookie);
  const auto start = head.find("Cookie: ");
  ASSERT_NE(start, std::string::npos);
  // Removing the last two bytes drops only the closing empty line, so the block ends with the last
  // cookie line's CRLF. This relies on Cookie being the head's final line.
  const std::string block = head.substr(start, head.size() - start - 2);  // less the empty line

  std::vector<std::string> lines;
  // Because the block ends with CRLF, find always succeeds here, and the loop stops exactly at the
  // block's end.
  for (std::size_t at = 0; at < block.size();) {
    const auto end = block.find("\r\n", at);
    lines.push_back(block.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(lines.size(), 3u);
  std::string rejoined = lines[0];
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), kMaxHeaderLineLength);
    if (i + 1 < lines.size()) {
      // Each cut falls after the "; " break: the ";" stays on the line, and the blank moves to the
      // start of the next line.
      EXPECT_EQ(lines[i].back(), ';');  // cut after "; ", less the blank
    }
    if (i > 0) {
      EXPECT_EQ(lines[i].substr(0, 2), " c");
      rejoined += lines[i];
    }
  }
  EXPECT_EQ(rejoined, "Cookie: " + cookie);
}

}  // namespace
}  // namespace tarvexo
