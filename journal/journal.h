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
  // The latest row of each line of the batch, by line.
  std::map<std::int64_t, Entry> LatestByLine(std::string_view batchId);
  // The same, handed to `visit` one at a time in line order, so that a batch
  // of a million lines is never held whole.
  void ForEachLatestByLine(std::string_view batchId,
                           const std::function<void(const Entry&)>& visit);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// $XDG_DATA_HOME/Tarvexo/sms-journal.sqlite, with ~/.local/share for an unset
// or relative XDG_DATA_HOME. Empty when neither it nor HOME is set.
std::string DefaultJournalPath();

}  // namespace tarvexo::journal
