// Hexadecimal digits: reading one, and writing bytes as two digits each.
#pragma once

#include <string>
#include <string_view>

namespace tarvexo::text {

inline constexpr char kLowerHexDigits[] = "0123456789abcdef";
// As percent-encoding writes them.
inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// The value of a hex digit in either letter case, or -1.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two lower-case hex digits per byte.
std::string LowerHexOf(std::string_view bytes);

}  // namespace tarvexo::text
