/*
 * Turns the journal's batch summaries into a terminal table, CSV or JSON Lines, and resolves a
 * batch id given whole or by its beginning. The table and CSV take their count columns from
 * kCounts, which pairs each header with a pointer to a BatchSummary member, so both list the
 * counts in one order; JSON names the same fields itself. FormatBatches picks a formatter by the
 * format word and falls back to the table for any other word.
 */
#include "tools/journal/batches.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>

#include "journal/csv_export.h"
#include "tools/journal/table.h"

namespace tarvexo::sms_journal {

namespace {

constexpr int kIdWidth = 16;    // "3219ff29…b899f5" and ids as short as that whole
constexpr int kTimeWidth = 16;  // "YYYY-MM-DD HH:MM"
constexpr int kMinFileWidth = 12;
constexpr int kGap = 2;

// One count column: its header, whose length is also the column's width (for example 8 for
// "NOT-SENT"), and the member it reads from each summary.
struct Count {
  const char* header;
  std::int64_t journal::BatchSummary::*count;
};
constexpr Count kCounts[] = {
    {"SENT", &journal::BatchSummary::Sent},
    {"FAILED", &journal::BatchSummary::Failed},
    {"NOT-SENT", &journal::BatchSummary::NotSent},
    {"UNKNOWN", &journal::BatchSummary::Unknown},
    {"POSTING", &journal::BatchSummary::Posting},
};

// Keeps only the first 16 characters of the local time text, "YYYY-MM-DD HH:MM", so seconds and
// anything after them are dropped; a shorter text is kept whole.
std::string Minutes(const std::string& utcStamp) {
  return LocalTimeText(utcStamp).substr(0, kTimeWidth);
}

// Pads by DisplayWidth, not by byte count; a cell already as wide as width or wider is left as it
// is.
std::string PadRight(std::string cell, int width) {
  const int shown = DisplayWidth(cell);
  if (shown < width) cell.append(width - shown, ' ');
  return cell;
}

// Right-aligns by DisplayWidth; std::max keeps the pad at zero for a cell wider than width, so the
// cell is never cut.
std::string PadLeft(const std::string& cell, int width) {
  return std::string(std::max(0, width - DisplayWidth(cell)), ' ') + cell;
}

}  // namespace

std::string FormatBatchTable(const std::vector<journal::BatchSummary>& batches, int width) {
  // Everything but the file column: 16+2+16+2+16 = 52, then gap plus header for each count
  // (6+8+10+9+9 = 42), 94 in all. At width 120 the file gets 120-94-2 = 24 columns; below 108 it
  // still gets 12.
  int fixed = kIdWidth + kGap + kTimeWidth + kGap + kTimeWidth;
  for (const Count& count : kCounts) fixed += kGap + static_cast<int>(std::string(count.header).size());
  const int fileWidth = width == kUncut ? INT_MAX : std::max(kMinFileWidth, width - fixed - kGap);
  const std::string gap(kGap, ' ');

  // Fits and pads the id and time columns, right-aligns each count to its header's width without
  // cutting it, and then strips trailing spaces so short rows carry no padding.
  const auto line = [&](const std::string& id, const std::string& first, const std::string& last,
                        const std::vector<std::string>& counts, const std::string& file) {
    std::string text = PadRight(FitCell(id, kIdWidth), kIdWidth) + gap +
                       PadRight(FitCell(first, kTimeWidth), kTimeWidth) + gap +
                       PadRight(FitCell(last, kTimeWidth), kTimeWidth);
    for (std::size_t i = 0; i < counts.size(); ++i)
      text += gap + PadLeft(counts[i], static_cast<int>(std::string(kCounts[i].header).size()));
    text += gap + FitCell(file, fileWidth);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + "\n";
  };
  std::vector<std::string> headers;
  for (const Count& count : kCounts) headers.push_back(count.header);
  // The header row goes through the same lambda as the data rows, so its columns line up with
  // theirs.
  std::string table = line("BATCH", "FIRST SEND", "LAST SEND", headers, "FILE");
  for (const journal::BatchSummary& batch : batches) {
    std::vector<std::string> counts;
    for (const Count& count : kCounts) counts.push_back(std::to_string(batch.*count.count));
    std::string file = batch.FileName;
    // A batch still being sent gets "(being sent by process N)" after its file name, or in its
    // place when there is none.
    if (batch.SendingProcess)
      file += (file.empty() ? "" : " ") + std::string("(being sent by process ") +
              std::to_string(*batch.SendingProcess) + ")";
    table += line(journal::ShortBatchId(batch.BatchId), Minutes(batch.FirstStarted),
                  Minutes(batch.LastStarted), counts, file);
  }
  return table;
}

// CsvField is applied only to the id and the file name; the timestamps and numbers go in as they
// are. sending_pid is left empty when no process is sending.
std::string FormatBatchCsv(const std::vector<journal::BatchSummary>& batches) {
  std::string csv =
      "batch_id,file_name,first_started,last_started,lines,sent,failed,not_sent,unknown,"
      "posting,sending_pid\r\n";
  for (const journal::BatchSummary& batch : batches) {
    csv += journal::CsvField(batch.BatchId) + "," + journal::CsvField(batch.FileName) + "," +
           batch.FirstStarted + "," + batch.LastStarted + "," + std::to_string(batch.Lines);
    for (const Count& count : kCounts) csv += "," + std::to_string(batch.*count.count);
    csv += "," + (batch.SendingProcess ? std::to_string(*batch.SendingProcess) : "") + "\r\n";
  }
  return csv;
}

// An empty file name or no sending process becomes null; the replace handler swaps invalid UTF-8
// bytes instead of letting dump throw.
std::string FormatBatchJson(const std::vector<journal::BatchSummary>& batches) {
  std::string lines;
  for (const journal::BatchSummary& batch : batches) {
    nlohmann::ordered_json line;
    line["batch_id"] = batch.BatchId;
    line["file_name"] = batch.FileName.empty() ? nlohmann::ordered_json(nullptr)
                                               : nlohmann::ordered_json(batch.FileName);
    line["first_started"] = batch.FirstStarted;
    line["last_started"] = batch.LastStarted;
    line["lines"] = batch.Lines;
    line["sent"] = batch.Sent;
    line["failed"] = batch.Failed;
    line["not_sent"] = batch.NotSent;
    line["unknown"] = batch.Unknown;
    line["posting"] = batch.Posting;
    line["sending_pid"] = batch.SendingProcess ? nlohmann::ordered_json(*batch.SendingProcess)
                                               : nlohmann::ordered_json(nullptr);
    lines += line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  }
  return lines;
}

std::string FormatBatches(const std::vector<journal::BatchSummary>& batches,
                          const std::string& format, int width) {
  if (format == "csv") return FormatBatchCsv(batches);
  if (format == "json") return FormatBatchJson(batches);
  return FormatBatchTable(batches, width);
}

// Asks for one id more than it would show, so that more than five matches can end in " ...". With
// no match, Id stays as given and the listing comes out empty.
NamedBatch NameBatch(journal::Journal& journal, const std::string& given) {
  constexpr std::size_t kShown = 5;
  const std::vector<std::string> ids = journal.BatchIdsNamed(given, kShown + 1);
  NamedBatch named;
  named.Id = given;
  if (ids.size() == 1) {
    named.Id = ids.front();
  } else if (ids.empty()) {
    named.Note = "no batch id is or begins with " + given + "; --batches lists them";
  } else {
    named.Problem = "--batch-id " + given + " names more than one batch:";
    for (std::size_t i = 0; i < ids.size() && i < kShown; ++i) named.Problem += " " + ids[i];
    if (ids.size() > kShown) named.Problem += " ...";
    named.Problem += "; give more of the id";
  }
  return named;
}

}  // namespace tarvexo::sms_journal
