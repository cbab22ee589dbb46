#include "cookie_date.h"

#include <string>
#include <vector>

#include "text/ascii.h"

namespace tarvexo {

namespace {

// Every byte that is not a digit, a letter or ":" separates the parts; this
// reads all the usual forms with one tokenizer.
bool IsDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) ||
         (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads minDigits to maxDigits digits at the front of token (stopping at the
// first non-digit); the rest of the token may be anything but a digit.
bool LeadingNumber(std::string_view& token, int minDigits, int maxDigits, int& value) {
  int n = 0;
  value = 0;
  while (n < static_cast<int>(token.size()) && IsDigit(token[n])) {
    if (n == maxDigits) return false;
    value = value * 10 + (token[n] - '0');
    ++n;
  }
  if (n < minDigits) return false;
  token.remove_prefix(n);
  return true;
}

bool ParseTime(std::string_view token, int& h, int& m, int& s) {
  if (!LeadingNumber(token, 1, 2, h) || token.empty() || token[0] != ':') return false;
  token.remove_prefix(1);
  if (!LeadingNumber(token, 1, 2, m) || token.empty() || token[0] != ':') return false;
  token.remove_prefix(1);
  return LeadingNumber(token, 1, 2, s);
}

int MonthOf(std::string_view token) {
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  if (token.size() < 3) return 0;
  for (int i = 0; i < 12; ++i)
    if (text::EqualsIgnoringAsciiCase(token.substr(0, 3), kMonths[i])) return i + 1;
  return 0;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> ParseCookieDate(std::string_view text) {
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < text.size();) {
    while (i < text.size() && IsDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !IsDelimiter(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }

  int hour = -1, minute = -1, second = -1, day = -1, month = 0, year = -1;
  for (std::string_view token : tokens) {
    int h = 0, m = 0, s = 0, value = 0;
    if (hour < 0 && ParseTime(token, h, m, s)) {
      hour = h;
      minute = m;
      second = s;
      continue;
    }
    std::string_view rest = token;
    if (day < 0 && LeadingNumber(rest, 1, 2, value)) {
      day = value;
      continue;
    }
    if (month == 0 && MonthOf(token) != 0) {
      month = MonthOf(token);
      continue;
    }
    rest = token;
    if (year < 0 && LeadingNumber(rest, 2, 4, value)) year = value;
  }
  if (hour < 0 || day < 0 || month == 0 || year < 0) return std::nullopt;
  if (year >= 70 && year <= 99) year += 1900;
  if (year >= 0 && year <= 69) year += 2000;
  if (year < 1601 || hour > 23 || minute > 59 || second > 59) return std::nullopt;

  using namespace std::chrono;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                            std::chrono::day{unsigned(day)}};
  if (!date.ok()) return std::nullopt;
  const sys_seconds moment = sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
  // The clock counts in units too fine to reach year 9999, which servers
  // like to write for "never".
  const auto last = time_point_cast<seconds>(system_clock::time_point::max());
  const auto first = time_point_cast<seconds>(system_clock::time_point::min());
  if (moment >= last) return system_clock::time_point::max();
  if (moment <= first) return system_clock::time_point::min();
  return time_point_cast<system_clock::duration>(moment);
}

}  // namespace tarvexo
