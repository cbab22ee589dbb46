/*
 * Checks TextDecoder on one CSV-like text in every form it accepts: UTF-8 with and without a mark,
 * UTF-16 in both byte orders, and GB18030. Each form is decoded with the bytes split at every
 * possible point, so that characters cut across two Decode calls are tested. Other tests check
 * that decoding stops at the first bad byte, keeping the text before it and naming the encoding in
 * Problem(), and check how encoding names are parsed.
 */
#include "core/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvexo {
namespace {

// The text holds CRLF line ends, CJK characters and an emoji, which is two code units in UTF-16
// and more than two bytes in the other encodings.
constexpr char kText[] = "手机号码,姓名\r\n13800138000,张三😀\r\n";

// Writes each UTF-16 code unit as two bytes, the high byte first when `big` is set.
std::string Utf16(std::u16string_view text, bool big) {
  std::string out;
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += big ? high : low;
    out += big ? low : high;
  }
  return out;
}

// As a char16_t string, the emoji is stored as a surrogate pair, so Utf16 writes four bytes for
// it.
const std::u16string kText16 = u"手机号码,姓名\r\n13800138000,张三😀\r\n";
// The test asserts that these bytes decode to exactly kText.
const std::string kGb18030 =
    "\xca\xd6\xbb\xfa\xba\xc5\xc2\xeb,\xd0\xd5\xc3\xfb\r\n13800138000,\xd5\xc5\xc8\xfd\x94\x39\xfc\x36\r\n";

// Every split of the bytes into two pieces gives the same text.
std::string DecodedInTwo(EncodingChoice choice, const std::string& bytes, TextEncoding& seen) {
  // The cut runs from 0 to size inclusive, so both an empty first piece and an empty last piece
  // are tried. The cut of 0 sets the text every other cut must match.
  std::string whole;
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    TextDecoder decoder(choice);
    std::string out;
    // This piece is not marked final, so bytes of a character broken at the cut must be kept for
    // the next call rather than reported as a fault.
    EXPECT_TRUE(decoder.Decode(std::string_view(bytes).substr(0, cut), false, out));
    EXPECT_TRUE(decoder.Decode(std::string_view(bytes).substr(cut), true, out)) << decoder.Problem();
    if (cut == 0) whole = out;
    EXPECT_EQ(out, whole) << "cut at " << cut;
    // Only the last decoder's detected encoding is handed back; the loop checks only that the text
    // agrees.
    seen = decoder.Encoding();
  }
  return whole;
}

TEST(TextDecoder, EveryFormOfOneFileGivesTheSameText) {
  struct Row {
    const char* name;
    EncodingChoice choice;
    std::string bytes;
    // The encoding Encoding() must report, for example little-endian when UTF-16 is asked for and
    // no mark is present.
    TextEncoding encoding;
  } rows[] = {
      {"UTF-8", EncodingChoice::Auto, kText, TextEncoding::Utf8},
      {"UTF-8 with a mark", EncodingChoice::Auto, "\xEF\xBB\xBF" + std::string(kText),
       TextEncoding::Utf8},
      {"UTF-16LE with a mark", EncodingChoice::Auto, "\xFF\xFE" + Utf16(kText16, false),
       TextEncoding::Utf16Le},
      {"UTF-16BE with a mark", EncodingChoice::Auto, "\xFE\xFF" + Utf16(kText16, true),
       TextEncoding::Utf16Be},
      {"UTF-16 asked for, no mark", EncodingChoice::Utf16, Utf16(kText16, false),
       TextEncoding::Utf16Le},
      {"UTF-16 asked for, big-endian mark", EncodingChoice::Utf16,
       "\xFE\xFF" + Utf16(kText16, true), TextEncoding::Utf16Be},
      {"GB18030", EncodingChoice::Gb18030, kGb18030, TextEncoding::Gb18030},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TextEncoding seen{};
    // Every form must give the same UTF-8 text.
    EXPECT_EQ(DecodedInTwo(row.choice, row.bytes, seen), kText);
    EXPECT_EQ(seen, row.encoding);
  }
}

// Rows are made to fail partway: a GB18030 character cut off at the end, a byte that cannot start
// a GB18030 character, an odd trailing byte after a little-endian mark, and a lone low surrogate.
TEST(TextDecoder, StopsWhereTheBytesAreNotOfTheEncoding) {
  struct Row {
    const char* name;
    EncodingChoice choice;
    std::string bytes;
    const char* before;  // the text decoded before the fault
    const char* problem;
  } rows[] = {
      {"GB18030 cut inside a character", EncodingChoice::Gb18030, "a,b\r\n\xd5", "a,b\r\n",
       "not GB18030"},
      {"GB18030 with a byte no character starts with", EncodingChoice::Gb18030, "a\xff" "b", "a",
       "not GB18030"},
      {"UTF-16 with an odd byte at the end", EncodingChoice::Auto, std::string("\xFF\xFE" "a\0b", 5), "a",
       "not UTF-16LE"},
      {"UTF-16 with a lone surrogate", EncodingChoice::Utf16, std::string("a\0\x00\xDC" "b\0", 6), "a",
       "not UTF-16LE"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TextDecoder decoder(row.choice);
    std::string out;
    // Final is true, so an incomplete tail counts as a fault and Decode returns false.
    EXPECT_FALSE(decoder.Decode(row.bytes, true, out));
    // Text decoded before the fault must already be in `out`.
    EXPECT_EQ(out, row.before);
    EXPECT_EQ(decoder.Problem(), row.problem);
  }
}

// Names match without regard to case, "gbk" is taken as GB18030, and an unknown name gives
// nullopt.
TEST(TextDecoder, UnderstandsTheEncodingNames) {
  EXPECT_EQ(ParseEncodingChoice("AUTO"), EncodingChoice::Auto);
  EXPECT_EQ(ParseEncodingChoice("utf-8"), EncodingChoice::Utf8);
  EXPECT_EQ(ParseEncodingChoice("UTF-16"), EncodingChoice::Utf16);
  EXPECT_EQ(ParseEncodingChoice("gbk"), EncodingChoice::Gb18030);
  EXPECT_EQ(ParseEncodingChoice("GB18030"), EncodingChoice::Gb18030);
  EXPECT_EQ(ParseEncodingChoice("latin1"), std::nullopt);
}

}  // namespace
}  // namespace tarvexo
