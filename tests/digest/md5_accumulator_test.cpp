// The accumulator fed in pieces: its state after every piece against a plain
// model, its digests against the one-shot digest and OpenSSL's, the carry of
// the bit count, and the wipe at the end.
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "digest/md5.h"
#include "md5_model.h"

namespace tarvexo {
namespace {

std::string OpenSslMd5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_md5(), nullptr), 1);
  TMd5Value value{};
  std::memcpy(value.data(), digest, value.size());
  return Md5ToHex(value);
}

std::uint32_t PendingCount(const TMd5Accumulator& acc) { return (acc.BitCount[0] >> 3) & 63; }

::testing::AssertionResult SameState(const TMd5Accumulator& acc, const Md5Model& model) {
  for (int i = 0; i < 4; ++i) {
    if (acc.Chain[i] != model.Chain[i]) return ::testing::AssertionFailure() << "Chain[" << i << "] differs";
  }
  if (acc.BitCount[0] != static_cast<std::uint32_t>(model.BitCount) ||
      acc.BitCount[1] != static_cast<std::uint32_t>(model.BitCount >> 32)) {
    return ::testing::AssertionFailure() << "BitCount " << acc.BitCount[1] << ':' << acc.BitCount[0]
                                         << ", model " << model.BitCount;
  }
  if (PendingCount(acc) != model.Pending.size() ||
      !std::equal(model.Pending.begin(), model.Pending.end(), acc.Pending)) {
    return ::testing::AssertionFailure() << "Pending differs";
  }
  return ::testing::AssertionSuccess();
}

void Feed(TMd5Accumulator& acc, Md5Model& model, std::string_view bytes) {
  Md5Feed(acc, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  model.Feed(bytes);
}

TEST(Md5Feed, AnySplitGivesTheSameStateAndDigest) {
  // Zero-length pieces, single bytes, and sizes that end just before, on and
  // just past a block boundary; random offsets also leave the data unaligned.
  const std::uint32_t kPieceSizes[] = {0, 0, 1, 2, 3, 5, 31, 55, 56, 57, 63, 64, 65, 127, 128, 129, 200};
  std::mt19937 random(1321);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<std::size_t> length(0, 700);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieceSizes) - 1);

  for (int message = 0; message < 120; ++message) {
    std::string text(length(random), '\0');
    for (char& ch : text) ch = static_cast<char>(byte(random));
    SCOPED_TRACE(::testing::Message() << "message " << message << ", " << text.size() << " bytes");

    TMd5Accumulator acc;
    Md5Reset(acc);
    Md5Model model;
    Md5Feed(acc, nullptr, 0);
    ASSERT_TRUE(SameState(acc, model));
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t piece = std::min<std::size_t>(kPieceSizes[pick(random)], text.size() - at);
      Feed(acc, model, std::string_view(text).substr(at, piece));
      at += piece;
      ASSERT_TRUE(SameState(acc, model)) << "after " << at << " bytes";
    }
    const std::string hex = Md5ToHex(Md5Finish(acc));
    EXPECT_EQ(hex, Md5HexOfText(text));
    EXPECT_EQ(hex, OpenSslMd5Hex(text));
    EXPECT_EQ(hex, Md5ToHex(model.Finish()));
  }
}

TEST(Md5Feed, FillingTheFreeRoomLeavesNothingPending) {
  const struct {
    std::uint32_t pending;     // bytes fed first
    std::uint32_t extraBlocks; // whole blocks fed beyond the free room
  } rows[] = {{0, 0}, {1, 0}, {37, 0}, {63, 0}, {0, 2}, {20, 1}, {63, 3}};
  const std::string data(64 * 5, 'x');
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.pending << " pending, " << row.extraBlocks << " more blocks");
    TMd5Accumulator acc;
    Md5Reset(acc);
    Md5Model model;
    Feed(acc, model, std::string_view(data).substr(0, row.pending));
    ASSERT_EQ(PendingCount(acc), row.pending);
    Feed(acc, model, std::string_view(data).substr(0, 64 - row.pending + 64 * row.extraBlocks));
    EXPECT_EQ(PendingCount(acc), 0u);
    EXPECT_EQ(acc.BitCount[0], 512 * (1 + row.extraBlocks));
    EXPECT_TRUE(SameState(acc, model));
  }
}

// Starting the count near 2^32 bits stands in for hashing 512 MiB first; the
// digest then shows that both words of the count reach the length bytes.
TEST(Md5Feed, CarriesIntoTheHighWordOfTheBitCount) {
  const struct {
    std::uint32_t low, high, feed, wantLow, wantHigh;
  } rows[] = {
      {0xfffffe00, 0, 63, 0xfffffff8, 0},  // up to the last bit before the carry
      {0xfffffe00, 0, 64, 0, 1},
      {0xfffffe00, 5, 100, 0x120, 6},
      {0xfffffff8, 0, 1, 0, 1},            // the carry on a one-byte feed
      {0xfffffff8, 0xffffffff, 9, 0x40, 0},  // the whole count wraps
  };
  const std::string data(128, '\x5a');
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.high << ':' << row.low << " + " << std::dec << row.feed);
    TMd5Accumulator acc;
    Md5Reset(acc);
    acc.BitCount[0] = row.low;
    acc.BitCount[1] = row.high;
    Md5Model model(std::uint64_t{row.high} << 32 | row.low);
    ASSERT_TRUE(SameState(acc, model));
    Feed(acc, model, std::string_view(data).substr(0, row.feed));
    EXPECT_EQ(acc.BitCount[0], row.wantLow);
    EXPECT_EQ(acc.BitCount[1], row.wantHigh);
    EXPECT_TRUE(SameState(acc, model));
    EXPECT_EQ(Md5ToHex(Md5Finish(acc)), Md5ToHex(model.Finish()));
  }
}

TEST(Md5Finish, LeavesEveryFieldZero) {
  for (std::size_t length : {0, 3, 55, 64, 100}) {
    SCOPED_TRACE(::testing::Message() << length << " bytes");
    const std::string text(length, '\xa5');
    TMd5Accumulator acc;
    Md5Reset(acc);
    Md5Feed(acc, text.data(), static_cast<std::uint32_t>(text.size()));
    const TMd5Value value = Md5Finish(acc);
    EXPECT_EQ(Md5ToHex(value), Md5HexOfText(text));
    for (std::uint32_t word : acc.Chain) EXPECT_EQ(word, 0u);
    EXPECT_EQ(acc.BitCount[0], 0u);
    EXPECT_EQ(acc.BitCount[1], 0u);
    for (std::uint8_t byte : acc.Pending) EXPECT_EQ(byte, 0u);
  }
}

}  // namespace
}  // namespace tarvexo
