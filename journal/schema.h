// The journal's tables, as numbered steps keyed by PRAGMA user_version.
#pragma once

#include "journal/sqlite_db.h"

namespace tarvexo::journal {

// The version this program writes and reads.
inline constexpr int kSchemaVersion = 2;

// PRAGMA user_version of the file.
int SchemaVersionOf(SqliteDb& db);

// Brings an older file to kSchemaVersion in one transaction, so a failure
// leaves it as it was. Throws SqliteError; the caller refuses a newer file
// before calling.
void Migrate(SqliteDb& db);

}  // namespace tarvexo::journal
