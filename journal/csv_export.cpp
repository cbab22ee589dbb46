#include "journal/csv_export.h"

namespace tarvexo::journal {

namespace {

std::string OptionalNumber(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : std::string();
}

std::string JoinRow(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ',';
    row += CsvField(fields[i]);
  }
  row += "\r\n";
  return row;
}

}  // namespace

const std::vector<std::string_view>& CsvColumns() {
  static const std::vector<std::string_view> columns{
      "id",     "started",     "finished", "origin", "gateway_url", "account",    "number",
      "message", "business_id", "status",  "result", "batch_id",    "batch_line", "pid"};
  return columns;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string CsvHeader() {
  const auto& columns = CsvColumns();
  return JoinRow(std::vector<std::string>(columns.begin(), columns.end()));
}

std::string CsvRow(const Entry& entry) {
  return JoinRow({std::to_string(entry.Id), entry.Started, entry.Finished, entry.Origin,
                  entry.GatewayUrl, entry.Account, entry.Number, entry.Message, entry.BusinessId,
                  entry.Status, entry.Result, entry.BatchId, OptionalNumber(entry.BatchLine),
                  OptionalNumber(entry.ProcessId)});
}

}  // namespace tarvexo::journal
