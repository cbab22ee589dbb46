// MD5 (RFC 1321) over bytes or a text, and its lower-case hex rendering.
// A text is a byte string in the ANSI code page; NUL bytes inside count.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvexo {

inline constexpr std::uint32_t kMd5BlockSize = 64;
inline constexpr std::uint32_t kMd5DigestSize = 16;

// One running computation; the caller owns it. Valid bytes in Pending:
// (BitCount[0] >> 3) & 63.
struct TMd5Accumulator {
  std::uint32_t Chain[4];
  std::uint32_t BitCount[2];  // low word first
  std::uint8_t Pending[kMd5BlockSize];
};

// The four chaining words A, B, C, D, each least significant byte first.
using TMd5Value = std::array<std::uint8_t, kMd5DigestSize>;

extern const std::uint8_t Md5Padding[kMd5BlockSize];
extern const char Md5HexDigits[17];

void Md5Reset(TMd5Accumulator& acc);
void Md5Feed(TMd5Accumulator& acc, const void* start, std::uint32_t length);
// Ends the computation and wipes the whole accumulator.
TMd5Value Md5Finish(TMd5Accumulator& acc);

TMd5Value Md5OfText(std::string_view text);
std::string Md5ToHex(const TMd5Value& value);
std::string Md5HexOfText(std::string_view text);

}  // namespace tarvexo
