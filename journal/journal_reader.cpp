#include "journal/journal_reader.h"

#include <map>
#include <utility>

#include "journal/journal.h"
#include "journal/journal_impl.h"
#include "journal/process_identity.h"
#include "journal/sqlite_db.h"

namespace tarvexo::journal {

namespace {

// The numbers of the parameters; a statement binds only those its clauses use.
enum Parameter {
  kSince = 1,
  kUntil,
  kNumber,
  kText,
  kBatch,
  kStatuses,
  kAfterStarted,
  kAfterId,
  kLimit,
  kResultLimit,
  kIdAbove,
  kIdIs,
};

// "posting" of a process that has ended reads as "unknown": the request may
// have gone out, and nobody is left to say how it ended. The function runs
// for posting rows only.
constexpr char kStatusAsRead[] =
    "(CASE WHEN status = 'posting' THEN posting_status(pid, process_stamp) ELSE status END)";

constexpr char kListOrder[] = " ORDER BY started DESC, id DESC";
// The same order for the rows above an id: "+" keeps SQLite from walking the
// index on started (the whole of it, for the one row a send has added) and
// makes it take the id range and sort the few rows it holds.
constexpr char kListOrderOfIds[] = " ORDER BY +started DESC, id DESC";

// How often, in SQLite's virtual machine steps, a long read asks whether to stop.
constexpr int kCancelCheckSteps = 10000;

// LIKE's own characters in a text taken literally, escaped with a backslash.
std::string LikeLiteral(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// ",sent,failed," for the statuses: one parameter, looked up with instr.
std::string StatusList(const std::vector<Status>& statuses) {
  std::string list = ",";
  for (const Status status : statuses) list.append(StatusWord(status)).append(",");
  return list;
}

// Reads the columns of Impl::Columns into entry, reusing its strings' room.
void ReadInto(const SqliteStatement& row, Entry& entry) {
  entry.Id = row.Integer(0).value_or(0);
  entry.Started.assign(row.TextView(1));
  entry.Finished.assign(row.TextView(2));
  entry.Origin.assign(row.TextView(3));
  entry.GatewayUrl.assign(row.TextView(4));
  entry.Account.assign(row.TextView(5));
  entry.Number.assign(row.TextView(6));
  entry.Message.assign(row.TextView(7));
  entry.BusinessId.assign(row.TextView(8));
  entry.Status.assign(row.TextView(9));
  entry.Result.assign(row.TextView(10));
  entry.BatchId.assign(row.TextView(11));
  entry.BatchLine = row.Integer(12);
  entry.ProcessId = row.Integer(13);
}

// Rewinds a statement however its use ends, so no read stays open (an open
// read would hold back the WAL's checkpoints).
class Rewind {
 public:
  explicit Rewind(SqliteStatement& statement) : statement_(statement) {}
  ~Rewind() { statement_.Reset(); }
  Rewind(const Rewind&) = delete;
  Rewind& operator=(const Rewind&) = delete;

 private:
  SqliteStatement& statement_;
};

}  // namespace

RowKey KeyOf(const Entry& entry) { return {entry.Started, entry.Id}; }

bool Above(const RowKey& a, const RowKey& b) {
  if (a.Started != b.Started) return a.Started > b.Started;
  return a.Id > b.Id;
}

struct JournalReader::Impl {
  std::string Path;
  ReaderOptions Options;
  std::unique_ptr<SqliteDb> Db;
  std::map<std::string, SqliteStatement> Statements;
  std::function<bool()> Cancelled;
  // Whether the writer of a posting row still runs, by pid and stamp: each
  // process is looked up once per reader.
  std::map<std::pair<std::int64_t, std::string>, bool> Running;

  std::string Columns() const {
    std::string columns =
        "id, started, finished, origin, gateway_url, account, number, message, business_id, ";
    columns += kStatusAsRead;
    columns += Options.ResultLimit > 0 ? ", substr(result, 1, ?10)" : ", result";
    columns += ", batch_id, batch_line, pid";
    return columns;
  }

  static std::string Where(const Query& query, std::initializer_list<const char*> more) {
    std::string where;
    const auto add = [&where](std::string_view clause) {
      where += where.empty() ? " WHERE " : " AND ";
      where += clause;
    };
    if (!query.Since.empty()) add("started >= ?1");
    if (!query.Until.empty()) add("started < ?2");
    if (!query.Number.empty()) add("number = ?3");
    if (!query.Text.empty()) add("(number LIKE ?4 ESCAPE '\\' OR message LIKE ?4 ESCAPE '\\')");
    if (!query.Batch.empty())
      add(query.BatchPrefix ? "batch_id LIKE ?5 ESCAPE '\\'" : "batch_id = ?5");
    if (!query.Statuses.empty())
      add(std::string("instr(?6, ',' || ") + kStatusAsRead + " || ',') > 0");
    for (const char* clause : more) add(clause);
    return where;
  }

  void BindQuery(SqliteStatement& statement, const Query& query) const {
    if (!query.Since.empty()) statement.Bind(kSince, query.Since);
    if (!query.Until.empty()) statement.Bind(kUntil, query.Until);
    if (!query.Number.empty()) statement.Bind(kNumber, query.Number);
    if (!query.Text.empty()) statement.Bind(kText, "%" + LikeLiteral(query.Text) + "%");
    if (!query.Batch.empty())
      statement.Bind(kBatch, query.BatchPrefix ? LikeLiteral(query.Batch) + "%" : query.Batch);
    if (!query.Statuses.empty()) statement.Bind(kStatuses, StatusList(query.Statuses));
  }

  // The statement for this SQL, prepared once and kept.
  SqliteStatement& Statement(const std::string& sql) {
    auto found = Statements.find(sql);
    if (found == Statements.end())
      found = Statements.emplace(sql, SqliteStatement(*Db, sql.c_str())).first;
    found->second.Reset();
    return found->second;
  }

  // The rows of the query with these further clauses, in list order.
  SqliteStatement& Rows(const Query& query, std::initializer_list<const char*> more, bool limited,
                        const char* order = kListOrder) {
    SqliteStatement& statement =
        Statement("SELECT " + Columns() + " FROM sends" + Where(query, more) + order +
                  (limited ? " LIMIT ?9" : ""));
    BindQuery(statement, query);
    if (Options.ResultLimit > 0)
      statement.Bind(kResultLimit, static_cast<std::int64_t>(Options.ResultLimit));
    return statement;
  }

  std::vector<Entry> Collect(SqliteStatement& statement) {
    Rewind rewind(statement);
    std::vector<Entry> entries;
    while (statement.Step()) ReadInto(statement, entries.emplace_back());
    return entries;
  }

  std::int64_t LastId() { return Db->QueryInteger("SELECT coalesce(max(id), 0) FROM sends"); }

  // Runs a read, turning SQLite's failures into the journal's.
  template <typename Read>
  auto Guarded(Read read) {
    try {
      return read();
    } catch (const SqliteError& error) {
      if ((error.Code & 0xff) == SQLITE_INTERRUPT) throw ReadCancelled();
      throw JournalError(Path, std::string("cannot read: ") + error.what());
    }
  }

  static void PostingStatus(sqlite3_context* context, int, sqlite3_value** values) {
    auto* self = static_cast<Impl*>(sqlite3_user_data(context));
    const std::int64_t pid =
        sqlite3_value_type(values[0]) == SQLITE_INTEGER ? sqlite3_value_int64(values[0]) : 0;
    const auto* stampText = sqlite3_value_text(values[1]);
    std::string stamp = stampText ? reinterpret_cast<const char*>(stampText) : "";
    auto key = std::make_pair(pid, std::move(stamp));
    auto known = self->Running.find(key);
    if (known == self->Running.end())
      known = self->Running.emplace(key, StillRunning(key.first, key.second)).first;
    const std::string_view word = StatusWord(known->second ? Status::Posting : Status::Unknown);
    sqlite3_result_text(context, word.data(), static_cast<int>(word.size()), SQLITE_STATIC);
  }

  static int OnProgress(void* data) {
    const auto* self = static_cast<Impl*>(data);
    return self->Cancelled && self->Cancelled() ? 1 : 0;
  }
};

JournalReader::JournalReader(const std::string& path, ReaderOptions options)
    : impl_(std::make_unique<Impl>()) {
  impl_->Path = path;
  impl_->Options = options;
  // The writer's own opening checks the file (a regular file, a journal, not
  // a newer one), with the same messages as every other reader.
  { Journal check(path, Journal::Mode::Read); }
  try {
    impl_->Db = OpenToRead(path, options.BusyTimeoutMs);
    sqlite3* db = impl_->Db->Handle();
    impl_->Db->Execute("PRAGMA query_only = 1");
    impl_->Db->Check(sqlite3_create_function_v2(db, "posting_status", 2, SQLITE_UTF8, impl_.get(),
                                                &Impl::PostingStatus, nullptr, nullptr, nullptr),
                     "register posting_status");
    sqlite3_progress_handler(db, kCancelCheckSteps, &Impl::OnProgress, impl_.get());
  } catch (const SqliteError& error) {
    throw JournalError(path, std::string("cannot open: ") + error.what());
  }
}

JournalReader::~JournalReader() {
  // The statements go before their connection.
  impl_->Statements.clear();
}

void JournalReader::SetCancelCheck(std::function<bool()> cancelled) {
  impl_->Cancelled = std::move(cancelled);
}

std::vector<Entry> JournalReader::Page(const Query& query, const std::optional<RowKey>& after,
                                       std::size_t limit) {
  return impl_->Guarded([&] {
    SqliteStatement& statement = after ? impl_->Rows(query, {"(started, id) < (?7, ?8)"}, true)
                                       : impl_->Rows(query, {}, true);
    if (after) statement.Bind(kAfterStarted, after->Started).Bind(kAfterId, after->Id);
    statement.Bind(kLimit, static_cast<std::int64_t>(limit));
    return impl_->Collect(statement);
  });
}

JournalReader::Changes JournalReader::ChangesSince(const Query& query, std::int64_t sinceId,
                                                   std::size_t limit,
                                                   const std::vector<std::int64_t>& recheck) {
  return impl_->Guarded([&] {
    // One read transaction: the rows and the last id are of the same moment.
    impl_->Db->Execute("BEGIN");
    struct End {
      SqliteDb& db;
      ~End() { sqlite3_exec(db.Handle(), "COMMIT", nullptr, nullptr, nullptr); }
    } end{*impl_->Db};
    Changes changes;
    SqliteStatement& added = impl_->Rows(query, {"id > ?11"}, true, kListOrderOfIds);
    added.Bind(kIdAbove, sinceId).Bind(kLimit, static_cast<std::int64_t>(limit));
    changes.Added = impl_->Collect(added);
    changes.LastId = impl_->LastId();
    for (const std::int64_t id : recheck) {
      SqliteStatement& row = impl_->Rows(query, {"id = ?12"}, false);
      row.Bind(kIdIs, id);
      for (Entry& entry : impl_->Collect(row)) changes.Rechecked.push_back(std::move(entry));
    }
    return changes;
  });
}

std::int64_t JournalReader::LastId() {
  return impl_->Guarded([&] { return impl_->LastId(); });
}

std::uint64_t JournalReader::ForEach(const Query& query,
                                     const std::function<bool(const Entry&)>& visit) {
  return impl_->Guarded([&] {
    SqliteStatement& statement = impl_->Rows(query, {}, false);
    Rewind rewind(statement);
    Entry entry;
    std::uint64_t visited = 0;
    while (statement.Step()) {
      ReadInto(statement, entry);
      ++visited;
      if (!visit(entry)) break;
    }
    return visited;
  });
}

void JournalReader::ForEachNumber(const Query& query,
                                  const std::function<bool(std::string_view)>& visit) {
  impl_->Guarded([&] {
    SqliteStatement& statement =
        impl_->Statement("SELECT number FROM sends" + Impl::Where(query, {}));
    impl_->BindQuery(statement, query);
    Rewind rewind(statement);
    while (statement.Step())
      if (!visit(statement.TextView(0))) break;
    return 0;
  });
}

}  // namespace tarvexo::journal
