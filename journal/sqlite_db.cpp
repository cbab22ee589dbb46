/*
 * Wraps the SQLite C calls so that any result other than OK, ROW or DONE becomes a SqliteError
 * that carries the connection's message and the result code. A SqliteDb owns the handle. Each
 * SqliteStatement keeps a pointer to its SqliteDb and reports errors through its Check, so the
 * connection must outlive any statement that is still bound or stepped. SqliteTransaction takes
 * the write lock with BEGIN IMMEDIATE and rolls back in its destructor unless Commit has run
 * first.
 */
#include "journal/sqlite_db.h"

#include <utility>

namespace tarvexo::journal {

SqliteDb::SqliteDb(const std::string& path, int flags) {
  const int code = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (code != SQLITE_OK) {
    // Even a failed open usually hands back a handle that carries the message.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    // The constructor is about to throw, so the destructor will never run; the handle that a
    // failed open may still have set is closed here instead.
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(message, code);
  }
  // From here on, result codes are the extended ones, so SqliteError::Code can differ from a
  // primary code such as SQLITE_BUSY while keeping it in its low byte.
  sqlite3_extended_result_codes(db_, 1);
}

// sqlite3_close_v2 accepts a null handle, and it defers the close while statements on the
// connection remain unfinalized.
SqliteDb::~SqliteDb() { sqlite3_close_v2(db_); }

void SqliteDb::Check(int code, const char* what) const {
  // ROW and DONE are step's normal answers, which lets one Check serve prepare, bind and step
  // alike.
  if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE) return;
  throw SqliteError(std::string(what) + ": " + sqlite3_errmsg(db_), code);
}

void SqliteDb::Execute(const char* sql) {
  char* message = nullptr;
  // sqlite3_exec runs every statement in the text in turn, which Migrate needs for its
  // multi-statement steps; the message it allocates is freed below.
  const int code = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(code);
    sqlite3_free(message);
    throw SqliteError(text, code);
  }
}

SqliteStatement SqliteDb::Prepare(const char* sql) { return SqliteStatement(*this, sql); }

std::int64_t SqliteDb::QueryInteger(const char* sql) {
  SqliteStatement statement(*this, sql);
  // A query that yields no row is an error, while a NULL or non-integer first column reads as 0.
  if (!statement.Step()) throw SqliteError(std::string("no row from: ") + sql, SQLITE_ERROR);
  return statement.Integer(0).value_or(0);
}

std::int64_t SqliteDb::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int SqliteDb::Changes() const { return sqlite3_changes(db_); }

SqliteStatement::SqliteStatement(SqliteDb& db, const char* sql) : db_(&db) {
  // Only the first statement of sql is compiled; any text after it is ignored.
  db.Check(sqlite3_prepare_v2(db.Handle(), sql, -1, &statement_, nullptr), "prepare");
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(statement_); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(other.db_), statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text need not outlive the call.
  db_->Check(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8),
             "bind");
  return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value) {
  db_->Check(sqlite3_bind_int64(statement_, index, value), "bind");
  return *this;
}

SqliteStatement& SqliteStatement::BindNull(int index) {
  db_->Check(sqlite3_bind_null(statement_, index), "bind");
  return *this;
}

SqliteStatement& SqliteStatement::BindOptional(int index, std::string_view text) {
  return text.empty() ? BindNull(index) : Bind(index, text);
}

SqliteStatement& SqliteStatement::BindOptional(int index, std::optional<std::int64_t> value) {
  return value ? Bind(index, *value) : BindNull(index);
}

bool SqliteStatement::Step() {
  const int code = sqlite3_step(statement_);
  db_->Check(code, "step");
  return code == SQLITE_ROW;
}

void SqliteStatement::Run() {
  while (Step()) {
  }
}

void SqliteStatement::Reset() {
  // Reset's own result is ignored because it only repeats the last step's error, which Step has
  // already thrown.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

std::string SqliteStatement::Text(int column) const { return std::string(TextView(column)); }

std::string_view SqliteStatement::TextView(int column) const {
  // The type is read before any conversion. An integer 42 comes back as the text "42", and the
  // view points into SQLite's memory.
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_BLOB: {
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement_, column));
      return bytes ? std::string_view(bytes, sqlite3_column_bytes(statement_, column))
                   : std::string_view();
    }
    default: {
      // Numbers come back in SQLite's own text form.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
      return text ? std::string_view(text, sqlite3_column_bytes(statement_, column))
                  : std::string_view();
    }
  }
}

std::optional<std::int64_t> SqliteStatement::Integer(int column) const {
  // A column that stores the text "42" yields nothing here, not 42.
  if (sqlite3_column_type(statement_, column) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(statement_, column);
}

bool SqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db) { db_.Execute("BEGIN IMMEDIATE"); }

SqliteTransaction::~SqliteTransaction() {
  // The destructor must not throw, so a failed ROLLBACK goes unreported.
  if (open_) sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::Commit() {
  // If COMMIT throws, open_ stays true and the destructor still rolls back.
  db_.Execute("COMMIT");
  open_ = false;
}

}  // namespace tarvexo::journal
