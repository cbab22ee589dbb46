// The journal's batches: their claims, their summaries and the ids that a
// shortened id names.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "journal/journal.h"
#include "journal/journal_impl.h"

namespace tarvexo::journal {

namespace {

constexpr char kEllipsis[] = "…";
constexpr std::size_t kShownHead = 8;
constexpr std::size_t kShownTail = 6;

bool IsSha256Hex(std::string_view id) {
  return id.size() == 64 && id.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The claims this process holds now. A claim row that names this process
// but no claim here was left by a claim whose release could not be written.
class LiveClaims {
 public:
  std::int64_t Add() {
    const std::lock_guard lock(mutex_);
    live_.insert(++last_);
    return last_;
  }
  void Remove(std::int64_t claim) {
    const std::lock_guard lock(mutex_);
    live_.erase(claim);
  }
  bool Holds(std::int64_t claim) const {
    const std::lock_guard lock(mutex_);
    return live_.count(claim) > 0;
  }

 private:
  mutable std::mutex mutex_;
  std::int64_t last_ = 0;
  std::set<std::int64_t> live_;
};

LiveClaims& Claims() {
  static LiveClaims claims;
  return claims;
}

}  // namespace

std::string ShortBatchId(std::string_view batchId) {
  if (!IsSha256Hex(batchId)) return std::string(batchId);
  return std::string(batchId.substr(0, kShownHead)) + kEllipsis +
         std::string(batchId.substr(batchId.size() - kShownTail));
}

BatchClaim::BatchClaim(Journal& journal, std::string batchId, std::string fileName)
    : journal_(journal), batchId_(std::move(batchId)), claim_(Claims().Add()) {
  Journal::Impl& impl = *journal_.impl_;
  try {
    if (!impl.Insert) throw JournalError(impl.Path, "it was opened for reading only");
    impl.CheckStillTheFile();
    // Durable like a posting row: a claim lost in a crash would let nothing
    // through twice anyway (its holder is gone), but a claim must never
    // read as free while its run still sends.
    impl.Db->Execute("PRAGMA synchronous = FULL");
    SqliteTransaction transaction(*impl.Db);
    SqliteStatement holder(*impl.Db,
                           "SELECT holder_pid, holder_stamp, holder_claim, claimed FROM batches "
                           "WHERE batch_id = ?1 AND holder_pid IS NOT NULL");
    holder.Bind(1, batchId_);
    if (holder.Step()) {
      const std::int64_t pid = holder.Integer(0).value_or(0);
      const std::string stamp = holder.Text(1);
      const bool ours = pid == impl.Self.Pid && stamp == impl.Self.Stamp;
      const bool held = ours ? Claims().Holds(holder.Integer(2).value_or(0))
                             : StillRunning(pid, stamp);
      if (held) throw BatchClaimed(batchId_, pid, holder.Text(3));
    }
    holder.Reset();
    SqliteStatement claim(
        *impl.Db,
        "INSERT INTO batches (batch_id, file_name, holder_pid, holder_stamp, holder_claim, claimed) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (batch_id) DO UPDATE SET "
        "file_name = excluded.file_name, holder_pid = excluded.holder_pid, "
        "holder_stamp = excluded.holder_stamp, holder_claim = excluded.holder_claim, "
        "claimed = excluded.claimed");
    claim.Bind(1, batchId_)
        .Bind(2, fileName)
        .Bind(3, impl.Self.Pid)
        .BindOptional(4, impl.Self.Stamp)
        .Bind(5, claim_)
        .Bind(6, UtcTimestamp(impl.Options.Now()));
    claim.Run();
    transaction.Commit();
  } catch (const SqliteError& error) {
    Claims().Remove(claim_);
    impl.Fail("cannot claim the batch", error);
  } catch (...) {
    Claims().Remove(claim_);
    throw;
  }
}

BatchClaim::~BatchClaim() {
  Journal::Impl& impl = *journal_.impl_;
  try {
    SqliteStatement release(*impl.Db,
                            "UPDATE batches SET holder_pid = NULL, holder_stamp = NULL, "
                            "holder_claim = NULL, claimed = NULL "
                            "WHERE batch_id = ?1 AND holder_pid = ?2 AND holder_claim = ?3");
    release.Bind(1, batchId_).Bind(2, impl.Self.Pid).Bind(3, claim_);
    release.Run();
  } catch (const SqliteError&) {
    // The row then names a claim this process no longer holds: free to the
    // next run here, and to any other once this process has ended.
  }
  Claims().Remove(claim_);
}

std::vector<BatchSummary> Journal::Batches() {
  try {
    std::map<std::string, std::string> fileNames;
    std::map<std::string, std::int64_t> holders;
    RunningProcesses running;
    // A file of an older version has no batches table; its batches are
    // still listed, without file names.
    SqliteStatement hasTable(*impl_->Db,
                             "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'batches'");
    if (hasTable.Step()) {
      SqliteStatement names(*impl_->Db,
                            "SELECT batch_id, file_name, holder_pid, holder_stamp FROM batches");
      while (names.Step()) {
        fileNames[names.Text(0)] = names.Text(1);
        const auto pid = names.Integer(2);
        if (pid && running.Running(*pid, names.Text(3))) holders[names.Text(0)] = *pid;
      }
    }

    std::vector<BatchSummary> batches;
    // The index on (batch_id, batch_line) gives this order: each line's
    // entries together, its latest last.
    SqliteStatement rows(*impl_->Db,
                         "SELECT batch_id, batch_line, started, status, pid, process_stamp "
                         "FROM sends WHERE batch_id IS NOT NULL AND batch_line IS NOT NULL "
                         "ORDER BY batch_id, batch_line, id");
    std::optional<std::int64_t> line;
    std::string status, pidStamp;
    std::int64_t pid = 0;
    const auto countLine = [&] {
      if (batches.empty() || !line) return;
      BatchSummary& batch = batches.back();
      ++batch.Lines;
      const std::optional<Status> known = ParseStatus(status);
      if (known == Status::Posting && !running.Running(pid, pidStamp)) {
        ++batch.Unknown;
        return;
      }
      switch (known.value_or(Status::Unknown)) {
        case Status::Posting: ++batch.Posting; break;
        case Status::Sent: ++batch.Sent; break;
        case Status::Failed: ++batch.Failed; break;
        case Status::NotSent: ++batch.NotSent; break;
        case Status::Unknown: ++batch.Unknown; break;
      }
    };
    while (rows.Step()) {
      const std::string id = rows.Text(0);
      const std::optional<std::int64_t> rowLine = rows.Integer(1);
      const std::string started = rows.Text(2);
      if (batches.empty() || batches.back().BatchId != id) {
        countLine();
        line.reset();
        BatchSummary batch;
        batch.BatchId = id;
        batch.FirstStarted = batch.LastStarted = started;
        if (const auto name = fileNames.find(id); name != fileNames.end())
          batch.FileName = name->second;
        if (const auto holder = holders.find(id); holder != holders.end())
          batch.SendingProcess = holder->second;
        batches.push_back(std::move(batch));
      } else if (rowLine != line) {
        countLine();
      }
      BatchSummary& batch = batches.back();
      batch.FirstStarted = std::min(batch.FirstStarted, started);
      batch.LastStarted = std::max(batch.LastStarted, started);
      line = rowLine;
      status = rows.Text(3);
      pid = rows.Integer(4).value_or(0);
      pidStamp = rows.Text(5);
    }
    countLine();
    std::stable_sort(batches.begin(), batches.end(),
                     [](const BatchSummary& a, const BatchSummary& b) {
                       return a.LastStarted > b.LastStarted;
                     });
    return batches;
  } catch (const SqliteError& error) {
    impl_->Fail("cannot read", error);
  }
}

std::vector<std::string> Journal::BatchIdsNamed(std::string_view shown, std::size_t limit) {
  if (shown.empty() || limit == 0) return {};
  try {
    if (HasBatch(shown)) return {std::string(shown)};
    std::string_view prefix = shown, suffix;
    for (const std::string_view mark : {std::string_view(kEllipsis), std::string_view("...")}) {
      if (const auto at = shown.find(mark); at != std::string_view::npos) {
        prefix = shown.substr(0, at);
        suffix = shown.substr(at + mark.size());
        break;
      }
    }
    if (prefix.empty()) return {};
    // Each next id by one seek in the index, not a walk over the rows.
    SqliteStatement first(*impl_->Db,
                          "SELECT batch_id FROM sends WHERE batch_id >= ?1 ORDER BY batch_id LIMIT 1");
    SqliteStatement next(*impl_->Db,
                         "SELECT batch_id FROM sends WHERE batch_id > ?1 ORDER BY batch_id LIMIT 1");
    first.Bind(1, prefix);
    std::vector<std::string> ids;
    std::string id;
    bool found = first.Step();
    if (found) id = first.Text(0);
    while (found && id.compare(0, prefix.size(), prefix) == 0 && ids.size() < limit) {
      if (id.size() >= prefix.size() + suffix.size() && std::string_view(id).ends_with(suffix))
        ids.push_back(id);
      next.Reset();
      next.Bind(1, id);
      found = next.Step();
      if (found) id = next.Text(0);
    }
    return ids;
  } catch (const SqliteError& error) {
    impl_->Fail("cannot read", error);
  }
}

}  // namespace tarvexo::journal
