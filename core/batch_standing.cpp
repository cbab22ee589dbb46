/*
 * Reads, without claiming anything, how the journal's latest entry on each line stands for the
 * file's default batch, whose id is always the file's SHA-256. Rows on lines without a row and
 * refused rows are left out, the other rows are counted by status, and those with no entry at all
 * count as NeverTried.
 */
#include "core/batch_standing.h"

#include <filesystem>
#include <system_error>

#include "core/resume_plan.h"
#include "journal/journal.h"

namespace tarvexo {

std::string ReadBatchStanding(const std::string& journalFile, const BatchFile& file,
                              BatchStanding& standing) {
  // Reset first, so nothing from an earlier standing survives an early return.
  standing = BatchStanding();
  standing.BatchId = file.Sha256();
  std::error_code error;
  // An empty path or a missing file returns "" with Held false; an error from exists also counts
  // as missing.
  if (journalFile.empty() || !std::filesystem::exists(journalFile, error)) return {};
  try {
    journal::Journal journal(journalFile, journal::Journal::Mode::Read);
    if (!journal.HasBatch(standing.BatchId)) return {};
    standing.Held = true;
    // Whether each row to send has been met among the journal's lines.
    std::vector<bool> met(file.RowCount(), false);
    journal.ForEachLatestByLine(standing.BatchId, [&](const journal::Entry& entry) {
      if (!entry.BatchLine) return;
      const std::optional<std::size_t> row = RowOnLine(file, *entry.BatchLine);
      if (!row || !file.Refusal(*row).empty()) return;
      met[*row] = true;
      const std::optional<journal::Status> status = journal::ParseStatus(entry.Status);
      // A status that does not parse counts as Unknown.
      switch (status.value_or(journal::Status::Unknown)) {
        case journal::Status::Sent:
          ++standing.Sent;
          break;
        case journal::Status::Failed:
          ++standing.Failed;
          break;
        case journal::Status::NotSent:
          ++standing.NotSent;
          break;
        case journal::Status::Posting:
          ++standing.Posting;
          // With several posting rows, the last one met sets the process.
          standing.SendingProcess = entry.ProcessId;
          break;
        case journal::Status::Unknown:
          ++standing.Unknown;
          standing.UnknownRows.push_back(*row);
          break;
      }
    });
    for (std::size_t row = 0; row < file.RowCount(); ++row)
      if (!met[row] && file.Refusal(row).empty()) ++standing.NeverTried;
    return {};
  } catch (const journal::JournalError& e) {
    return "the send journal " + journalFile + " could not be read: " + e.Reason;
  }
}

}  // namespace tarvexo
