#include "core/sms_segments.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <string_view>

namespace tarvexo {

namespace {

// The default alphabet's characters outside ASCII, and the ASCII characters
// it lacks, in code points. Everything else printable in ASCII is in it.
constexpr std::u32string_view kBasicBeyondAscii =
    U"£¥èéùìòÇØøÅåΔΦΓΛΩΠΨΣΘΞÆæßÉ¤¡ÄÖÑÜ§¿äöñüà";

// Reached through the escape code: two septets each.
constexpr std::u32string_view kExtension = U"\f^{}\\[~]|€";

// Septets the character takes in GSM 7-bit, or 0 when it has no place there.
int Septets(char32_t c) {
  if (c == '\n' || c == '\r') return 1;
  if (kExtension.find(c) != std::u32string_view::npos) return 2;
  if (c >= 0x20 && c < 0x7F) return c == '`' ? 0 : 1;
  return kBasicBeyondAscii.find(c) != std::u32string_view::npos ? 1 : 0;
}

// Parts of `part` units, where a character of `width` units never spans two.
struct Packer {
  std::size_t single, part;
  std::size_t units = 0, parts = 1, fill = 0;
  void Add(std::size_t width) {
    units += width;
    if (fill + width > part) {
      ++parts;
      fill = 0;
    }
    fill += width;
  }
  std::size_t Segments() const { return units == 0 ? 0 : units <= single ? 1 : parts; }
};

template <typename Visit>
void ForEachCharacter(std::string_view text, Visit visit) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = 0; i < length;) {
    const std::int64_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // Not UTF-8: each byte of the bad sequence counts as a character of its own.
      for (std::int64_t b = start; b < i; ++b) visit(static_cast<char32_t>(0xFFFD), true);
      continue;
    }
    visit(static_cast<char32_t>(c), false);
  }
}

}  // namespace

SmsCount CountSms(std::string_view message) {
  bool gsm = true;
  ForEachCharacter(message, [&gsm](char32_t c, bool bad) {
    if (bad || Septets(c) == 0) gsm = false;
  });
  SmsCount count;
  if (gsm) {
    Packer packer{kGsm7Single, kGsm7Part};
    ForEachCharacter(message, [&packer](char32_t c, bool) { packer.Add(Septets(c)); });
    count.Coding = SmsCoding::Gsm7;
    count.Units = packer.units;
    count.Segments = packer.Segments();
  } else {
    Packer packer{kUcs2Single, kUcs2Part};
    ForEachCharacter(message, [&packer](char32_t c, bool) { packer.Add(c > 0xFFFF ? 2 : 1); });
    count.Coding = SmsCoding::Ucs2;
    count.Units = packer.units;
    count.Segments = packer.Segments();
  }
  return count;
}

}  // namespace tarvexo
