// A local time for tests that hand a clock in: the fields a test names, the
// rest zero, as mktime would take them (months count from 1 here).
#pragma once

#include <ctime>

namespace tarvexo::testing {

inline std::tm LocalTime(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0) {
  std::tm time{};
  time.tm_year = year - 1900;
  time.tm_mon = month - 1;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

// The moment most tests send at: 2024-03-01 13:05:09, batch id 20240301130509.
inline std::tm SampleSendTime() { return LocalTime(2024, 3, 1, 13, 5, 9); }

}  // namespace tarvexo::testing
