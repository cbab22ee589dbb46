#include "tools/journal/json_lines.h"

#include <nlohmann/json.hpp>

namespace tarvexo::sms_journal {

namespace {

// Columns that are NULL in the file read as empty; JSON says so plainly.
nlohmann::ordered_json TextOrNull(const std::string& text) {
  return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

nlohmann::ordered_json NumberOrNull(const std::optional<std::int64_t>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

std::string JsonLine(const journal::Entry& entry) {
  // An ordered object keeps the columns in the order of the CSV header.
  nlohmann::ordered_json line;
  line["id"] = entry.Id;
  line["started"] = entry.Started;
  line["finished"] = TextOrNull(entry.Finished);
  line["origin"] = entry.Origin;
  line["gateway_url"] = entry.GatewayUrl;
  line["account"] = entry.Account;
  line["number"] = entry.Number;
  line["message"] = entry.Message;
  line["business_id"] = entry.BusinessId;
  line["status"] = entry.Status;
  line["result"] = TextOrNull(entry.Result);
  line["batch_id"] = TextOrNull(entry.BatchId);
  line["batch_line"] = NumberOrNull(entry.BatchLine);
  line["pid"] = NumberOrNull(entry.ProcessId);
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace tarvexo::sms_journal
