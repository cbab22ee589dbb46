// The text helpers every library shares: what each trim drops, letter case
// of ASCII letters only, hex digits, and UTF-8 checked at any size.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <string>

#include "text/ascii.h"
#include "text/hex.h"
#include "text/utf8.h"

namespace tarvexo::text {
namespace {

using namespace std::string_literals;

TEST(Trim, ControlsAndSpacesTakesEveryByteUpToSpaceOffBothEnds) {
  const struct {
    std::string in, out;
  } rows[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"\0\x01 x \x1F\x20"s, "x"},
      {"\r\nline1\r\n\r\nline2\r\n\r\n", "line1\r\n\r\nline2"},
      {"a b", "a b"},
      {"\x7F\xA1", "\x7F\xA1"},  // DEL and high bytes stay
  };
  for (const auto& row : rows) EXPECT_EQ(TrimControlsAndSpaces(row.in), row.out) << row.in;
}

TEST(Trim, SpacesAndTabsLeavesOtherControlBytes) {
  EXPECT_EQ(TrimSpacesAndTabs(" \t chunked\t "), "chunked");
  EXPECT_EQ(TrimSpacesAndTabs("\r x \n"), "\r x \n");
  EXPECT_EQ(TrimSpacesAndTabs(" \t"), "");
  EXPECT_TRUE(IsAllWhiteSpace(" \t\r\n"));
  EXPECT_TRUE(IsAllWhiteSpace(""));
  EXPECT_FALSE(IsAllWhiteSpace(" \x0B "));
}

TEST(AsciiCase, OnlyAToZChangeCase) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Keep-Alive", "keep-ALIVE"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("keep-alive", "keep-aliv"));
  // Bytes above 0x7F are no letters: "\xC9" and "\xE9" differ.
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC9", "\xE9"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("@", "`"));  // 0x40 and 0x60
  EXPECT_TRUE(ContainsIgnoringAsciiCase("www.Example.COM", "example.com"));
  EXPECT_FALSE(ContainsIgnoringAsciiCase("a.com", "example.com"));
  EXPECT_EQ(LowerAsciiText("HTTP://Gw.Example:80 \xC3\x89"), "http://gw.example:80 \xC3\x89");
  EXPECT_EQ(UpperAsciiText("e10adc3949ba59ab"), "E10ADC3949BA59AB");
}

TEST(Hex, DigitsBothWays) {
  for (const auto& [c, value] : {std::pair{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1},
                                 {' ', -1}, {'\xC0', -1}})
    EXPECT_EQ(HexDigitValue(c), value) << c;
  EXPECT_EQ(LowerHexOf("\x00\x7F\xA5\xFF"s), "007fa5ff");
  EXPECT_EQ(LowerHexOf(""), "");
}

TEST(Utf8, Validity) {
  for (const char* good : {"", "hello", "你好", "\xF0\x9F\x98\x80", "caf\xC3\xA9",
                           "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF", "0123456789abcdef你"})
    EXPECT_TRUE(IsValidUtf8(good)) << good;
  for (const char* bad : {"caf\xE9", "\xFF", "\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF",
                          "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
                          "\xE4\xBD", "\x80", "0123456789abcde\xE4\xBD", "01234567\xE4x\xA0"})
    EXPECT_FALSE(IsValidUtf8(bad)) << bad;
  // A NUL is a character like any other.
  EXPECT_TRUE(IsValidUtf8("a\0b"s));
}

// Past 2 GiB a 32-bit length would wrap: the fault at the very end must
// still be found. The zero pages cost no memory until written.
TEST(Utf8, InputsBeyondTwoGibibytes) {
  const std::size_t size = (std::size_t{1} << 31) + 4096;
  void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  auto* bytes = static_cast<char*>(pages);
  const std::string_view all(bytes, size);
  EXPECT_TRUE(IsValidUtf8(all));
  bytes[size - 1] = '\xFF';
  EXPECT_FALSE(IsValidUtf8(all));
  munmap(pages, size);
}

}  // namespace
}  // namespace tarvexo::text
