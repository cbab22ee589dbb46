/*
 * Turns a date or date-time argument into the half-open span of instants it names. Reader is a
 * cursor that takes single characters or exact runs of digits, moving only on success.
 * ParseTimeArgument reads the date, then an optional time down to minutes, seconds or
 * milliseconds, then an optional zone, and refuses any text left over. The finest field given sets
 * the span's length. With a zone, the span comes from plain UTC arithmetic; without one, mktime
 * turns local fields into instants.
 */
#include "tools/journal/time_arg.h"

#include <ctime>

namespace tarvexo::sms_journal {

namespace {

using namespace std::chrono;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return at_ == text_.size(); }
  bool Take(char c) {
    if (at_ < text_.size() && text_[at_] == c) return ++at_, true;
    return false;
  }
  std::optional<char> Peek() const {
    return at_ < text_.size() ? std::optional<char>(text_[at_]) : std::nullopt;
  }
  // Exactly count digits.
  std::optional<int> Digits(int count) {
    // A short or non-digit run leaves at_ where it was; at most four digits are read, so value
    // cannot overflow.
    if (at_ + count > text_.size()) return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
      const char c = text_[at_ + i];
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    at_ += count;
    return value;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<TimeSpan> ParseTimeArgument(std::string_view text) {
  Reader in(text);
  const auto year = in.Digits(4);
  if (!year || !in.Take('-')) return std::nullopt;
  const auto month = in.Digits(2);
  if (!month || !in.Take('-')) return std::nullopt;
  const auto day = in.Digits(2);
  if (!day) return std::nullopt;
  const year_month_day date{std::chrono::year(*year), std::chrono::month(*month),
                            std::chrono::day(*day)};
  // Year 0000 would be 1 BC; ISO 8601 leaves it to agreement, and nobody sent then.
  if (!date.ok() || *year < 1) return std::nullopt;

  int hour = 0, minute = 0, second = 0, millis = 0;
  milliseconds unit = days(1);
  // Take('T') short-circuits, so either "T" or a space separates date and time, never both.
  const bool hasTime = in.Take('T') || in.Take(' ');
  if (hasTime) {
    const auto h = in.Digits(2);
    if (!h || !in.Take(':')) return std::nullopt;
    const auto m = in.Digits(2);
    if (!m || *h > 23 || *m > 59) return std::nullopt;
    hour = *h;
    minute = *m;
    unit = minutes(1);
    if (in.Take(':')) {
      const auto s = in.Digits(2);
      if (!s || *s > 59) return std::nullopt;
      second = *s;
      unit = seconds(1);
      // Both "." and "," start the fraction, which must be exactly three digits.
      if (in.Take('.') || in.Take(',')) {
        const auto ms = in.Digits(3);
        if (!ms) return std::nullopt;
        millis = *ms;
        unit = milliseconds(1);
      }
    }
  }

  // The zone: "Z", "+HH", "+HHMM" or "+HH:MM" (or "-"); a date alone has none.
  std::optional<minutes> offset;
  if (hasTime && in.Take('Z')) {
    offset = minutes(0);
  } else if (hasTime && (in.Peek() == '+' || in.Peek() == '-')) {
    // When the sign is not "-", this consumes the "+" that Peek saw.
    const int sign = in.Take('-') ? -1 : (in.Take('+'), 1);
    const auto h = in.Digits(2);
    if (!h || *h > 23) return std::nullopt;
    int m = 0;
    if (!in.AtEnd()) {
      // The colon is optional, so "+0530" and "+05:30" read alike; "+05" alone ends at the hour.
      in.Take(':');
      const auto mm = in.Digits(2);
      if (!mm || *mm > 59) return std::nullopt;
      m = *mm;
    }
    offset = sign * (hours(*h) + minutes(m));
  }
  if (!in.AtEnd()) return std::nullopt;

  const auto inDay = hours(hour) + minutes(minute) + seconds(second) + milliseconds(millis);
  if (offset) {
    // Example: "2024-03-01T10:00+02:00" begins at 08:00 UTC and spans one minute.
    const journal::MilliTime begin(sys_days(date).time_since_epoch() + inDay - *offset);
    return TimeSpan{begin, begin + unit};
  }
  // Local time: mktime knows the zone's rules, so a day with a clock change
  // spans 23 or 25 hours. Its -1 is also a time (the last second of 1969), so
  // failure is told by the fields it leaves alone.
  const auto local = [](const year_month_day& on, int h, int m, int s)
      -> std::optional<journal::MilliTime> {
    std::tm fields{};
    fields.tm_year = static_cast<int>(on.year()) - 1900;
    fields.tm_mon = static_cast<int>(static_cast<unsigned>(on.month())) - 1;
    fields.tm_mday = static_cast<int>(static_cast<unsigned>(on.day()));
    fields.tm_hour = h;
    fields.tm_min = m;
    fields.tm_sec = s;
    // -1 lets mktime decide whether daylight saving applies on that date.
    fields.tm_isdst = -1;
    fields.tm_wday = -1;
    const std::time_t when = std::mktime(&fields);
    if (when == static_cast<std::time_t>(-1) && fields.tm_wday == -1) return std::nullopt;
    return journal::MilliTime(seconds(when));
  };
  const auto start = local(date, hour, minute, second);
  if (!start) return std::nullopt;
  // mktime works in whole seconds, so the milliseconds are added afterwards.
  const auto begin = *start + milliseconds(millis);
  if (hasTime) return TimeSpan{begin, begin + unit};
  // Adding a day through sys_days carries month and year over, so 2024-12-31 ends at local
  // midnight of 2025-01-01.
  const auto nextDay = local(year_month_day(sys_days(date) + days(1)), 0, 0, 0);
  if (!nextDay) return std::nullopt;
  return TimeSpan{begin, *nextDay};
}

}  // namespace tarvexo::sms_journal
