// The journal as CSV (RFC 4180, UTF-8, CR LF line ends, a header row, every
// column). sms-journal and the window's export both write it from here, so
// the two files are the same.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "journal/entry.h"

namespace tarvexo::journal {

// The header row's column names, in order.
const std::vector<std::string_view>& CsvColumns();

// One field, quoted when it holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view text);

// The header row, or one row, with its CR LF.
std::string CsvHeader();
std::string CsvRow(const Entry& entry);

}  // namespace tarvexo::journal
