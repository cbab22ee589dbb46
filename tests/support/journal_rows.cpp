/*
 * Fills a test journal with many rows in one SQL statement. The Journal is opened once so its file
 * and tables exist, then a single INSERT runs over a recursive count from 1 to count.
 */
#include "support/journal_rows.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

#include "journal/journal.h"

namespace tarvexo::testing {

namespace {

// The id of a process that has ended: a child, reaped.
std::int64_t EndedPid() {
  // The child exits at once and is reaped, so the returned pid no longer names a running process.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

}  // namespace

void AddJournalRows(const std::string& path, int count) {
  { journal::Journal make(path); }
  // A count of zero or less leaves an empty journal.
  if (count <= 0) return;
  const std::int64_t endedPid = EndedPid();
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
  char sql[2048];
  // Doubled percent signs survive snprintf as SQL's own. count is used both as the loop bound and
  // as the modulus: with count 10 and i 3, 23757 % 10 is 7, and 7 / 3 is 2 seconds.
  std::snprintf(
      sql, sizeof sql,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d) "
      "INSERT INTO sends (id, started, finished, origin, gateway_url, account, number, message, "
      "business_id, status, result, batch_id, batch_line, pid, process_stamp) "
      "SELECT i, strftime('%%Y-%%m-%%dT%%H:%%M:%%S', '2024-03-01', "
      "'+' || (((i * 7919) %% %d) / 3) || ' seconds') || '.000Z', "
      "'2024-03-01T00:00:00.000Z', 'sms-send', 'http://gw/sdk/send', 'demo', "
      "'1380000' || printf('%%04d', i %% 1000), "
      "'message ' || i || CASE WHEN i %% 10 = 0 THEN ' 50%%_off' ELSE '' END "
      "|| CASE WHEN i %% 100 = 0 THEN ' 你好' ELSE '' END, '20240301000000', "
      "CASE i %% 5 WHEN 0 THEN 'sent' WHEN 1 THEN 'failed' WHEN 2 THEN 'not-sent' "
      "WHEN 3 THEN 'unknown' ELSE 'posting' END, 'result ' || i, "
      "CASE WHEN i %% 2 = 0 THEN 'batch-' || (i %% 3) END, i, %lld, NULL FROM n",
      count, count, static_cast<long long>(endedPid));
  char* message = nullptr;
  const int code = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  // The message is copied before sqlite3_free releases it, and the handle is closed before any
  // throw so it is not left open.
  const std::string reason = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  if (code != SQLITE_OK) throw std::runtime_error("cannot add rows: " + reason);
}

}  // namespace tarvexo::testing
