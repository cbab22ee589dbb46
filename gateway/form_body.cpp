/*
 * Builds a form body by escaping the value part of each "key=value" line with EncodeFormValue and
 * joining all lines with "&".
 */
#include "form_body.h"

#include "text/hex.h"

namespace tarvexo {

namespace {

bool KeptAsIs(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= 'a' && byte <= 'z');
}

}  // namespace

std::string EncodeFormValue(std::string_view value) {
  std::string out;
  // Three bytes per input byte is the worst case, when every byte is escaped.
  out.reserve(value.size() * 3);
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (KeptAsIs(byte)) {
      out += c;
    } else if (byte == ' ') {
      out += '+';
    } else {
      out += '%';
      // "a b/" becomes "a+b%2F".
      out += text::kUpperHexDigits[byte >> 4];
      out += text::kUpperHexDigits[byte & 0x0F];
    }
  }
  return out;
}

std::string BuildFormBody(std::vector<std::string>& lines) {
  std::string body;
  for (auto& line : lines) {
    const auto equals = line.find('=');
    if (equals != std::string::npos && equals + 1 < line.size())
      line = line.substr(0, equals + 1) + EncodeFormValue(std::string_view(line).substr(equals + 1));
    body += line;
    body += '&';
  }
  return body;
}

}  // namespace tarvexo
