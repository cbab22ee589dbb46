// Recording sends and reading them back.
#include "journal/journal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "journal/process_identity.h"
#include "journal_fixture.h"

namespace tarvexo::journal {
namespace {

using namespace std::chrono_literals;
using testing::EndedPid;
using testing::RunSql;
using testing::SampleSend;
using testing::TempFolder;

// A clock that moves one second per reading, so each row has its own time.
JournalOptions SteppingClock(Clock::time_point start) {
  JournalOptions options;
  auto next = std::make_shared<Clock::time_point>(start);
  options.Now = [next] {
    const auto now = *next;
    *next += 1s;
    return now;
  };
  return options;
}

constexpr auto kMarch1 = std::chrono::sys_days(std::chrono::year(2024) / 3 / 1);

TEST(Journal, RecordsASendAndItsOutcome) {
  TempFolder folder;
  Journal journal(folder.File("j.sqlite"), Journal::Mode::Write,
                  SteppingClock(Clock::time_point(kMarch1 + 5h + 123ms)));
  NewSend send = SampleSend();
  send.GatewayUrl = "http://user:secret@127.0.0.1:18086/sdk/send";
  send.BatchId = "b1";
  send.BatchLine = 7;

  const std::int64_t id = journal.BeginSend(send);
  std::vector<Entry> rows = journal.List();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Status, "posting");
  EXPECT_EQ(rows[0].Finished, "");

  journal.FinishSend(id, Status::Sent, "0 发送成功");
  rows = journal.List();
  ASSERT_EQ(rows.size(), 1u);
  const Entry& row = rows[0];
  EXPECT_EQ(row.Id, id);
  EXPECT_EQ(row.Started, "2024-03-01T05:00:00.123Z");
  EXPECT_EQ(row.Finished, "2024-03-01T05:00:01.123Z");
  EXPECT_EQ(row.Origin, "sms-send");
  EXPECT_EQ(row.GatewayUrl, "http://127.0.0.1:18086/sdk/send");
  EXPECT_EQ(row.Account, "demo@example.com");
  EXPECT_EQ(row.Number, "13800138000");
  EXPECT_EQ(row.Message, "短信内容");
  EXPECT_EQ(row.BusinessId, "20240301130509");
  EXPECT_EQ(row.Status, "sent");
  EXPECT_EQ(row.Result, "0 发送成功");
  EXPECT_EQ(row.BatchId, "b1");
  EXPECT_EQ(row.BatchLine, 7);
  EXPECT_EQ(row.ProcessId, getpid());
}

TEST(Journal, ListsNewestFirstAndFilters) {
  TempFolder folder;
  Journal journal(folder.File("j.sqlite"), Journal::Mode::Write,
                  SteppingClock(Clock::time_point(kMarch1)));
  // Rows start at 00:00:00, 00:00:02, 00:00:04 and 00:00:06 (finishing takes a tick).
  const Status outcomes[] = {Status::Sent, Status::Failed, Status::NotSent, Status::Sent};
  const char* numbers[] = {"111", "222", "111", "333"};
  for (int i = 0; i < 4; ++i) {
    NewSend send = SampleSend(numbers[i]);
    if (i >= 2) send.BatchId = "batch";
    journal.FinishSend(journal.BeginSend(send), outcomes[i], "r" + std::to_string(i));
  }

  const auto results = [&](const Filter& filter) {
    std::string seen;
    for (const Entry& row : journal.List(filter)) seen += row.Result + " ";
    return seen;
  };
  const auto with = [](auto set) {
    Filter filter;
    set(filter);
    return filter;
  };
  struct Case {
    const char* name;
    Filter filter;
    std::string expected;
  };
  const Case cases[] = {
      {"all", {}, "r3 r2 r1 r0 "},
      {"since", with([](Filter& f) { f.Since = "2024-03-01T00:00:02.000Z"; }), "r3 r2 r1 "},
      {"until is exclusive", with([](Filter& f) { f.Until = "2024-03-01T00:00:04.000Z"; }), "r1 r0 "},
      {"statuses", with([](Filter& f) { f.Statuses = {"sent", "not-sent"}; }), "r3 r2 r0 "},
      {"number", with([](Filter& f) { f.Number = "111"; }), "r2 r0 "},
      {"batch", with([](Filter& f) { f.BatchId = "batch"; }), "r3 r2 "},
      {"together", with([](Filter& f) { f.Statuses = {"sent"}, f.Number = "111"; }), "r0 "},
      {"nothing matches", with([](Filter& f) { f.Number = "999"; }), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(results(c.filter), c.expected) << c.name;
}

TEST(Journal, PostingOfAnEndedProcessReadsAsUnknown) {
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  { Journal create(path); }
  const ProcessIdentity self = CurrentProcess();
  ASSERT_FALSE(self.Stamp.empty());
  const std::string reusedStamp = self.Stamp.substr(0, self.Stamp.find('/')) + "/1";
  struct Row {
    const char* result;
    std::int64_t pid;
    std::string stamp;  // empty: NULL
    const char* expected;
  };
  const Row rows[] = {
      {"this process", self.Pid, self.Stamp, "posting"},
      {"ended process", EndedPid(), "x/1", "unknown"},
      {"pid reused by another process", self.Pid, reusedStamp, "unknown"},
      {"earlier boot", self.Pid, "another-boot" + self.Stamp.substr(self.Stamp.find('/')), "unknown"},
      {"no stamp, pid alive", self.Pid, "", "posting"},
      {"no stamp, pid gone", EndedPid(), "", "unknown"},
  };
  for (const Row& row : rows) {
    const std::string stamp = row.stamp.empty() ? "NULL" : "'" + row.stamp + "'";
    RunSql(path, "INSERT INTO sends (started, origin, gateway_url, account, number, message, "
                 "business_id, status, result, pid, process_stamp) VALUES "
                 "('2024-03-01T00:00:00.000Z', 'window', 'u', 'a', 'n', 'm', 'b', 'posting', '" +
                     std::string(row.result) + "', " + std::to_string(row.pid) + ", " + stamp +
                     ")");
  }
  Journal journal(path, Journal::Mode::Read);
  std::map<std::string, std::string> read;
  for (const Entry& entry : journal.List()) read[entry.Result] = entry.Status;
  for (const Row& row : rows) EXPECT_EQ(read[row.result], row.expected) << row.result;

  Filter unknownOnly;
  unknownOnly.Statuses = {"unknown"};
  EXPECT_EQ(journal.List(unknownOnly).size(), 4u);
}

TEST(Journal, BatchLinesReadByTheirLatestEntry) {
  TempFolder folder;
  Journal journal(folder.File("j.sqlite"));
  EXPECT_FALSE(journal.HasBatch("b"));
  const auto record = [&](std::int64_t line, Status status) {
    NewSend send = SampleSend();
    send.BatchId = "b";
    send.BatchLine = line;
    const auto id = journal.BeginSend(send);
    if (status != Status::Posting) journal.FinishSend(id, status, "");
  };
  record(2, Status::NotSent);
  record(3, Status::Sent);
  record(2, Status::Sent);  // resent
  record(4, Status::Posting);
  NewSend other = SampleSend();
  other.BatchId = "other";
  other.BatchLine = 2;
  journal.FinishSend(journal.BeginSend(other), Status::Failed, "");

  EXPECT_TRUE(journal.HasBatch("b"));
  const auto latest = journal.LatestByLine("b");
  ASSERT_EQ(latest.size(), 3u);
  EXPECT_EQ(latest.at(2).Status, "sent");
  EXPECT_EQ(latest.at(3).Status, "sent");
  EXPECT_EQ(latest.at(4).Status, "posting");  // this process still runs
}

// Another process's transaction on the file, held from Hold() until Release():
// the holder says when it has the lock, the test says when to let go.
class WriteLockHolder {
 public:
  explicit WriteLockHolder(const std::string& path) : path_(path) {}
  ~WriteLockHolder() {
    if (thread_.joinable()) Release();
  }

  void Hold() {
    std::promise<bool> held;
    std::future<bool> isHeld = held.get_future();
    thread_ = std::thread([this, held = std::move(held)]() mutable {
      sqlite3* db = nullptr;
      sqlite3_open(path_.c_str(), &db);
      held.set_value(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK);
      release_.get_future().wait();
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    });
    ASSERT_TRUE(isHeld.get()) << "the holder did not get the write lock";
  }

  void Release() {
    release_.set_value();
    thread_.join();
  }

 private:
  std::string path_;
  std::promise<void> release_;
  std::thread thread_;
};

TEST(Journal, OutcomeWaitsOutABriefLockAndFailsOnALongOne) {
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  // Patient: the lock fails each attempt at once, and the attempts last far
  // longer than the test holds the lock.
  JournalOptions patient;
  patient.BusyTimeoutMs = 1;
  patient.FinishAttempts = 1000;
  patient.FinishPause = 10ms;
  Journal waiting(path, Journal::Mode::Write, patient);
  const auto waitingId = waiting.BeginSend(SampleSend());
  // Impatient: three short attempts, all while the lock is held.
  JournalOptions impatient;
  impatient.BusyTimeoutMs = 20;
  impatient.FinishAttempts = 3;
  impatient.FinishPause = 10ms;
  Journal failing(path, Journal::Mode::Write, impatient);
  const auto failingId = failing.BeginSend(SampleSend());

  {
    WriteLockHolder holder(path);
    holder.Hold();
    auto finished = std::async(std::launch::async,
                               [&] { waiting.FinishSend(waitingId, Status::Sent, "0"); });
    // It cannot finish while the lock is held, only wait or fail.
    EXPECT_EQ(finished.wait_for(50ms), std::future_status::timeout);
    holder.Release();
    EXPECT_NO_THROW(finished.get());
  }
  for (const Entry& entry : waiting.List()) {
    if (entry.Id == waitingId) {
      EXPECT_EQ(entry.Status, "sent");
    }
  }

  WriteLockHolder holder(path);
  holder.Hold();
  try {
    failing.FinishSend(failingId, Status::Failed, "x");
    ADD_FAILURE() << "no error while another writer held the file";
  } catch (const JournalError& error) {
    EXPECT_EQ(error.Path, path);
    EXPECT_NE(error.Reason.find("cannot record the outcome"), std::string::npos) << error.Reason;
  }
}

TEST(Journal, ReadModeNeedsAnExistingJournal) {
  TempFolder folder;
  const std::string missing = folder.File("none.sqlite");
  EXPECT_THROW(Journal(missing, Journal::Mode::Read), JournalError);
  EXPECT_FALSE(std::filesystem::exists(missing));

  const std::string empty = folder.File("empty.sqlite");
  RunSql(empty, "CREATE TABLE other (x)");
  try {
    Journal journal(empty, Journal::Mode::Read);
    ADD_FAILURE() << "a file without a journal was read";
  } catch (const JournalError& error) {
    EXPECT_EQ(error.Reason, "it holds no send journal");
  }
}

}  // namespace
}  // namespace tarvexo::journal
