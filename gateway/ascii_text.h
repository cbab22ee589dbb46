// Byte-wise text helpers for protocol texts: trimming and comparisons that
// ignore the case of ASCII letters only (the wire is 8-bit, not UTF-8).
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvexo {

inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Drops blanks and control bytes (0x00 to 0x20) at both ends.
inline std::string_view TrimBlanks(std::string_view s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 0x20) --end;
  return s.substr(begin, end - begin);
}

inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

inline bool ContainsIgnoreCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (std::size_t at = 0; at + needle.size() <= haystack.size(); ++at)
    if (EqualsIgnoreCase(haystack.substr(at, needle.size()), needle)) return true;
  return false;
}

}  // namespace tarvexo
