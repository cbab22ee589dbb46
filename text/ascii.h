// ASCII text helpers, byte by byte, for protocol texts, names and options:
// letter case that ignores every byte but A to Z, and trims whose names say
// which bytes they drop. Bytes from 0x80 up are never changed or compared
// as letters (the texts may be UTF-8 or a code page's bytes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvexo::text {

inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string LowerAsciiText(std::string_view text);
std::string UpperAsciiText(std::string_view text);

// Inline: the HTTP client compares every header name with these.
inline bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool ContainsIgnoringAsciiCase(std::string_view haystack, std::string_view needle);

// Drops every byte from 0x00 to 0x20 (control bytes and the space) at both
// ends: what the send command trims from its boxes, and the HTTP client from
// header values.
inline std::string_view TrimControlsAndSpaces(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

// Drops spaces and TABs at both ends: HTTP's optional white space.
std::string_view TrimSpacesAndTabs(std::string_view text);

// Whether the text is empty or holds only spaces, TABs, CRs and LFs.
bool IsAllWhiteSpace(std::string_view text);

}  // namespace tarvexo::text
