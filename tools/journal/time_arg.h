// The TIME of --since and --until: an ISO 8601 date or date-time, local time
// unless it carries "Z" or an offset, for the years 0001 to 9999.
#pragma once

#include <optional>
#include <string_view>

#include "journal/entry.h"

namespace tarvexo::sms_journal {

struct TimeSpan {
  // The first instant the text names, and the first after it: "2024-03-01"
  // spans the whole day, "2024-03-01T10:00" the whole minute. In milliseconds,
  // which reach every year the text can name.
  journal::MilliTime Begin;
  journal::MilliTime End;
};

// Nothing when the text is not such a time, or names a year outside 0001 to
// 9999.
std::optional<TimeSpan> ParseTimeArgument(std::string_view text);

}  // namespace tarvexo::sms_journal
