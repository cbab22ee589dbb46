// A thin RAII layer over SQLite's C API: a connection, prepared statements
// with bound parameters, and a transaction guard that rolls back unless
// committed. Nothing here builds SQL from values.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvexo::journal {

// A failed SQLite call: the library's message and its result code.
class SqliteError : public std::runtime_error {
 public:
  SqliteError(const std::string& message, int code) : std::runtime_error(message), Code(code) {}
  int Code;
};

class SqliteStatement;

// One connection. Not to be shared between threads: open one per thread.
class SqliteDb {
 public:
  // flags as for sqlite3_open_v2 (SQLITE_OPEN_READWRITE and the like).
  SqliteDb(const std::string& path, int flags);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Runs statements that take no parameters and return nothing wanted.
  void Execute(const char* sql);
  SqliteStatement Prepare(const char* sql);
  // The first column of the first row of a parameterless query, as an integer.
  std::int64_t QueryInteger(const char* sql);
  std::int64_t LastInsertId() const;
  int Changes() const;
  sqlite3* Handle() const { return db_; }

  // Throws SqliteError with the connection's message when code is an error.
  void Check(int code, const char* what) const;

 private:
  sqlite3* db_ = nullptr;
};

class SqliteStatement {
 public:
  SqliteStatement(SqliteDb& db, const char* sql);
  ~SqliteStatement();
  SqliteStatement(SqliteStatement&& other) noexcept;
  SqliteStatement& operator=(SqliteStatement&&) = delete;
  SqliteStatement(const SqliteStatement&) = delete;

  // Parameters are numbered from 1, as in the SQL text.
  SqliteStatement& Bind(int index, std::string_view text);
  SqliteStatement& Bind(int index, std::int64_t value);
  SqliteStatement& BindNull(int index);
  // An empty text or no value binds NULL.
  SqliteStatement& BindOptional(int index, std::string_view text);
  SqliteStatement& BindOptional(int index, std::optional<std::int64_t> value);

  // Steps once: true while a row is at hand, false when done.
  bool Step();
  // Steps to the end, for statements that return no rows.
  void Run();
  // Clears bindings and rewinds, so the statement can be used again.
  void Reset();

  // Columns are numbered from 0. Any stored type reads as text (NULL as
  // empty); an integer reads as nothing unless the value is stored as one.
  std::string Text(int column) const;
  // The same without a copy, valid until the next Step or Reset.
  std::string_view TextView(int column) const;
  std::optional<std::int64_t> Integer(int column) const;
  bool IsNull(int column) const;

 private:
  SqliteDb* db_;
  sqlite3_stmt* statement_ = nullptr;
};

// BEGIN IMMEDIATE on construction: the write lock is taken at once, so two
// writers wait on the busy timeout instead of failing on an upgrade.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDb& db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  void Commit();

 private:
  SqliteDb& db_;
  bool open_ = true;
};

}  // namespace tarvexo::journal
