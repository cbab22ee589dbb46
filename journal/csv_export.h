// The journal as CSV (RFC 4180, UTF-8, CR LF line ends, a header row, every
// column). sms-journal and the window's export both write it from here, so
// the two files are the same.
//
// Two styles. Exact, for scripts: every byte of every text as stored.
// Spreadsheet-safe, for people who open the file in a spreadsheet: a UTF-8
// byte-order mark first (without it spreadsheet programs on Windows read
// UTF-8 as the local code page), and a cell that begins with =, +, -, @, TAB
// or CR gets ' before it, so that a message or a gateway's reply such as
// =HYPERLINK(...) stays text instead of becoming a live formula (the OWASP
// rule against CSV injection).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "journal/entry.h"

namespace tarvexo::journal {

enum class CsvStyle { Exact, SpreadsheetSafe };

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The header row's column names, in order.
const std::vector<std::string_view>& CsvColumns();

// One field, quoted when it holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view text);
// The same, in the given style.
void AppendCsvField(std::string& out, std::string_view text, CsvStyle style);

// The header row, or one row, with its CR LF (the byte-order mark is not part
// of the header: it goes once before it).
std::string CsvHeader();
std::string CsvRow(const Entry& entry);
void AppendCsvHeader(std::string& out, CsvStyle style);
void AppendCsvRow(std::string& out, const Entry& entry, CsvStyle style);

}  // namespace tarvexo::journal
