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
  // Nothing in either table lies above the euro sign, and only it above Ω.
  if (c > 0x03A9) return c == 0x20AC ? 2 : 0;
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
    if (bytes[i] < 0x80) {
      visit(static_cast<char32_t>(bytes[i++]), false);
      continue;
    }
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
  // One pass: both codings are packed side by side until a character shows
  // that GSM 7-bit cannot carry the message.
  bool gsm = true;
  Packer septets{kGsm7Single, kGsm7Part};
  Packer units{kUcs2Single, kUcs2Part};
  ForEachCharacter(message, [&](char32_t c, bool bad) {
    if (gsm) {
      const int width = bad ? 0 : Septets(c);
      if (width == 0) gsm = false;
      else septets.Add(static_cast<std::size_t>(width));
    }
    units.Add(c > 0xFFFF ? 2 : 1);
  });
  SmsCount count;
  const Packer& used = gsm ? septets : units;
  count.Coding = gsm ? SmsCoding::Gsm7 : SmsCoding::Ucs2;
  count.Units = used.units;
  count.Segments = used.Segments();
  return count;
}

}  // namespace tarvexo
