#include "journal/csv_export.h"

#include <charconv>

namespace tarvexo::journal {

namespace {

// What a spreadsheet takes for the start of a formula.
bool BeginsAFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// Numbers go through the same rule as texts: a hand-edited file may hold a
// negative one.
void AppendNumber(std::string& out, std::int64_t value, CsvStyle style) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  AppendCsvField(out, std::string_view(digits, static_cast<std::size_t>(end - digits)), style);
}

void AppendOptionalNumber(std::string& out, const std::optional<std::int64_t>& value,
                          CsvStyle style) {
  if (value) AppendNumber(out, *value, style);
}

}  // namespace

const std::vector<std::string_view>& CsvColumns() {
  static const std::vector<std::string_view> columns{
      "id",      "started",     "finished", "origin", "gateway_url", "account",    "number",
      "message", "business_id", "status",   "result", "batch_id",    "batch_line", "pid"};
  return columns;
}

std::string CsvField(std::string_view text) {
  std::string field;
  AppendCsvField(field, text, CsvStyle::Exact);
  return field;
}

void AppendCsvField(std::string& out, std::string_view text, CsvStyle style) {
  const bool defuse = style == CsvStyle::SpreadsheetSafe && BeginsAFormula(text);
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    if (defuse) out += '\'';
    out.append(text);
    return;
  }
  out += '"';
  if (defuse) out += '\'';
  for (std::size_t from = 0;;) {
    const std::size_t quote = text.find('"', from);
    out.append(text.substr(from, quote == std::string_view::npos ? quote : quote + 1 - from));
    if (quote == std::string_view::npos) break;
    out += '"';
    from = quote + 1;
  }
  out += '"';
}

std::string CsvHeader() {
  std::string header;
  AppendCsvHeader(header, CsvStyle::Exact);
  return header;
}

std::string CsvRow(const Entry& entry) {
  std::string row;
  AppendCsvRow(row, entry, CsvStyle::Exact);
  return row;
}

void AppendCsvHeader(std::string& out, CsvStyle style) {
  const auto& columns = CsvColumns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) out += ',';
    AppendCsvField(out, columns[i], style);
  }
  out += "\r\n";
}

void AppendCsvRow(std::string& out, const Entry& entry, CsvStyle style) {
  AppendNumber(out, entry.Id, style);
  for (const std::string* text : {&entry.Started, &entry.Finished, &entry.Origin, &entry.GatewayUrl,
                                  &entry.Account, &entry.Number, &entry.Message, &entry.BusinessId,
                                  &entry.Status, &entry.Result, &entry.BatchId}) {
    out += ',';
    AppendCsvField(out, *text, style);
  }
  out += ',';
  AppendOptionalNumber(out, entry.BatchLine, style);
  out += ',';
  AppendOptionalNumber(out, entry.ProcessId, style);
  out += "\r\n";
}

}  // namespace tarvexo::journal
