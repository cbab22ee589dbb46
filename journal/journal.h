// The send journal: one row per send, written durably before the first byte
// of the request goes out and updated with the outcome after. No Qt: the
// window, sms-send, its batch runner and sms-journal call the same functions.
//
// Threads and processes. A Journal is one SQLite connection and is used by
// one thread at a time. Threads that write at once each open a Journal of
// their own on the same file; so do separate processes. The file is in WAL
// mode with a busy timeout, so writers take turns and no row is lost.
//
// Durability. BeginSend commits with synchronous=FULL: once it returns, the
// "posting" row survives a crash or power loss. FinishSend commits with
// synchronous=NORMAL: if it is lost, the row stays "posting", which reads as
// "unknown" once its process has ended, the safe reading.
//
// Errors. Every failure is a JournalError naming the file and the reason.
// Something other than a regular file in the journal's place (a folder, a
// FIFO, a device) is refused as such.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "journal/entry.h"

namespace tarvexo::journal {

class JournalError : public std::runtime_error {
 public:
  JournalError(std::string path, std::string reason)
      : std::runtime_error(path + ": " + reason), Path(std::move(path)), Reason(std::move(reason)) {}
  std::string Path;    // the journal file
  std::string Reason;  // why, in a few words (UTF-8)
};

// Which rows List returns. Empty fields do not filter.
struct Filter {
  std::string Since;  // UTC time stamp: rows started at or after it
  std::string Until;  // UTC time stamp: rows started before it
  std::vector<std::string> Statuses;  // any of these words, as read (posting of an ended process is unknown)
  std::string Number;                 // exactly this number
  std::string BatchId;
};

// A batch as the journal holds it: its lines counted by their latest entry,
// as a resume reads them.
struct BatchSummary {
  std::string BatchId;
  std::string FileName;      // as the last run was given it; empty when not known
  std::string FirstStarted;  // UTC stamps of the first and the last entry's start
  std::string LastStarted;
  std::int64_t Lines = 0;    // lines with an entry
  std::int64_t Sent = 0;
  std::int64_t Failed = 0;
  std::int64_t NotSent = 0;
  std::int64_t Unknown = 0;  // also "posting" of a run that ended, and words edited in by hand
  std::int64_t Posting = 0;  // being sent by a run that is still going
  std::optional<std::int64_t> SendingProcess;  // the run that holds the batch now
};

// Another run holds the batch: it is being sent right now.
class BatchClaimed : public std::runtime_error {
 public:
  BatchClaimed(std::string batchId, std::int64_t processId, std::string since)
      : std::runtime_error("batch " + batchId + " is being sent by process " +
                           std::to_string(processId)),
        BatchId(std::move(batchId)),
        ProcessId(processId),
        Since(std::move(since)) {}
  std::string BatchId;
  std::int64_t ProcessId;  // this process's own id when another of its threads holds it
  std::string Since;       // UTC stamp of its claim
};

struct JournalOptions {
  // How long a writer waits for another to finish before it gives up.
  int BusyTimeoutMs = 10000;
  // FinishSend tries this often, pausing between tries, before it throws.
  int FinishAttempts = 3;
  std::chrono::milliseconds FinishPause{200};
  std::function<Clock::time_point()> Now = [] { return Clock::now(); };
};

class Journal {
 public:
  enum class Mode {
    // The folder (0700) and file (0600) are made when missing; an older file
    // is migrated; a file (and its -wal and -shm) with looser modes that this
    // user owns is set to 0600.
    Write,
    // The file must exist and hold a journal; nothing is created or changed.
    // A folder this user may not write is no obstacle.
    Read,
  };

  // Throws JournalError, among others for a file written by a newer version.
  explicit Journal(const std::string& path, Mode mode = Mode::Write,
                   JournalOptions options = JournalOptions());
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::string& Path() const;

  // What opening the file changed that the user should hear of, one line
  // each (UTF-8, without a program prefix): its modes, tightened to 0600.
  const std::vector<std::string>& Notices() const;

  // Records a send as "posting", with this process's id and stamp, and makes
  // it durable. Returns the row's id. Call it before the post begins. Fails
  // when the path no longer names the file opened (deleted or replaced).
  std::int64_t BeginSend(const NewSend& send);

  // Records the outcome of the send begun as id. Result is UTF-8.
  void FinishSend(std::int64_t id, Status status, std::string_view result);

  // Matching rows, newest first.
  std::vector<Entry> List(const Filter& filter = Filter());

  // Whether any row carries this batch id.
  bool HasBatch(std::string_view batchId);
  // The batches, newest (by their last entry) first.
  std::vector<BatchSummary> Batches();
  // The batch ids that `shown` may name: the id itself when a batch has it;
  // else every id that begins with it, or, for an id shown shortened as
  // "PREFIX…SUFFIX" (ShortBatchId), every id that begins and ends so. In id
  // order, at most `limit` of them. One id: `shown` names it.
  std::vector<std::string> BatchIdsNamed(std::string_view shown, std::size_t limit = 10);
  // The latest row of each line of the batch, by line.
  std::map<std::int64_t, Entry> LatestByLine(std::string_view batchId);
  // The same, handed to `visit` one at a time in line order, so that a batch
  // of a million lines is never held whole.
  void ForEachLatestByLine(std::string_view batchId,
                           const std::function<void(const Entry&)>& visit);

 private:
  friend class BatchClaim;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// One run at a time sends a batch. The claim is a row in the journal's file,
// written in an immediate transaction, so that two runs that start in the
// same moment take turns and the second sees the first's claim. It names its
// holder by process id, boot id and start time: a holder that has ended,
// however it ended (kill -9 too), or whose id another process now has, no
// longer holds it. Claims of one process (batches run on threads) are told
// apart, so a second run of the same batch there is refused as well.
class BatchClaim {
 public:
  // Claims the batch in `journal` (opened for writing), which must outlive
  // the claim; fileName is recorded with the batch. Throws BatchClaimed when
  // another run holds it, JournalError when the journal fails.
  BatchClaim(Journal& journal, std::string batchId, std::string fileName);
  // Gives the claim up; a failure to write that leaves the row to read as
  // free once this process has ended.
  ~BatchClaim();
  BatchClaim(const BatchClaim&) = delete;
  BatchClaim& operator=(const BatchClaim&) = delete;

 private:
  Journal& journal_;
  std::string batchId_;
  std::int64_t claim_;
};

// A batch id as messages and listings show it: the 64 hex digits of a file's
// SHA-256 as their first 8, "…" and their last 6; any other id whole.
std::string ShortBatchId(std::string_view batchId);

// $XDG_DATA_HOME/Tarvexo/sms-journal.sqlite, with ~/.local/share for an unset
// or relative XDG_DATA_HOME. Empty when neither it nor HOME is set.
std::string DefaultJournalPath();

}  // namespace tarvexo::journal
