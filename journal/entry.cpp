#include "journal/entry.h"

#include <cstdio>

#include "journal/status_text.h"

namespace tarvexo::journal {

namespace {

bool ReadDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

// The stored words are status_text's, the one table of them.
std::string_view StatusWord(Status status) {
  for (const StatusText& text : StatusTexts())
    if (text.Value == status) return text.Word;
  return "unknown";
}

std::optional<Status> ParseStatus(std::string_view word) {
  const StatusText* text = FindStatusText(word);
  if (text) return text->Value;
  return std::nullopt;
}

std::string UtcTimestamp(Clock::time_point when) {
  return UtcTimestamp(std::chrono::floor<std::chrono::milliseconds>(when));
}

std::string UtcTimestamp(MilliTime when) {
  using namespace std::chrono;
  const auto day = floor<days>(when);
  const year_month_day date(day);
  const hh_mm_ss time(when - day);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text;
}

std::optional<Clock::time_point> ParseUtcTimestamp(std::string_view text) {
  const auto when = ParseUtcMilliTime(text);
  // The clock's nanoseconds reach about 292 years either side of 1970.
  constexpr auto kReach = std::chrono::duration_cast<std::chrono::milliseconds>(
      Clock::duration::max() - std::chrono::seconds(1));
  if (!when || when->time_since_epoch() > kReach || when->time_since_epoch() < -kReach)
    return std::nullopt;
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(when->time_since_epoch()));
}

std::optional<MilliTime> ParseUtcMilliTime(std::string_view text) {
  // 0123456789012345678901234
  // YYYY-MM-DDTHH:MM:SS.mmmZ
  if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != '.' || text[23] != 'Z')
    return std::nullopt;
  int year, month, day, hour, minute, second, millis;
  if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, 5, 2, month) ||
      !ReadDigits(text, 8, 2, day) || !ReadDigits(text, 11, 2, hour) ||
      !ReadDigits(text, 14, 2, minute) || !ReadDigits(text, 17, 2, second) ||
      !ReadDigits(text, 20, 3, millis))
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  return MilliTime(std::chrono::sys_days(date).time_since_epoch() + std::chrono::hours(hour) +
                   std::chrono::minutes(minute) + std::chrono::seconds(second) +
                   std::chrono::milliseconds(millis));
}

std::string WithoutUserInfo(std::string_view url) {
  const auto schemeEnd = url.find("://");
  const std::size_t authorityStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
  // The authority ends at the first "/" (a backslash counts as one), exactly
  // where the client ends it, so whatever the client takes for the user part
  // is what goes.
  const auto authorityEnd = url.find_first_of("/\\", authorityStart);
  const std::string_view authority =
      url.substr(authorityStart, authorityEnd == std::string_view::npos
                                     ? std::string_view::npos
                                     : authorityEnd - authorityStart);
  const auto at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string stripped(url.substr(0, authorityStart));
  stripped += url.substr(authorityStart + at + 1);
  return stripped;
}

}  // namespace tarvexo::journal
