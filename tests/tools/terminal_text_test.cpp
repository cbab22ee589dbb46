#include "tools/common/terminal_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace tarvexo::tools {
namespace {

struct Row {
  const char* name;
  std::string text, shown;
};

const Row kRows[] = {
    {"plain and Chinese", "错误代码：0 发送成功", "错误代码：0 发送成功"},
    {"TAB, LF and CR stay", "a\tb\r\nc\n", "a\tb\r\nc\n"},
    {"a title change", "\x1B]0;TITLE\x07ok", "\\x1B]0;TITLE\\x07ok"},
    {"NUL, DEL and BS", std::string("a\0b\x7F\x08", 5), "a\\x00b\\x7F\\x08"},
    {"C1 as UTF-8", "a\xC2\x9B" "31mb\xC2\x85", "a\\xC2\\x9B31mb\\xC2\\x85"},
    {"U+00A0 and U+00E9 are not C1", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
    {"stray C1 bytes", "a\x9B" "31m\x80", "a\\x9B31m\\x80"},
    {"80 to 9F inside a character", "一\xE2\x80\x9C", "一\xE2\x80\x9C"},  // E4 B8 80, U+201C
    {"a C2 at the very end", "a\xC2", "a\xC2"},
    {"C2 before a plain byte", "\xC2" "a", "\xC2" "a"},
};

// Each text is escaped whole and cut at every byte, so no rule depends on how
// the writes fall.
TEST(ControlEscaper, ShowsControlCharactersAsEscapes) {
  for (const Row& row : kRows) {
    for (std::size_t cut = 0; cut <= row.text.size(); ++cut) {
      ControlEscaper escaper;
      std::string shown = escaper.Escape(std::string_view(row.text).substr(0, cut));
      shown += escaper.Escape(std::string_view(row.text).substr(cut));
      shown += escaper.Finish();
      EXPECT_EQ(shown, row.shown) << row.name << ", cut at " << cut;
    }
  }
}

// Through the stream buffer that the program puts on a terminal.
TEST(ControlEscapingBuffer, EscapesWhatPassesAndFlushesWhatItHeld) {
  std::ostringstream terminal;
  ControlEscapingBuffer buffer(terminal.rdbuf());
  std::ostream out(&buffer);
  out << "x\x1B[2J" << '\x07' << "\xC2";
  out.flush();
  EXPECT_EQ(terminal.str(), "x\\x1B[2J\\x07\xC2");
  EXPECT_TRUE(out.good());
}

}  // namespace
}  // namespace tarvexo::tools
