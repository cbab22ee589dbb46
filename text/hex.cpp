/*
 * Writes each byte as two lower-case hex digits, high half first: 0xA7 becomes "a7".
 */
#include "text/hex.h"

namespace tarvexo::text {

std::string LowerHexOf(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kLowerHexDigits[byte >> 4];
    out += kLowerHexDigits[byte & 0x0F];
  }
  return out;
}

}  // namespace tarvexo::text
