/*
 * Claims the batch in the send journal and plans which rows a run sends. Claim opens the run's own
 * journal connection and passes its notices on; Check then resolves a resume's id beginning, takes
 * the claim before reading the journal, and refuses a held batch without Resume or an unheld one
 * with Resume. For a resumed batch, ResumePlanner turns the latest entry of each line into the
 * per-row plan; otherwise every row stays Send. Every refusal comes back as text and leaves the
 * plan untouched.
 */
#include "core/batch_start.h"

#include "core/code_page.h"
#include "core/journal_recorder.h"
#include "text/ascii.h"

namespace tarvexo {

namespace {

// Where and as whom the rows go, as the journal records them.
SendingAs SendingAsOf(const AppSettings& settings) {
  const CodePage codePage(settings.CodePage);
  SendingAs as;
  // The URL goes through the code page both ways, so the journal records it as the configured code
  // page renders it, then without user info.
  as.GatewayUrl = journal::WithoutUserInfo(codePage.ToUtf8(codePage.FromUtf8(settings.GatewayUrl)));
  as.Account = text::TrimControlsAndSpaces(settings.PresetAccountName);
  return as;
}

std::string Joined(const std::vector<std::string>& ids) {
  std::string joined;
  // Ids "a" and "b" join as "a, b".
  for (const std::string& id : ids) joined += (joined.empty() ? "" : ", ") + id;
  return joined;
}

}  // namespace

BatchStart::BatchStart(const BatchRunOptions& options, const BatchFile& file,
                       const AppSettings& settings)
    : options_(options),
      file_(file),
      settings_(settings),
      batchId_(options.BatchId.empty() ? file.Sha256() : options.BatchId),
      plan_(file.RowCount(), RowPlan::Send) {}

std::string BatchStart::Claim(const std::function<void(const std::string&)>& notice) {
  // Without a journal there is no claim and the plan stays all Send.
  if (settings_.JournalFile.empty()) {
    if (options_.Resume)
      return "--resume needs the send journal, and the JournalFile setting is empty";
    return {};
  }
  try {
    journal_.emplace(settings_.JournalFile);
    for (const std::string& text : journal_->Notices()) notice(text);
    return Check();
  } catch (const journal::BatchClaimed& holder) {
    return "batch " + journal::ShortBatchId(batchId_) + " (" + options_.FileName +
           ") is being sent right now by process " + std::to_string(holder.ProcessId) +
           ", which claimed it at " + holder.Since +
           "; nothing was sent. Resume it once that run has ended";
  } catch (const journal::JournalError& error) {
    return JournalRecorder::CannotRecordText(settings_.JournalFile, error.Reason);
  }
}

std::string BatchStart::Check() {
  if (options_.Resume && !options_.BatchId.empty()) {
    // Asks for at most 5 matches; exactly 5 gets ", ..." because more may exist. With no match,
    // batchId_ stays the given text and NoSuchBatch names it.
    const std::vector<std::string> ids = journal_->BatchIdsNamed(options_.BatchId, 5);
    if (ids.size() > 1)
      return "--batch-id " + options_.BatchId + " names more than one batch (" + Joined(ids) +
             (ids.size() == 5 ? ", ..." : "") + "); give more of the id. Nothing was sent";
    if (ids.size() == 1) batchId_ = ids.front();
  }
  // Claimed before HasBatch or any entry is read.
  claim_.emplace(*journal_, batchId_, options_.FileName);
  const bool held = journal_->HasBatch(batchId_);
  if (held && !options_.Resume)
    return "the send journal already holds batch " + journal::ShortBatchId(batchId_) + " (" +
           options_.FileName +
           "): use --resume to send the rows it has not sent, or another --batch-id to send the "
           "file as a new batch";
  if (!held && options_.Resume) return NoSuchBatch();
  if (!held) return {};
  ResumePlanner planner(file_, options_.FileName, batchId_, SendingAsOf(settings_),
                        options_.ResendUnknown);
  journal_->ForEachLatestByLine(batchId_,
                                [&planner](const journal::Entry& entry) { planner.Add(entry); });
  if (!planner.Problem().empty()) return planner.Problem() + ". Nothing was sent";
  plan_ = planner.Rows();
  return {};
}

std::string BatchStart::NoSuchBatch() const {
  const std::string named =
      options_.BatchId.empty()
          ? "batch " + journal::ShortBatchId(batchId_) + ", the SHA-256 of " + options_.FileName
          : "batch named " + options_.BatchId;
  return "the send journal " + settings_.JournalFile + " holds no " + named +
         ", so there is nothing to resume; nothing was sent. A file changed in any byte since "
         "its batch ran (a typo fixed, a line added, a spreadsheet's new save) has another "
         "default id: \"sms-journal --batches\" lists the batches the journal holds; resume "
         "the one you mean with --batch-id ID (a unique beginning of the id is enough)";
}

}  // namespace tarvexo
