#include "core/code_page.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tarvexo {
namespace {

struct Mapping {
  std::u16string unicode;
  std::string bytes;
};

TEST(CodePage, Windows936MapsBothWays) {
  const CodePage cp936(936);
  const Mapping rows[] = {
      {u"你", "\xC4\xE3"},
      {u"€", "\x80"},
      {u"A 1\r\n", "A 1\r\n"},
      {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {u"短信内容", "\xB6\xCC\xD0\xC5\xC4\xDA\xC8\xDD"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(cp936.FromUnicode(row.unicode), row.bytes);
    EXPECT_EQ(cp936.ToUnicode(row.bytes), row.unicode);
  }
  EXPECT_EQ(cp936.FromUtf8("短信内容"), "\xB6\xCC\xD0\xC5\xC4\xDA\xC8\xDD");
  EXPECT_EQ(cp936.ToUtf8("\xB6\xCC\xD0\xC5\xC4\xDA\xC8\xDD"), "短信内容");
}

// Every character the code page cannot hold becomes one "?", also the
// invisible ones that ICU would otherwise drop without a trace.
TEST(CodePage, UnrepresentableCharactersBecomeQuestionMarks) {
  const CodePage cp936(936);
  const Mapping rows[] = {
      {u"a\u00ADb", "a?b"},             // soft hyphen
      {u"a\u200Bb", "a?b"},             // zero-width space
      {u"\uFEFFa", "?a"},               // byte-order mark
      {u"a\U0001F600b", "a?b"},         // a pair outside the code page: one character
      {u"\u0E01", "?"},                 // Thai
      {std::u16string{u'a', char16_t(0xD800), u'b'}, "a?b"},  // lone high surrogate
      {std::u16string{u'a', char16_t(0xDC00), u'b'}, "a?b"},  // lone low surrogate
      {std::u16string{u'a', char16_t(0xD800)}, "a?"},         // cut pair at the end
  };
  for (const auto& row : rows) EXPECT_EQ(cp936.FromUnicode(row.unicode), row.bytes);
  EXPECT_EQ(cp936.FromUtf8("a\xFF"), "a?");  // broken UTF-8 argument
}

TEST(CodePage, LeadBytes) {
  const CodePage cp936(936);
  EXPECT_TRUE(cp936.IsLeadByte(0x81));
  EXPECT_TRUE(cp936.IsLeadByte(0xC4));
  EXPECT_TRUE(cp936.IsLeadByte(0xFE));
  EXPECT_FALSE(cp936.IsLeadByte(0x80));
  EXPECT_FALSE(cp936.IsLeadByte(0xFF));
  EXPECT_FALSE(cp936.IsLeadByte('A'));

  const CodePage cp1252(1252);
  for (int b = 0; b < 256; ++b) EXPECT_FALSE(cp1252.IsLeadByte(static_cast<unsigned char>(b)));
}

TEST(CodePage, OtherNumbersAndUnknownOnes) {
  EXPECT_EQ(CodePage(1252).FromUnicode(u"é€"), "\xE9\x80");
  EXPECT_EQ(CodePage(437).FromUnicode(u"é"), "\x82");
  EXPECT_EQ(CodePage(1252).Number(), 1252);
  for (int number : {0, -936, 12345})
    EXPECT_THROW(CodePage{number}, std::invalid_argument) << number;
}

}  // namespace
}  // namespace tarvexo
