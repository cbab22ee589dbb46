#include "core/sms_segments.h"

#include <unicode/utf8.h>

#include <array>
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

// ASCII's septets: 0 where GSM 7-bit has no place for the character.
constexpr std::array<std::uint8_t, 128> kAsciiSeptets = [] {
  std::array<std::uint8_t, 128> table{};
  for (char32_t c = 0x20; c < 0x7F; ++c) table[c] = 1;
  table['\n'] = table['\r'] = 1;
  table['`'] = 0;
  for (const char32_t c : kExtension)
    if (c < 0x80) table[c] = 2;
  return table;
}();

// Septets the character takes in GSM 7-bit, or 0 when it has no place there.
int Septets(char32_t c) {
  if (c < 0x80) return kAsciiSeptets[c];
  // Nothing in either table lies above the euro sign, and only it above Ω.
  if (c > 0x03A9) return c == 0x20AC ? 2 : 0;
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
  // Most messages fit one SMS: one cheap pass counts both codings, and the
  // parts are packed only when the message is longer than one SMS.
  bool gsm = true;
  std::size_t septets = 0, units = 0;
  ForEachCharacter(message, [&](char32_t c, bool bad) {
    if (gsm) {
      const int width = bad ? 0 : Septets(c);
      if (width == 0) gsm = false;
      septets += static_cast<std::size_t>(width);
    }
    units += c > 0xFFFF ? 2 : 1;
  });
  SmsCount count;
  count.Coding = gsm ? SmsCoding::Gsm7 : SmsCoding::Ucs2;
  count.Units = gsm ? septets : units;
  const std::size_t single = gsm ? kGsm7Single : kUcs2Single;
  if (count.Units <= single) {
    count.Segments = count.Units == 0 ? 0 : 1;
    return count;
  }
  // A character never spans two parts.
  Packer packer{single, gsm ? kGsm7Part : kUcs2Part};
  ForEachCharacter(message, [&](char32_t c, bool) {
    packer.Add(gsm ? static_cast<std::size_t>(Septets(c)) : c > 0xFFFF ? 2 : 1);
  });
  count.Segments = packer.Segments();
  return count;
}

}  // namespace tarvexo
