/*
 * Builds the send-or-skip plan of every row of a batch file from the journal's latest entry of
 * each line. Every row starts as Send; each journaled line is matched to the file row that starts
 * on it, its texts are compared, and its status word picks the plan. The first line that is still
 * posting, has no row, or holds other texts sets Problem and returns at once, leaving later rows
 * as Send.
 */
#include "tools/send/resume_plan.h"

#include <unordered_map>

#include "app/send_text.h"
#include "tools/send/press.h"

namespace tarvexo::sms_send {

namespace {

// Only an answered send is skipped for good; failed and not-sent rows are sent again.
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

ResumePlan PlanResume(const BatchFile& file, const std::string& fileName,
                      const std::string& batchId,
                      const std::map<std::int64_t, journal::Entry>& latest, bool resendUnknown) {
  ResumePlan plan;
  // An empty journal returns here with every row still set to Send.
  plan.Rows.assign(file.RowCount(), RowPlan::Send);
  if (latest.empty()) return plan;

  // Maps the line each row starts on to its index, so each entry finds its row without a scan;
  // emplace keeps the first row of a repeated line.
  std::unordered_map<std::int64_t, std::size_t> rowOfLine;
  rowOfLine.reserve(file.RowCount());
  for (std::size_t i = 0; i < file.RowCount(); ++i)
    rowOfLine.emplace(static_cast<std::int64_t>(file.Row(i).Line), i);

  const std::string where = fileName + ":";
  const std::string changed = "the file is not the one batch " + batchId +
                              " was sent from; give another --batch-id to send it as a new batch";
  // The map is ordered by line, so the problem reported is always that of the lowest offending
  // line.
  for (const auto& [line, entry] : latest) {
    const std::string at = where + std::to_string(line) + ": ";
    // An entry without a process id shows process 0.
    if (entry.Status == journal::StatusWord(journal::Status::Posting)) {
      plan.Problem = at + "batch " + batchId + " is being sent right now by process " +
                     std::to_string(entry.ProcessId.value_or(0)) +
                     "; resume it once that has ended";
      return plan;
    }
    const auto row = rowOfLine.find(line);
    if (row == rowOfLine.end()) {
      plan.Problem = at + "no row of the file starts on this line, but the batch sent one from "
                     "here: " + changed;
      return plan;
    }
    // The journal keeps the texts as they went out: trimmed, breaks as CR LF.
    const BatchRow fileRow = file.Row(row->second);
    // Both sides are compared in their sent form, so a row whose only change is LF instead of CR
    // LF still matches.
    if (entry.Number != TrimText(fileRow.Number) ||
        entry.Message != TrimText(WithCrLfBreaks(fileRow.Message))) {
      plan.Problem = at + "the batch sent another number or message from this line: " + changed;
      return plan;
    }
    plan.Rows[row->second] = PlanOf(entry.Status, resendUnknown);
  }
  return plan;
}

}  // namespace tarvexo::sms_send
