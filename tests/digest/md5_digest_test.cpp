// Whole-text digests against published values, and the hex rendering.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "digest/md5.h"

namespace tarvexo {
namespace {

using namespace std::string_view_literals;

struct DigestRow {
  std::string_view text;
  const char* hex;
};

TEST(Md5OfText, GivesTheRfcDigestsOfItsTestSuite) {
  const DigestRow rows[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Md5HexOfText(row.text), row.hex) << '"' << row.text << '"';
  }
}

// 55 bytes end in one block, 56 need a second block for the length, 64 are
// compressed during the feed and the padding fills one more block.
TEST(Md5OfText, LengthsAroundTheBlockBoundaries) {
  const struct {
    std::size_t length;
    const char* hex;
  } rows[] = {
      {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
      {63, "b06521f39153d618550606be297466d5"},  {64, "014842d480b571495a4a0363793f7367"},
      {65, "c743a45e0d2e6a95cb859adae0248435"},  {119, "8a7bd0732ed6a28ce75f6dabc90e1613"},
      {120, "5f61c0ccad4cac44c75ff505e1f1e537"}, {128, "e510683b3f5ffe4093d021808bc6ff70"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Md5HexOfText(std::string(row.length, 'a')), row.hex) << row.length << " bytes";
  }
}

// Every byte counts as it is: a NUL does not end the text, and a double-byte
// character of the ANSI code page (GBK "中") is hashed as its own two bytes.
TEST(Md5OfText, HashesEveryByteOfTheText) {
  const DigestRow rows[] = {
      {"ab\0cd"sv, "5d622b3d4d8cc07754fd386e7f29326e"},
      {"ab", "187ef4436122d1cc2f40dc2b92f0eba0"},
      {"\xd6\xd0", "5301da37e5ffca1823a5cef67488d4bf"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Md5HexOfText(row.text), row.hex) << row.text.size() << " bytes";
  }
}

TEST(Md5ToHex, WritesTwoLowerCaseDigitsPerByteKeepingLeadingZeros) {
  const TMd5Value value = {0x00, 0x01, 0x0c, 0x10, 0x9a, 0xab, 0xcd, 0xef,
                           0xf0, 0xff, 0x07, 0x70, 0x5e, 0xe5, 0x00, 0x0f};
  EXPECT_EQ(Md5ToHex(value), "00010c109aabcdeff0ff07705ee5000f");
  EXPECT_EQ(Md5ToHex(TMd5Value{}), std::string(32, '0'));
}

TEST(Md5ToHex, RendersWhatMd5OfTextComputes) {
  const TMd5Value abc = Md5OfText("abc");
  EXPECT_EQ(abc[0], 0x90);
  EXPECT_EQ(abc[15], 0x72);
  EXPECT_EQ(Md5ToHex(abc), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace tarvexo
