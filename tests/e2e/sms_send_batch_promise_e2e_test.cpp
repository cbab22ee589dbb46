// No row lost, none sent twice, beyond the happy path: runs of one batch
// that overlap, resumes that would reach the wrong batch, gateway or
// account, what the gateway said decides what a resume sends again, and a
// journal that fails or goes away mid-batch. Each counts the posts per row in
// the simulator's log: no row is taken twice, and no refusal reads as sent.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch_fixture.h"

namespace tarvexo::e2e {
namespace {

using namespace std::chrono_literals;

// Every row of the file taken exactly once.
void ExpectEachTakenOnce(const Posts& posts, int rows) {
  for (int line = 2; line < rows + 2; ++line) {
    const auto found = posts.Taken.find(line);
    EXPECT_EQ(found == posts.Taken.end() ? 0 : found->second, 1) << "line " << line;
  }
}

// No row taken more than once.
void ExpectNoneTakenTwice(const Posts& posts) {
  for (const auto& [line, count] : posts.Taken) EXPECT_LE(count, 1) << "line " << line;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Two runs of one batch started together, as an overlapping cron job or a
// double start would: one sends, the other sends nothing and says who does,
// or finds the batch done. Fresh runs, and resumes of a batch whose first
// run the gateway refused (a wrong password), the second with the right one.
TEST_F(BatchEndToEnd, RunsStartedTogetherSendEachRowOnce) {
  constexpr int kRounds = 8;
  constexpr int kRows = 6;
  RunningSim sim = StartGatewaySim({"--delay-ms", "10"});
  ASSERT_GT(sim.Port, 0);
  const std::string batch = WriteBatch(kRows);
  for (int round = 0; round < kRounds; ++round) {
    const bool resume = round % 2 == 1;
    const std::string id = "round " + std::to_string(round);
    std::vector<std::string> args{"--batch-id", id};
    if (resume) {
      // The first run: every row refused by the gateway, none taken.
      const ChildResult refused = Batch(sim, batch, {"--batch-id", id, "--password-stdin"},
                                        "wrong\n");
      ASSERT_EQ(refused.ExitStatus, 1) << refused.Err;
      ASSERT_TRUE(Contains(refused.Err, std::to_string(kRows) + " rows in the file, 0 sent, " +
                                            std::to_string(kRows) + " failed"))
          << refused.Err;
      args.push_back("--resume");
    }
    ChildProcess first(SMS_SEND_PATH, Args(sim, batch, args), Env());
    ChildProcess second(SMS_SEND_PATH, Args(sim, batch, args), Env());
    const ChildResult results[] = {first.Finish(60s), second.Finish(60s)};
    int sending = 0;
    for (const ChildResult& result : results) {
      if (result.ExitStatus == 0 && LinesOf(result.Out).size() == kRows) {
        ++sending;
        continue;
      }
      // The other one: refused while the batch ran, or found it done.
      const bool claimed = result.ExitStatus == 2 && Contains(result.Err, "is being sent right now by process");
      const bool done = resume ? result.ExitStatus == 0 && result.Out.empty() &&
                                     Contains(result.Err, std::to_string(kRows) + " skipped")
                               : result.ExitStatus == 2 && Contains(result.Err, "already holds batch");
      EXPECT_TRUE(claimed || done) << "round " << round << ": " << result.ExitStatus << "\n"
                                   << result.Err;
    }
    EXPECT_EQ(sending, 1) << "round " << round;
  }
  // Each round is a batch of its own: each row taken once per round.
  const Posts posts = PostsByLine(sim);
  for (int line = 2; line < kRows + 2; ++line) EXPECT_EQ(posts.Taken.at(line), kRounds) << line;
}

// A run idling under --rate still holds its batch: a resume meanwhile sends
// nothing; once the run has ended, a resume finds every row sent.
TEST_F(BatchEndToEnd, AResumeWhileARunIdlesUnderItsRateSendsNothing) {
  constexpr int kRows = 8;
  RunningSim sim = StartGatewaySim({});
  ASSERT_GT(sim.Port, 0);
  const std::string batch = WriteBatch(kRows);
  ChildProcess running(SMS_SEND_PATH, Args(sim, batch, {"--batch-id", "paced", "--rate", "4"}),
                       Env());
  ASSERT_TRUE(WaitForEntries("paced", "sent", 2));
  const ChildResult during = Batch(sim, batch, {"--batch-id", "paced", "--resume"});
  EXPECT_EQ(during.ExitStatus, 2) << during.Err;
  EXPECT_EQ(during.Out, "");
  EXPECT_TRUE(Contains(during.Err, "batch paced (" + batch +
                                       ") is being sent right now by process " +
                                       std::to_string(running.Pid())))
      << during.Err;
  const ChildResult ran = running.Finish(60s);
  EXPECT_EQ(ran.ExitStatus, 0) << ran.Err;
  const ChildResult after = Batch(sim, batch, {"--batch-id", "pac", "--resume"});
  EXPECT_EQ(after.ExitStatus, 0) << after.Err;
  EXPECT_TRUE(Contains(after.Err, ", batch paced: 8 rows in the file, 0 sent")) << after.Err;
  ExpectEachTakenOnce(PostsByLine(sim), kRows);
}

// A resume needs its batch, its gateway and its account; refused, it sends
// nothing anywhere.
TEST_F(BatchEndToEnd, AResumeThatWouldReachTheWrongBatchGatewayOrAccountSendsNothing) {
  constexpr int kRows = 4;
  RunningSim sim = StartGatewaySim({});
  RunningSim other = StartGatewaySim({"--account", "other:123456"});
  ASSERT_GT(sim.Port, 0);
  ASSERT_GT(other.Port, 0);
  const std::string batch = WriteBatch(kRows);
  const ChildResult first = Batch(sim, batch);
  ASSERT_EQ(first.ExitStatus, 0) << first.Err;

  // The file mended after its run: a new default id, which the journal does not hold.
  { std::ofstream(batch, std::ios::app) << "\n"; }
  const ChildResult edited = Batch(sim, batch, {"--resume"});
  EXPECT_EQ(edited.ExitStatus, 2);
  EXPECT_TRUE(Contains(edited.Err, "holds no batch ")) << edited.Err;
  EXPECT_TRUE(Contains(edited.Err, "sms-journal --batches")) << edited.Err;

  const ChildResult listed =
      RunToEnd(SMS_JOURNAL_PATH, {"--journal", JournalPath(), "--batches", "--format", "csv"}, {},
               "", 20s);
  const std::string original = LinesOf(listed.Out).at(1).substr(0, 64);
  const ChildResult resumed = Batch(sim, batch, {"--resume", "--batch-id", original.substr(0, 8)});
  EXPECT_EQ(resumed.ExitStatus, 0) << resumed.Err;
  EXPECT_TRUE(Contains(resumed.Err, "0 sent, 0 failed, 0 not sent, 0 unknown, 0 refused, 4 skipped"))
      << resumed.Err;

  const std::vector<std::string> elsewhere[] = {
      {"--url", Url(other)},
      {"--user", "other"},
  };
  for (const auto& change : elsewhere) {
    std::vector<std::string> args{"--batch", batch, "--resume", "--batch-id", original};
    args.insert(args.begin(), change.begin(), change.end());
    if (change.front() != "--url") args.insert(args.begin(), {"--url", Url(sim)});
    const ChildResult moved = RunToEnd(SMS_SEND_PATH, args, Env(), "", 60s);
    EXPECT_EQ(moved.ExitStatus, 2) << change.front();
    EXPECT_EQ(moved.Out, "");
    EXPECT_TRUE(Contains(moved.Err, "was sent to " + Url(sim) +
                                        " as account \"demo@example.com\", and this run would "
                                        "send to " +
                                        (change.front() == "--url" ? Url(other) : Url(sim)) +
                                        " as account \"" +
                                        (change.front() == "--user" ? "other" : "demo@example.com")))
        << moved.Err;
  }
  EXPECT_TRUE(PostsByLine(other).All.empty());
  ExpectEachTakenOnce(PostsByLine(sim), kRows);
}

// A gateway that answers 503 may have taken every message (the simulator
// does): the rows read as unknown, and a plain resume sends none again.
TEST_F(BatchEndToEnd, RepliesOf503AreUnknownAndAPlainResumeSendsNoneAgain) {
  constexpr int kRows = 4;
  RunningSim sim = StartGatewaySim({"--reply-status", "503"});
  ASSERT_GT(sim.Port, 0);
  const std::string batch = WriteBatch(kRows);
  const ChildResult first = Batch(sim, batch, {"--batch-id", "busy"});
  EXPECT_EQ(first.ExitStatus, 1);
  EXPECT_TRUE(Contains(first.Err, "4 rows in the file, 0 sent, 0 failed, 0 not sent, 4 unknown"))
      << first.Err;
  EXPECT_EQ(EntriesWithStatus("busy", "unknown"), kRows);
  const ChildResult resumed = Batch(sim, batch, {"--batch-id", "busy", "--resume"});
  EXPECT_EQ(resumed.ExitStatus, 1);
  EXPECT_EQ(resumed.Out, "");
  EXPECT_TRUE(Contains(resumed.Err, "0 sent, 0 failed, 0 not sent, 4 unknown, 0 refused, 0 skipped"))
      << resumed.Err;
  const Posts posts = PostsByLine(sim);
  ExpectEachTakenOnce(posts, kRows);
  for (const auto& [line, count] : posts.All) EXPECT_EQ(count, 1) << "line " << line;
}

// Exit status 2 says nothing was sent: a journal that fails after rows went
// out ends the batch with 1, its summary naming the fault, and a resume
// sends the rest, none twice.
TEST_F(BatchEndToEnd, AJournalThatFailsMidBatchStopsItWithOne) {
  constexpr int kRows = 6;
  RunningSim sim = StartGatewaySim({});
  ASSERT_GT(sim.Port, 0);
  const std::string batch = WriteBatch(kRows);
  const std::string other = (dir_ / "other.csv").string();
  { std::ofstream(other) << "number,message\n13800138000,another batch\n"; }
  ASSERT_EQ(Batch(sim, other).ExitStatus, 0);  // makes the journal
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(JournalPath().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER fourth BEFORE INSERT ON sends "
                         "WHEN (SELECT count(*) FROM sends WHERE batch_id = 'mid') >= 3 "
                         "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  const ChildResult failed = Batch(sim, batch, {"--batch-id", "mid"});
  EXPECT_EQ(failed.ExitStatus, 1) << failed.Err;
  EXPECT_EQ(LinesOf(failed.Out).size(), 3u);
  EXPECT_TRUE(Contains(failed.Err, ":5: The send journal " + JournalPath() +
                                       " cannot be written (cannot record the send: step: the "
                                       "disk is full), so nothing was sent"))
      << failed.Err;
  EXPECT_TRUE(Contains(failed.Err, "6 rows in the file, 3 sent, 0 failed, 3 not sent, 0 unknown, "
                                   "0 refused, 0 skipped; 3 SMS sent; stopped: the send journal failed: " +
                                       JournalPath() + ": cannot record the send: step: the disk is full\n"))
      << failed.Err;

  // Failing at the first row, nothing went out: that is exit status 2.
  const ChildResult none = Batch(sim, batch, {"--batch-id", "mid", "--resume"});
  EXPECT_EQ(none.ExitStatus, 2) << none.Err;
  EXPECT_EQ(none.Out, "");

  ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER fourth", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const ChildResult resumed = Batch(sim, batch, {"--batch-id", "mid", "--resume"});
  EXPECT_EQ(resumed.ExitStatus, 0) << resumed.Err;
  EXPECT_EQ(LinesOf(resumed.Out).size(), 3u);
  ExpectEachTakenOnce(PostsByLine(sim), kRows);
}

// A journal deleted while its batch runs takes its rows with it: the run
// stops before the next request, and names the file.
TEST_F(BatchEndToEnd, AJournalDeletedMidBatchStopsIt) {
  constexpr int kRows = 20;
  RunningSim sim = StartGatewaySim({});
  ASSERT_GT(sim.Port, 0);
  const std::string batch = WriteBatch(kRows);
  ChildProcess running(SMS_SEND_PATH, Args(sim, batch, {"--batch-id", "gone", "--rate", "10"}),
                       Env());
  ASSERT_TRUE(WaitForEntries("gone", "sent", 2));
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(JournalPath() + suffix);
  const ChildResult stopped = running.Finish(60s);
  EXPECT_EQ(stopped.ExitStatus, 1) << stopped.Err;
  EXPECT_TRUE(Contains(stopped.Err, "The send journal " + JournalPath() +
                                        " cannot be written (the file was deleted after this "
                                        "program opened it"))
      << stopped.Err;
  const std::size_t sent = LinesOf(stopped.Out).size();
  EXPECT_LT(sent, static_cast<std::size_t>(kRows));
  const Posts posts = PostsByLine(sim);
  EXPECT_EQ(posts.All.size(), sent) << "no request after the one that found the file gone";
  ExpectNoneTakenTwice(posts);
}

}  // namespace
}  // namespace tarvexo::e2e
