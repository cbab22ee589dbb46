// The TIME of --since and --until: an ISO 8601 date or date-time, local time
// unless it carries "Z" or an offset.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace tarvexo::sms_journal {

struct TimeSpan {
  // The first instant the text names, and the first after it: "2024-03-01"
  // spans the whole day, "2024-03-01T10:00" the whole minute.
  std::chrono::system_clock::time_point Begin;
  std::chrono::system_clock::time_point End;
};

// Nothing when the text is not such a time.
std::optional<TimeSpan> ParseTimeArgument(std::string_view text);

}  // namespace tarvexo::sms_journal
