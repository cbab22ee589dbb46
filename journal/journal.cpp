#include "journal/journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "journal/journal_file.h"
#include "journal/journal_impl.h"
#include "journal/process_identity.h"
#include "journal/schema.h"
#include "journal/sqlite_db.h"
#include "text/hex.h"

namespace tarvexo::journal {

namespace {

constexpr char kColumns[] =
    "id, started, finished, origin, gateway_url, account, number, message, business_id, "
    "status, result, batch_id, batch_line, pid, process_stamp";

constexpr char kInsert[] =
    "INSERT INTO sends (started, origin, gateway_url, account, number, message, business_id, "
    "status, batch_id, batch_line, pid, process_stamp) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)";

constexpr char kFinish[] = "UPDATE sends SET finished = ?1, status = ?2, result = ?3 WHERE id = ?4";

std::string Select(const char* rest) { return std::string("SELECT ") + kColumns + " FROM sends " + rest; }

// "posting" of a process that has ended is "unknown": the request may have
// gone out, and nobody is left to say how it ended.
class StatusReader {
 public:
  std::string Read(SqliteStatement& row) {
    std::string status = row.Text(9);
    if (status != StatusWord(Status::Posting)) return status;
    return running_.Running(row.Integer(13).value_or(0), row.Text(14))
               ? status
               : std::string(StatusWord(Status::Unknown));
  }

 private:
  RunningProcesses running_;
};

Entry ReadEntry(SqliteStatement& row, StatusReader& statuses) {
  Entry entry;
  entry.Id = row.Integer(0).value_or(0);
  entry.Started = row.Text(1);
  entry.Finished = row.Text(2);
  entry.Origin = row.Text(3);
  entry.GatewayUrl = row.Text(4);
  entry.Account = row.Text(5);
  entry.Number = row.Text(6);
  entry.Message = row.Text(7);
  entry.BusinessId = row.Text(8);
  entry.Status = statuses.Read(row);
  entry.Result = row.Text(10);
  entry.BatchId = row.Text(11);
  entry.BatchLine = row.Integer(12);
  entry.ProcessId = row.Integer(13);
  return entry;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// "file:" URI of a path, for the URI parameters SQLite takes only that way.
std::string FileUri(const std::string& path) {
  std::string uri = "file:";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += text::kUpperHexDigits[byte >> 4];
      uri += text::kUpperHexDigits[byte & 15];
    }
  }
  return uri;
}

}  // namespace

void Journal::Impl::Open(Journal::Mode mode) {
  if (mode == Mode::Write) {
    MakeFolderFor(Path);
    MakeFileIfMissing(Path);
  }
  const std::optional<FileIdentity> before = RegularFileAt(Path);
  if (!before) throw JournalError(Path, "there is no journal at this place");
  if (mode == Mode::Write) {
    if (std::string notice = TightenModes(Path); !notice.empty())
      Notices.push_back(std::move(notice));
  }
  try {
    Connect(mode, false);
  } catch (const SqliteError& error) {
    // A reader that may not write the folder cannot make the -shm file that
    // WAL reading needs. Without a -wal file every row is in the main file,
    // which can then be read as it stands.
    if (mode == Mode::Write || Exists(Path + "-wal")) Fail("cannot open", error);
    try {
      Connect(mode, true);
    } catch (const SqliteError& immutableError) {
      Fail("cannot open", immutableError);
    }
  }
  // The file opened is the one checked above, not one put in its place meanwhile.
  if (RegularFileAt(Path) != before)
    throw JournalError(Path, "another file took its place while it was being opened");
  File = *before;
}

void Journal::Impl::Connect(Journal::Mode mode, bool immutable) {
  Insert.reset();
  Finish.reset();
  Db.reset();
  if (immutable) {
    Db = std::make_unique<SqliteDb>(FileUri(Path) + "?immutable=1",
                                    SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  } else {
    try {
      Db = std::make_unique<SqliteDb>(Path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    } catch (const SqliteError&) {
      if (mode == Mode::Write) throw;
      // A reader may lack the right to write; WAL then reads what it can.
      Db = std::make_unique<SqliteDb>(Path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    }
  }
  sqlite3_busy_timeout(Db->Handle(), Options.BusyTimeoutMs);
  // Switching a new file to WAL needs the file to itself, and SQLite reports
  // that contention at once instead of waiting for it: writers that open one
  // new file together take turns here, for as long as the busy timeout.
  const auto giveUp = std::chrono::steady_clock::now() +
                      std::chrono::milliseconds(Options.BusyTimeoutMs);
  for (;;) {
    try {
      Prepare(mode);
      return;
    } catch (const SqliteError& error) {
      const int code = error.Code & 0xff;
      if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) ||
          std::chrono::steady_clock::now() >= giveUp)
        throw;
      Insert.reset();
      Finish.reset();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

std::unique_ptr<SqliteDb> OpenToRead(const std::string& path, int busyTimeoutMs) {
  std::unique_ptr<SqliteDb> db;
  try {
    db = std::make_unique<SqliteDb>(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  } catch (const SqliteError&) {
    // A reader may lack the right to write; WAL then reads what it can.
    db = std::make_unique<SqliteDb>(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  }
  sqlite3_busy_timeout(db->Handle(), busyTimeoutMs);
  try {
    db->QueryInteger("PRAGMA user_version");  // the first read needs the -shm file
    return db;
  } catch (const SqliteError& error) {
    const int code = error.Code & 0xff;
    // As Journal's own opening: only a file without a -wal is read as it stands.
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED || Exists(path + "-wal")) throw;
  }
  db = std::make_unique<SqliteDb>(FileUri(path) + "?immutable=1",
                                  SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  sqlite3_busy_timeout(db->Handle(), busyTimeoutMs);
  return db;
}

void Journal::Impl::CheckStillTheFile() const {
  std::optional<FileIdentity> now;
  try {
    now = RegularFileAt(Path);
  } catch (const JournalError&) {
  }
  if (!now)
    throw JournalError(Path, "the file was deleted after this program opened it, and the "
                             "sends recorded in it went with it");
  if (*now != File)
    throw JournalError(Path, "another file took its place after this program opened it; the "
                             "sends recorded so far are in the file it replaced");
}

void Journal::Impl::Prepare(Journal::Mode mode) {
  const int version = SchemaVersionOf(*Db);
  if (version > kSchemaVersion)
    throw JournalError(Path, "it was written by a newer version of this program (journal version " +
                                 std::to_string(version) + "; this one knows up to " +
                                 std::to_string(kSchemaVersion) + ")");
  if (mode == Mode::Read && version == 0) throw JournalError(Path, "it holds no send journal");
  // A reader reads an older file as it stands: it may not write it.
  if (mode == Mode::Write && version < kSchemaVersion) Migrate(*Db);
  if (mode == Mode::Write) {
    // WAL lets readers and one writer at a time work side by side; the mode
    // stays with the file.
    Db->Execute("PRAGMA journal_mode = WAL");
    Insert.emplace(*Db, kInsert);
    Finish.emplace(*Db, kFinish);
  }
}

Journal::Journal(const std::string& path, Mode mode, JournalOptions options)
    : impl_(std::make_unique<Impl>(path, std::move(options))) {
  impl_->Open(mode);
}

Journal::~Journal() = default;

const std::string& Journal::Path() const { return impl_->Path; }

const std::vector<std::string>& Journal::Notices() const { return impl_->Notices; }

std::int64_t Journal::BeginSend(const NewSend& send) {
  if (!impl_->Insert) throw JournalError(impl_->Path, "it was opened for reading only");
  SqliteStatement& insert = *impl_->Insert;
  // A row written into a deleted or replaced file is lost with it, and with
  // it the promise that this send is known to have gone out.
  impl_->CheckStillTheFile();
  try {
    // The row must be on disk before the first byte goes out: that is what
    // lets a later reader say "the gateway may have it".
    impl_->Db->Execute("PRAGMA synchronous = FULL");
    insert.Reset();
    insert.Bind(1, UtcTimestamp(impl_->Options.Now()))
        .Bind(2, send.Origin)
        .Bind(3, WithoutUserInfo(send.GatewayUrl))
        .Bind(4, send.Account)
        .Bind(5, send.Number)
        .Bind(6, send.Message)
        .Bind(7, send.BusinessId)
        .Bind(8, StatusWord(Status::Posting))
        .BindOptional(9, send.BatchId)
        .BindOptional(10, send.BatchLine)
        .Bind(11, impl_->Self.Pid)
        .BindOptional(12, impl_->Self.Stamp);
    insert.Run();
    insert.Reset();
    return impl_->Db->LastInsertId();
  } catch (const SqliteError& error) {
    insert.Reset();
    impl_->Fail("cannot record the send", error);
  }
}

void Journal::FinishSend(std::int64_t id, Status status, std::string_view result) {
  if (!impl_->Finish) throw JournalError(impl_->Path, "it was opened for reading only");
  SqliteStatement& finish = *impl_->Finish;
  const int attempts = std::max(1, impl_->Options.FinishAttempts);
  for (int attempt = 1;; ++attempt) {
    try {
      impl_->Db->Execute("PRAGMA synchronous = NORMAL");
      finish.Reset();
      finish.Bind(1, UtcTimestamp(impl_->Options.Now()))
          .Bind(2, StatusWord(status))
          .Bind(3, result)
          .Bind(4, id);
      finish.Run();
      finish.Reset();
      if (impl_->Db->Changes() == 0)
        throw JournalError(impl_->Path, "the entry " + std::to_string(id) + " is gone");
      return;
    } catch (const SqliteError& error) {
      finish.Reset();
      if (attempt >= attempts) impl_->Fail("cannot record the outcome", error);
      std::this_thread::sleep_for(impl_->Options.FinishPause);
    }
  }
}

std::vector<Entry> Journal::List(const Filter& filter) {
  try {
    static const std::string sql = Select(
        "WHERE (?1 IS NULL OR started >= ?1) AND (?2 IS NULL OR started < ?2) "
        "AND (?3 IS NULL OR number = ?3) AND (?4 IS NULL OR batch_id = ?4) "
        "ORDER BY started DESC, id DESC");
    SqliteStatement query(*impl_->Db, sql.c_str());
    query.BindOptional(1, filter.Since)
        .BindOptional(2, filter.Until)
        .BindOptional(3, filter.Number)
        .BindOptional(4, filter.BatchId);
    StatusReader statuses;
    std::vector<Entry> entries;
    while (query.Step()) {
      Entry entry = ReadEntry(query, statuses);
      if (!filter.Statuses.empty() &&
          std::find(filter.Statuses.begin(), filter.Statuses.end(), entry.Status) ==
              filter.Statuses.end())
        continue;
      entries.push_back(std::move(entry));
    }
    return entries;
  } catch (const SqliteError& error) {
    impl_->Fail("cannot read", error);
  }
}

bool Journal::HasBatch(std::string_view batchId) {
  try {
    SqliteStatement query(*impl_->Db, "SELECT 1 FROM sends WHERE batch_id = ?1 LIMIT 1");
    query.Bind(1, batchId);
    return query.Step();
  } catch (const SqliteError& error) {
    impl_->Fail("cannot read", error);
  }
}

std::map<std::int64_t, Entry> Journal::LatestByLine(std::string_view batchId) {
  std::map<std::int64_t, Entry> latest;
  ForEachLatestByLine(batchId, [&latest](const Entry& entry) { latest[*entry.BatchLine] = entry; });
  return latest;
}

void Journal::ForEachLatestByLine(std::string_view batchId,
                                  const std::function<void(const Entry&)>& visit) {
  try {
    // The index on (batch_id, batch_line) gives this order; each line's
    // rows come together, its latest last.
    static const std::string sql =
        Select("WHERE batch_id = ?1 AND batch_line IS NOT NULL ORDER BY batch_line, id");
    SqliteStatement query(*impl_->Db, sql.c_str());
    query.Bind(1, batchId);
    StatusReader statuses;
    std::optional<Entry> held;
    while (query.Step()) {
      Entry entry = ReadEntry(query, statuses);
      if (held && held->BatchLine != entry.BatchLine) visit(*held);
      held = std::move(entry);
    }
    if (held) visit(*held);
  } catch (const SqliteError& error) {
    impl_->Fail("cannot read", error);
  }
}

}  // namespace tarvexo::journal
