/*
 * Writes one send at a time to the send journal: Posting opens the journal if needed and begins an
 * entry, keeping its id, and Finished writes the end status for that id. SetBatchLine sets the
 * batch id and line that go on each entry begun after it. A failed open or begin drops the
 * connection, so the next Posting opens it again.
 */
#include "core/journal_recorder.h"

#include <utility>

namespace tarvexo {

namespace {

// The journal's status of each way a send ends; a refused send is never
// recorded.
journal::Status StatusOf(SendEnd end) {
  switch (end) {
    case SendEnd::Sent: return journal::Status::Sent;
    case SendEnd::Failed: return journal::Status::Failed;
    case SendEnd::NotSent: return journal::Status::NotSent;
    case SendEnd::Refused:
    // Refused and Unknown both fall through to Unknown.
    case SendEnd::Unknown: break;
  }
  return journal::Status::Unknown;
}

}  // namespace

JournalRecorder::JournalRecorder(std::string path, std::string origin,
                                 journal::JournalOptions options)
    : path_(std::move(path)), origin_(std::move(origin)), options_(std::move(options)) {}

JournalRecorder::~JournalRecorder() = default;

void JournalRecorder::SetBatchLine(std::string batchId, std::int64_t line) {
  batchId_ = std::move(batchId);
  // An empty batch id records no line either.
  batchLine_ = batchId_.empty() ? std::nullopt : std::optional<std::int64_t>(line);
}

std::string JournalRecorder::CannotRecordText(const std::string& path, const std::string& reason) {
  return "The send journal " + path + " cannot be written (" + reason +
         "), so nothing was sent. Fix it, or turn the journal off with an empty JournalFile "
         "setting";
}

std::string JournalRecorder::Posting(const SendRecord& send) {
  // Cleared first, so a failing Posting leaves Finished nothing to finish.
  current_.reset();
  lastFault_.clear();
  journal::NewSend entry;
  entry.Origin = origin_;
  entry.GatewayUrl = send.GatewayUrl;
  entry.Account = send.Account;
  entry.Number = send.Number;
  entry.Message = send.Message;
  entry.BusinessId = send.BusinessId;
  entry.BatchId = batchId_;
  entry.BatchLine = batchLine_;
  try {
    // Opened again after a failure: the user may have fixed the folder.
    if (!journal_) {
      journal_ = std::make_unique<journal::Journal>(path_, journal::Journal::Mode::Write, options_);
      // Notices from each opening are added to those already gathered.
      notices_.insert(notices_.end(), journal_->Notices().begin(), journal_->Notices().end());
    }
    current_ = journal_->BeginSend(entry);
    return {};
  } catch (const journal::JournalError& error) {
    // Dropped so the next Posting opens the journal again.
    journal_.reset();
    lastFault_ = error.what();
    return CannotRecordText(path_, error.Reason);
  }
}

std::string JournalRecorder::Finished(SendEnd end, const std::string& result) {
  if (!current_ || !journal_) return {};
  // current_ is cleared before the write, so a failed FinishSend is not tried again for the same
  // id.
  const std::int64_t id = *std::exchange(current_, std::nullopt);
  try {
    journal_->FinishSend(id, StatusOf(end), result);
    return {};
  } catch (const journal::JournalError& error) {
    return "The outcome of this send could not be written to the send journal " + path_ + " (" +
           error.Reason + "); its entry stays \"posting\" and reads as \"unknown\" once this "
           "program has ended";
  }
}

}  // namespace tarvexo
