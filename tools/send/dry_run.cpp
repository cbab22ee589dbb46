/*
 * Lists what a batch would send without sending anything: a tab-separated line per sendable row on
 * standard output, refusals and duplicate notes on standard error, then a totals line.
 */
#include "tools/send/dry_run.h"

#include "core/send_button.h"
#include "core/send_text.h"
#include "journal/journal.h"
#include "text/ascii.h"
#include "tools/send/send.h"

namespace tarvexo::sms_send {

// Backslash is escaped too, so a message holding a backslash then "n" prints as "\\n", distinct
// from a line break's "\n".
std::string OnOneLine(std::string_view message) {
  std::string line;
  line.reserve(message.size());
  for (const char c : message) {
    switch (c) {
      case '\\': line += "\\\\"; break;
      case '\r': line += "\\r"; break;
      case '\n': line += "\\n"; break;
      case '\t': line += "\\t"; break;
      default: line += c;
    }
  }
  return line;
}

std::string DuplicateNote(std::size_t earlierLine) {
  return "the same number and message as line " + std::to_string(earlierLine) +
         " (--skip-duplicates leaves such rows out)";
}

int DryRun(const BatchFile& file, const std::string& fileName, const std::string& batchId,
           std::ostream& out, std::ostream& err) {
  for (std::size_t i = 0; i < file.RowCount(); ++i) {
    const std::string at = fileName + ":" + std::to_string(file.Line(i)) + ": ";
    if (const std::string_view refusal = file.Refusal(i); !refusal.empty()) {
      err << at << refusal << '\n';
      continue;
    }
    const BatchRow row = file.Row(i);
    if (row.DuplicateOf != 0) err << at << DuplicateNote(row.DuplicateOf) << '\n';
    out << row.Line << '\t' << row.Number << '\t' << row.Segments << '\t'
        << OnOneLine(text::TrimControlsAndSpaces(WithCrLfBreaks(row.Message))) << '\n';
    // Stops listing once either stream fails; the totals line is still attempted.
    if (!out.good() || !err.good()) break;
  }
  const BatchTotals& totals = file.Totals();
  err << "sms-send: " << fileName << ", batch " << journal::ShortBatchId(batchId) << ": "
      << totals.Rows << " rows in the file, " << totals.ToSend << " to send, " << totals.Refused
      << " refused, " << totals.Duplicates << (totals.Duplicates == 1 ? " duplicate, " : " duplicates, ")
      << totals.Segments << " SMS in all; nothing was sent (--dry-run)\n";
  out.flush();
  err.flush();
  if (!out.good() || !err.good()) return kOutputFailed;
  // An output failure outranks refused rows in the exit status.
  return totals.Refused > 0 ? kSomeRefused : kAllDone;
}

}  // namespace tarvexo::sms_send
