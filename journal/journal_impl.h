// The inside of a Journal, shared by the files that implement its parts: the
// sends (journal.cpp) and the batches (batches.cpp). Not for other callers.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "journal/journal.h"
#include "journal/journal_file.h"
#include "journal/process_identity.h"
#include "journal/sqlite_db.h"

namespace tarvexo::journal {

// StillRunning, asked once per process while a listing is read.
class RunningProcesses {
 public:
  bool Running(std::int64_t pid, const std::string& stamp) {
    const auto key = std::make_pair(pid, stamp);
    auto known = running_.find(key);
    if (known == running_.end()) known = running_.emplace(key, StillRunning(pid, stamp)).first;
    return known->second;
  }

 private:
  std::map<std::pair<std::int64_t, std::string>, bool> running_;
};

// A read-only use of the file that works where this user may not write its
// folder (see Journal::Impl::Open); SqliteError when it cannot be read.
std::unique_ptr<SqliteDb> OpenToRead(const std::string& path, int busyTimeoutMs);

struct Journal::Impl {
  Impl(std::string path, JournalOptions options)
      : Path(std::move(path)), Options(std::move(options)) {}

  std::string Path;
  JournalOptions Options;
  ProcessIdentity Self = CurrentProcess();
  FileIdentity File;  // the file the connection has open
  std::vector<std::string> Notices;
  std::unique_ptr<SqliteDb> Db;
  std::optional<SqliteStatement> Insert;
  std::optional<SqliteStatement> Finish;

  void Open(Journal::Mode mode);
  // Opens the connection and prepares the file, taking turns with other
  // writers; SqliteError on failure.
  void Connect(Journal::Mode mode, bool immutable);
  // Checks the version, migrates and switches to WAL; SqliteError on failure.
  void Prepare(Journal::Mode mode);
  // JournalError unless the path still names the file the connection has open.
  void CheckStillTheFile() const;
  [[noreturn]] void Fail(const std::string& doing, const SqliteError& error) const {
    throw JournalError(Path, doing + ": " + error.what());
  }
};

}  // namespace tarvexo::journal
