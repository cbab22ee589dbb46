// A deliberately plain MD5 written apart from the digest unit, to check the
// unit's accumulator against: byte-at-a-time bookkeeping, a looped compression
// with the RFC's index formulas, and constants computed from sin() instead of
// copied from a table.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "digest/md5.h"

namespace tarvexo {

class Md5Model {
 public:
  Md5Model() = default;
  // Starts from a message of bitCount bits whose unprocessed tail is zeros,
  // as an accumulator just reset and then given that count.
  explicit Md5Model(std::uint64_t bitCount)
      : BitCount(bitCount), Pending((bitCount >> 3) % 64, 0) {}

  void Feed(std::string_view bytes) {
    for (char ch : bytes) {
      Pending.push_back(static_cast<std::uint8_t>(ch));
      BitCount += 8;
      if (Pending.size() == 64) {
        Compress(Pending.data());
        Pending.clear();
      }
    }
  }

  // Pads a copy and returns the digest; the model itself stays as it is.
  TMd5Value Finish() const {
    Md5Model copy = *this;
    const std::uint64_t bitCount = BitCount;
    std::vector<std::uint8_t> tail = Pending;
    tail.push_back(0x80);
    while (tail.size() % 64 != 56) tail.push_back(0);
    for (int i = 0; i < 8; ++i) tail.push_back(static_cast<std::uint8_t>(bitCount >> (8 * i)));
    for (std::size_t at = 0; at < tail.size(); at += 64) copy.Compress(tail.data() + at);
    TMd5Value value{};
    for (int i = 0; i < 16; ++i) value[i] = static_cast<std::uint8_t>(copy.Chain[i / 4] >> (8 * (i % 4)));
    return value;
  }

  std::uint32_t Chain[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  std::uint64_t BitCount = 0;
  std::vector<std::uint8_t> Pending;

 private:
  void Compress(const std::uint8_t* block) {
    static const int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
    std::uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
      m[i] = 0;
      for (int k = 3; k >= 0; --k) m[i] = m[i] << 8 | block[4 * i + k];
    }
    std::uint32_t a = Chain[0], b = Chain[1], c = Chain[2], d = Chain[3];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t f;
      int g;
      if (i < 16) {
        f = (b & c) | (~b & d);
        g = i;
      } else if (i < 32) {
        f = (b & d) | (c & ~d);
        g = (5 * i + 1) % 16;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
      }
      const auto constant = static_cast<std::uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
      const std::uint32_t sum = a + f + constant + m[g];
      a = d;
      d = c;
      c = b;
      b = b + std::rotl(sum, kShift[i / 16][i % 4]);
    }
    Chain[0] += a;
    Chain[1] += b;
    Chain[2] += c;
    Chain[3] += d;
  }
};

}  // namespace tarvexo
