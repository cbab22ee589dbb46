/*
 * Builds a batch's resume plan from its journal entries. Every row starts as Send. Add takes the
 * latest entry of one line and either changes that row's plan or sets the problem that stops the
 * resume. Once a problem is set, later entries are ignored, so Problem names the first conflict
 * met. Entries reach rows through the file line each row starts on, found by a binary search.
 */
#include "core/resume_plan.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/send_button.h"
#include "core/send_text.h"
#include "journal/journal.h"
#include "text/ascii.h"

namespace tarvexo {

namespace {

RowPlan PlanOf(const std::string& status, bool resendUnknown) {
  if (status == journal::StatusWord(journal::Status::Sent)) return RowPlan::SkipSent;
  if (status == journal::StatusWord(journal::Status::Failed) ||
      status == journal::StatusWord(journal::Status::NotSent))
    return RowPlan::Send;
  // "unknown", and any word this program does not know: the gateway may
  // have the message.
  return resendUnknown ? RowPlan::Send : RowPlan::SkipUnknown;
}

}  // namespace

std::optional<std::size_t> RowOnLine(const BatchFile& file, std::int64_t line) {
  // Found by halving: rows are in line order.
  std::size_t low = 0, high = file.RowCount();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (static_cast<std::int64_t>(file.Line(middle)) < line)
      low = middle + 1;
    else
      high = middle;
  }
  if (low < file.RowCount() && static_cast<std::int64_t>(file.Line(low)) == line) return low;
  return std::nullopt;
}

ResumePlanner::ResumePlanner(const BatchFile& file, std::string fileName, std::string batchId,
                             SendingAs sendingAs, bool resendUnknown)
    : file_(file),
      fileName_(std::move(fileName)),
      batchId_(std::move(batchId)),
      sendingAs_(std::move(sendingAs)),
      resendUnknown_(resendUnknown),
      rows_(file.RowCount(), RowPlan::Send) {}

void ResumePlanner::Add(const journal::Entry& latest) {
  // An entry without a batch line cannot be placed on a row and is passed over.
  if (!problem_.empty() || !latest.BatchLine) return;
  const std::int64_t line = *latest.BatchLine;
  const std::string at = fileName_ + ":" + std::to_string(line) + ": ";
  const std::string batch = "batch " + journal::ShortBatchId(batchId_);
  const std::string changed = "the file is not the one " + batch +
                              " was sent from; give another --batch-id to send it as a new batch";
  // A latest entry still marked Posting stops the resume. Its process id is shown, or 0 when the
  // entry has none.
  if (latest.Status == journal::StatusWord(journal::Status::Posting)) {
    problem_ = at + batch + " is being sent right now by process " +
               std::to_string(latest.ProcessId.value_or(0)) + "; resume it once that has ended";
    return;
  }
  if (latest.GatewayUrl != sendingAs_.GatewayUrl || latest.Account != sendingAs_.Account) {
    problem_ = at + batch + " was sent to " + latest.GatewayUrl + " as account \"" +
               latest.Account + "\", and this run would send to " + sendingAs_.GatewayUrl +
               " as account \"" + sendingAs_.Account +
               "\": a resume goes where the batch went, or the rows sent there would be "
               "skipped and never reach this gateway. Give the same --url and --user, or "
               "another --batch-id to send the file as a new batch";
    return;
  }
  const RowPlan plan = PlanOf(latest.Status, resendUnknown_);
  // A row that failed or did not go out is safe to send as it stands now.
  const bool safeToChange = latest.Status == journal::StatusWord(journal::Status::Failed) ||
                            latest.Status == journal::StatusWord(journal::Status::NotSent);
  // A failed or unsent entry whose line now starts no row is dropped. For a sent or unknown entry,
  // the missing row means the file changed.
  const std::optional<std::size_t> row = RowOnLine(file_, line);
  if (!row) {
    if (safeToChange) return;
    problem_ = at + "no row of the file starts on this line, but the batch sent one from here: " +
               changed;
    return;
  }
  // The journal keeps the texts as they went out: trimmed, breaks as CR LF.
  const BatchRow fileRow = file_.Row(*row);
  // The file's row is compared in the form a send gives it: CR LF breaks, then trimmed. A row
  // written with LF breaks therefore still matches its entry.
  if (!safeToChange &&
      (latest.Number != text::TrimControlsAndSpaces(fileRow.Number) ||
       latest.Message != text::TrimControlsAndSpaces(WithCrLfBreaks(fileRow.Message)))) {
    problem_ = at + "the batch sent another number or message from this line: " + changed;
    return;
  }
  // A later Add for the same line overwrites this plan.
  rows_[*row] = plan;
}

}  // namespace tarvexo
