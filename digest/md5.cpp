// MD5 (RFC 1321): the accumulator's reset, feed and finish, and the text and
// hex operations built on them. The compression itself is in md5_block.cpp.
#include "digest/md5.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "digest/md5_block.h"

namespace tarvexo {

const std::uint8_t Md5Padding[kMd5BlockSize] = {0x80};
const char Md5HexDigits[17] = "0123456789abcdef";

namespace {

constexpr std::uint32_t kInitialChain[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// Longest run Md5OfText hands to Md5Feed at once: its length is 32-bit, and a
// multiple of the block size keeps whole blocks out of Pending.
constexpr std::size_t kLargestFeed = std::size_t{1} << 31;

// Each word least significant byte first.
void EncodeWords(std::uint8_t* out, const std::uint32_t* words, int count) {
  for (int i = 0; i < count; ++i) {
    out[4 * i] = static_cast<std::uint8_t>(words[i]);
    out[4 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    out[4 * i + 2] = static_cast<std::uint8_t>(words[i] >> 16);
    out[4 * i + 3] = static_cast<std::uint8_t>(words[i] >> 24);
  }
}

// Through a volatile pointer so that the compiler keeps the stores even when
// the accumulator dies right after (a local in Md5OfText holding a password).
void Wipe(TMd5Accumulator& acc) {
  volatile auto* bytes = reinterpret_cast<volatile std::uint8_t*>(&acc);
  for (std::size_t i = 0; i < sizeof acc; ++i) bytes[i] = 0;
}

}  // namespace

void Md5Reset(TMd5Accumulator& acc) {
  std::copy(std::begin(kInitialChain), std::end(kInitialChain), acc.Chain);
  acc.BitCount[0] = 0;
  acc.BitCount[1] = 0;
  std::memset(acc.Pending, 0, sizeof acc.Pending);
}

void Md5Feed(TMd5Accumulator& acc, const void* start, std::uint32_t length) {
  if (length == 0) return;  // changes nothing, and start may be null
  const auto* input = static_cast<const std::uint8_t*>(start);

  std::uint32_t index = (acc.BitCount[0] >> 3) & 63;
  const std::uint32_t bits = length << 3;
  acc.BitCount[0] += bits;
  if (acc.BitCount[0] < bits) ++acc.BitCount[1];
  acc.BitCount[1] += length >> 29;

  const std::uint32_t room = kMd5BlockSize - index;
  std::uint32_t i = 0;
  if (length >= room) {
    std::memcpy(acc.Pending + index, input, room);
    Md5CompressBlock(acc.Pending, acc);
    // length - i rather than i + 63 < length: the sum wraps for a length
    // within 63 of 2^32 and would read past the caller's bytes.
    for (i = room; length - i >= kMd5BlockSize; i += kMd5BlockSize) {
      Md5CompressBlock(input + i, acc);
    }
    index = 0;
  }
  std::memcpy(acc.Pending + index, input + i, length - i);
}

TMd5Value Md5Finish(TMd5Accumulator& acc) {
  std::uint8_t lengthBytes[8];
  EncodeWords(lengthBytes, acc.BitCount, 2);  // before the padding changes the count

  const std::uint32_t index = (acc.BitCount[0] >> 3) & 63;
  const std::uint32_t padLength = index < 56 ? 56 - index : 120 - index;
  Md5Feed(acc, Md5Padding, padLength);
  Md5Feed(acc, lengthBytes, sizeof lengthBytes);

  TMd5Value value;
  EncodeWords(value.data(), acc.Chain, 4);
  Wipe(acc);
  return value;
}

TMd5Value Md5OfText(std::string_view text) {
  TMd5Accumulator acc;
  Md5Reset(acc);
  while (!text.empty()) {
    const std::size_t piece = std::min(text.size(), kLargestFeed);
    Md5Feed(acc, text.data(), static_cast<std::uint32_t>(piece));
    text.remove_prefix(piece);
  }
  return Md5Finish(acc);
}

std::string Md5ToHex(const TMd5Value& value) {
  std::string hex;
  hex.reserve(2 * value.size());
  for (std::uint8_t byte : value) {
    hex += Md5HexDigits[byte >> 4];
    hex += Md5HexDigits[byte & 0x0f];
  }
  return hex;
}

std::string Md5HexOfText(std::string_view text) { return Md5ToHex(Md5OfText(text)); }

}  // namespace tarvexo
