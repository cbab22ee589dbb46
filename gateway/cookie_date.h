// Dates of the "expires" cookie attribute, in the forms servers use: RFC 1123
// ("Wed, 09 Jun 2021 10:18:14 GMT"), RFC 850 ("Wednesday, 09-Jun-21 ..."),
// asctime ("Wed Jun  9 10:18:14 2021") and the Netscape mix of them.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace tarvexo {

// The moment the text names (taken as GMT), or nothing when it is not a date.
// Dates beyond what the clock can hold become its last moment.
std::optional<std::chrono::system_clock::time_point> ParseCookieDate(std::string_view text);

}  // namespace tarvexo
