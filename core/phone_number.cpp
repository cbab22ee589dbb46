/*
 * Turns a spreadsheet cell's number into ASCII digits with an optional leading "+", or into a text
 * saying why it cannot be sent. A number of only 3 to 20 ASCII digits returns at once. Scientific
 * notation is refused before any cleaning. Anything else is read one UTF-8 code point at a time:
 * narrowed from full-width, stripped of separators, and its digits counted.
 */
#include "core/phone_number.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace tarvexo {

namespace {

// U+FF01..U+FF5E are the full-width forms of "!".."~"; U+3000 is a blank.
char32_t Narrow(char32_t c) { return c >= 0xFF01 && c <= 0xFF5E ? c - 0xFF01 + 0x21 : c; }

bool Removed(char32_t c) {
  return c == '-' || c == '.' || c == '(' || c == ')' || u_isUWhiteSpace(static_cast<UChar32>(c));
}

// "1.38001E+10": what a spreadsheet shows, and saves, for a long number in a
// cell formatted as a number. Its last digits are lost, so it cannot be mended.
bool IsScientific(std::string_view number) {
  std::size_t at = 0;
  const auto skip = [&](auto accept) {
    const std::size_t from = at;
    while (at < number.size() && accept(number[at])) ++at;
    return at - from;
  };
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // `one` moves past `wanted` only when it is there, since ++at runs only after the match.
  // "1.38001E+10" passes "1", ".38001", "E", "+" and "10" and ends at its last byte.
  const auto one = [&](char wanted) { return at < number.size() && number[at] == wanted && ++at; };
  skip([](char c) { return c == ' '; });
  if (skip(digit) == 0) return false;
  if (one('.') && skip(digit) == 0) return false;
  if (!one('E') && !one('e')) return false;
  one('+');
  if (skip(digit) == 0) return false;
  skip([](char c) { return c == ' '; });
  return at == number.size();
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

CleanedNumber CleanNumber(std::string_view number) {
  CleanedNumber cleaned;
  // Most numbers are digits only, as the gateway wants them.
  if (number.size() >= kMinNumberDigits && number.size() <= kMaxNumberDigits &&
      number.find_first_not_of("0123456789") == std::string_view::npos) {
    cleaned.Number = std::string(number);
    return cleaned;
  }
  if (IsScientific(number)) {
    cleaned.Problem = "the number " + Quoted(number) +
                      " is in scientific notation, as a spreadsheet shows a long number, and "
                      "its last digits are lost: format the column as text and save the file "
                      "again";
    return cleaned;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(number.data());
  const auto length = static_cast<std::int64_t>(number.size());
  std::size_t digits = 0;
  for (std::int64_t i = 0; i < length;) {
    const std::int64_t start = i;
    UChar32 read = 0;
    // U8_NEXT moves i past one code point, or past a malformed sequence, which reads back negative
    // and becomes U+FFFD. That is neither a digit nor a separator, so the problem quotes the raw
    // bytes.
    U8_NEXT(bytes, i, length, read);
    const char32_t c = read < 0 ? 0xFFFD : Narrow(static_cast<char32_t>(read));
    if (Removed(c)) continue;
    if (c >= '0' && c <= '9') {
      cleaned.Number += static_cast<char>(c);
      ++digits;
      continue;
    }
    // A "+" is kept only before any digit or other "+". In "+86 138" it stays, while "86+138" or
    // "++86" stop at the later sign with a problem.
    if (c == '+' && cleaned.Number.empty()) {
      cleaned.Number += '+';
      continue;
    }
    cleaned.Problem = "the number " + Quoted(number) + " holds " +
                      Quoted(number.substr(static_cast<std::size_t>(start),
                                           static_cast<std::size_t>(i - start)));
    return cleaned;
  }
  // A number of blanks and separators only cleans to empty with no problem. A lone "+" is kept and
  // then reported as having 0 digits. "+86 138-0013-8000" cleans to "+8613800138000": 13 digits,
  // within range.
  if (cleaned.Number.empty()) return cleaned;
  if (digits < kMinNumberDigits || digits > kMaxNumberDigits)
    cleaned.Problem = "the number " + Quoted(number) + " has " + std::to_string(digits) +
                      (digits == 1 ? " digit" : " digits") + "; a number has " +
                      std::to_string(kMinNumberDigits) + " to " +
                      std::to_string(kMaxNumberDigits);
  return cleaned;
}

}  // namespace tarvexo
