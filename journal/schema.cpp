#include "journal/schema.h"

#include <array>

namespace tarvexo::journal {

namespace {

// Step N brings a file from version N-1 to N and ends by setting it, so the
// version always moves with the tables it describes. Append new steps; never
// change a step that has shipped.
constexpr std::array<const char*, kSchemaVersion> kSteps{
    // 1: one row per send.
    R"sql(
      CREATE TABLE sends (
        id            INTEGER PRIMARY KEY,
        started       TEXT NOT NULL,  -- UTC, YYYY-MM-DDTHH:MM:SS.mmmZ
        finished      TEXT,           -- NULL while posting
        origin        TEXT NOT NULL,  -- window | sms-send
        gateway_url   TEXT NOT NULL,  -- without any user part
        account       TEXT NOT NULL,
        number        TEXT NOT NULL,
        message       TEXT NOT NULL,  -- as typed, UTF-8
        business_id   TEXT NOT NULL,
        status        TEXT NOT NULL,  -- posting | sent | failed | not-sent | unknown
        result        TEXT,
        batch_id      TEXT,
        batch_line    INTEGER,
        pid           INTEGER NOT NULL,
        process_stamp TEXT            -- boot id / start ticks of pid
      );
      CREATE INDEX sends_by_started ON sends (started);
      CREATE INDEX sends_by_batch_line ON sends (batch_id, batch_line);
      PRAGMA user_version = 1;
    )sql",
    // 2: each batch once, with the file it was last sent from and the run
    // that is sending it now (none when the holder columns are NULL).
    R"sql(
      CREATE TABLE batches (
        batch_id     TEXT PRIMARY KEY,
        file_name    TEXT NOT NULL,  -- as given to the run; "-" is standard input
        holder_pid   INTEGER,
        holder_stamp TEXT,           -- boot id / start ticks of holder_pid
        holder_claim INTEGER,        -- which of that process's claims (runs on threads)
        claimed      TEXT            -- UTC, when the holder claimed it
      );
      PRAGMA user_version = 2;
    )sql",
};

}  // namespace

int SchemaVersionOf(SqliteDb& db) {
  return static_cast<int>(db.QueryInteger("PRAGMA user_version"));
}

void Migrate(SqliteDb& db) {
  SqliteTransaction transaction(db);
  // Read again under the write lock: another process may have migrated the
  // file while this one waited for it.
  for (int version = SchemaVersionOf(db); version < kSchemaVersion; ++version)
    db.Execute(kSteps[version]);
  transaction.Commit();
}

}  // namespace tarvexo::journal
