// Makes a journal of ROWS rows as a few months of batches would leave it,
// for the benchmarks of its readers (the window, sms-journal beside the
// sqlite3 shell): one row every few seconds back from 2026-06-01, Chinese
// messages of 40 to 70 characters, batch rows with SHA-256 ids, replies and
// error texts, every status (a few posting rows of a process that has ended).
// Ten rows, spread out, hold the rare text "rare-needle" in their message, so
// a filter for it scans every row and finds almost nothing.
//   journal_fill FILE [ROWS]   ROWS defaults to 1,000,000
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "journal/entry.h"
#include "journal/journal.h"

namespace {

constexpr const char* kStatuses[] = {"sent", "sent", "sent", "sent", "sent", "sent",
                                     "failed", "not-sent", "unknown", "sent"};
constexpr const char* kWords[] = {"尊敬的客户", "您的快递", "已到达", "请凭取件码", "前往",
                                  "菜鸟驿站", "领取", "会议改到", "下午三点", "谢谢",
                                  "验证码", "五分钟内有效", "退订回T", "本月账单", "已出"};

void Check(int code, sqlite3* db, const char* what) {
  if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW) return;
  std::fprintf(stderr, "journal_fill: %s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: journal_fill FILE [ROWS]\n");
    return 2;
  }
  const std::string path = argv[1];
  const long rows = argc > 2 ? std::atol(argv[2]) : 1000000;
  { tarvexo::journal::Journal make(path); }  // the schema, as the programs make it

  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db, "open");
  Check(sqlite3_exec(db, "PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr), db, "begin");
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(
            db,
            "INSERT INTO sends (started, finished, origin, gateway_url, account, number, message, "
            "business_id, status, result, batch_id, batch_line, pid, process_stamp) "
            "VALUES (?1, ?2, ?3, 'http://sms.example.net/sdk/send', 'operator@example.com', ?4, "
            "?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
            -1, &insert, nullptr),
        db, "prepare");

  std::mt19937 random(22);
  using namespace std::chrono;
  const auto end = tarvexo::journal::MilliTime(sys_days(year(2026) / 6 / 1));
  auto when = end - milliseconds(static_cast<long long>(rows) * 7000);
  std::string batch;
  long batchLine = 0;
  for (long i = 0; i < rows; ++i) {
    when += milliseconds(1000 + random() % 12000);
    // Most rows come in batches of a few thousand; the rest one at a time.
    if (batchLine == 0 && random() % 4 != 0) {
      char id[65];
      for (int d = 0; d < 64; ++d) id[d] = "0123456789abcdef"[random() % 16];
      id[64] = 0;
      batch = id;
      batchLine = 1 + random() % 5000;
    }
    std::string message;
    for (int w = 0, words = 6 + static_cast<int>(random() % 6); w < words; ++w)
      message += kWords[random() % std::size(kWords)];
    if (i % (rows / 10 + 1) == rows / 20) message += " rare-needle";
    char number[16];
    std::snprintf(number, sizeof number, "13%09u", static_cast<unsigned>(random() % 1000000000));
    const char* status = kStatuses[random() % std::size(kStatuses)];
    if (i % 100000 == 99999) status = "posting";
    const bool ok = std::string(status) == "sent";
    const std::string started = tarvexo::journal::UtcTimestamp(when);
    const std::string finished = tarvexo::journal::UtcTimestamp(when + milliseconds(80 + random() % 400));
    const std::string result = ok ? "0 发送成功" : std::string(status) == "failed"
                                                     ? "HTTP/1.0 500 Internal Server Error."
                                                     : "Read Timeout.";
    char business[32];
    std::snprintf(business, sizeof business, "2026%010ld", i);
    sqlite3_bind_text(insert, 1, started.c_str(), -1, SQLITE_TRANSIENT);
    if (std::string(status) == "posting") sqlite3_bind_null(insert, 2);
    else sqlite3_bind_text(insert, 2, finished.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, batch.empty() || batchLine == 0 ? "window" : "sms-send", -1,
                      SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, number, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, message.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 6, business, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 7, status, -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 8, result.c_str(), -1, SQLITE_TRANSIENT);
    if (batchLine > 0) {
      sqlite3_bind_text(insert, 9, batch.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert, 10, batchLine);
      --batchLine;
    } else {
      sqlite3_bind_null(insert, 9);
      sqlite3_bind_null(insert, 10);
    }
    sqlite3_bind_int64(insert, 11, 4000000 + i / 5000);  // long gone
    sqlite3_bind_text(insert, 12, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0/123456", -1, SQLITE_STATIC);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db,
        "commit");
  sqlite3_close(db);
  return 0;
}
