// The journal's batches: one run at a time holds a batch, however runs start
// and end; the summaries `sms-journal --batches` lists; and the ids a
// shortened or partial id names.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "journal/journal.h"
#include "journal/process_identity.h"
#include "journal_fixture.h"

namespace tarvexo::journal {
namespace {

using testing::EndedPid;
using testing::RunSql;
using testing::SampleSend;
using testing::TempFolder;

// A long id in hex digits, used wherever a batch id is long enough for ShortBatchId to shorten.
constexpr char kSha[] = "3219ff29aa0c4e8d9b7f1a2c3d4e5f60718293a4b5c6d7e8f90a1b2c3db899f5";

// Writes a claim row straight into the batches table without BatchClaim, as a run that ended
// without releasing would leave it. The batch and stamp are spliced into the SQL text, so they
// must hold no single quote.
void LeaveClaim(const std::string& path, const std::string& batch, std::int64_t pid,
                const std::string& stamp, std::int64_t claim) {
  RunSql(path, "INSERT INTO batches (batch_id, file_name, holder_pid, holder_stamp, holder_claim, "
               "claimed) VALUES ('" + batch + "', 'f.csv', " + std::to_string(pid) + ", '" + stamp +
                   "', " + std::to_string(claim) + ", '2024-03-01T00:00:00.000Z')");
}

TEST(BatchClaims, OneRunAtATimeAndNoneStale) {
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  Journal journal(path);
  const ProcessIdentity self = CurrentProcess();
  // The stamp is a boot part, a slash, then a per-process part; the rows below build forged stamps
  // from these two halves.
  const std::string bootId = self.Stamp.substr(0, self.Stamp.find('/'));

  {
    BatchClaim claim(journal, "b", "f.csv");
    // A second Journal on the same file in the same process must still be refused the same batch,
    // so a claim holds across connections.
    Journal other(path);  // another thread's connection, as a batch window would have
    try {
      BatchClaim second(other, "b", "f.csv");
      ADD_FAILURE() << "a second run of the batch in this process claimed it";
    } catch (const BatchClaimed& claimed) {
      EXPECT_EQ(claimed.ProcessId, self.Pid);
      EXPECT_EQ(claimed.BatchId, "b");
    }
    // A different batch id is claimed freely while b is held, and that temporary claim is released
    // at the end of the statement.
    EXPECT_NO_THROW(BatchClaim(other, "another batch", "g.csv"));
  }
  // Leaving the block ran the first claim's destructor, which released b.
  EXPECT_NO_THROW(BatchClaim(journal, "b", "f.csv")) << "released when the first ended";

  // Claims left behind by runs that ended without giving them up.
  const struct {
    const char* name;
    std::int64_t pid;
    std::string stamp;
  } stale[] = {
      {"kill -9", EndedPid(), bootId + "/1"},
      {"its id now another process", self.Pid, bootId + "/1"},
      {"an earlier boot", self.Pid, "earlier-boot/" + self.Stamp.substr(self.Stamp.find('/') + 1)},
      {"this process, a claim it gave up without writing so", self.Pid, self.Stamp},
  };
  // Each row's claim must be taken over, even in the last row, whose pid and stamp are exactly
  // this process's own.
  for (const auto& row : stale) {
    // &row - stale is the row's index, which gives the batches stale 0 to stale 3.
    const std::string batch = "stale " + std::to_string(&row - stale);
    LeaveClaim(path, batch, row.pid, row.stamp, 987654);
    EXPECT_NO_THROW(BatchClaim(journal, batch, "f.csv")) << row.name;
  }
}

TEST(BatchClaims, AnotherLiveProcessHoldsItUntilItEnds) {
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  Journal journal(path);
  int release[2], claimed[2];
  ASSERT_EQ(pipe(release), 0);
  ASSERT_EQ(pipe(claimed), 0);
  const pid_t child = fork();
  // The child takes the claim in its own process, tells the parent over the claimed pipe, then
  // blocks until the release pipe closes. Only a negative read is retried, so EOF or a byte ends
  // the wait.
  if (child == 0) {
    close(release[1]);
    Journal own(path);
    BatchClaim claim(own, "b", "f.csv");
    const char byte = 1;
    if (write(claimed[1], &byte, 1) != 1) _exit(2);
    char ignored;
    while (read(release[0], &ignored, 1) < 0) {
    }
    _exit(0);  // no release: the claim stays in the file, as after kill -9
  }
  close(release[0]);
  char byte = 0;
  // Waiting for the child's byte ensures the claim exists before the parent tries for it.
  ASSERT_EQ(read(claimed[0], &byte, 1), 1);
  try {
    BatchClaim claim(journal, "b", "f.csv");
    ADD_FAILURE() << "claimed while another process held it";
  } catch (const BatchClaimed& holder) {
    EXPECT_EQ(holder.ProcessId, child);
    // Since is a stamp of 24 characters, the length of the form 2024-03-01T00:00:00.000Z.
    EXPECT_EQ(holder.Since.size(), 24u) << holder.Since;
  }
  // Closing the last write end makes the child's read return 0, and the child exits.
  close(release[1]);
  siginfo_t info{};
  // WNOWAIT waits for the exit without reaping the child, so its pid still exists, as a zombie,
  // when the claim is tried.
  waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT);
  EXPECT_NO_THROW(BatchClaim(journal, "b", "f.csv")) << "its holder is a zombie now";
  int status = 0;
  // Now reaped, the pid is gone entirely.
  waitpid(child, &status, 0);
  EXPECT_NO_THROW(BatchClaim(journal, "b", "f.csv")) << "its holder is gone";
}

// Runs started in the same moment, each in a process of its own: exactly one
// holds the batch, every time.
TEST(BatchClaims, RunsStartedTogetherTakeTurns) {
  constexpr int kRounds = 10;
  constexpr int kRuns = 4;
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  { Journal create(path); }
  for (int round = 0; round < kRounds; ++round) {
    int start[2], done[2];
    ASSERT_EQ(pipe(start), 0);
    ASSERT_EQ(pipe(done), 0);
    std::vector<pid_t> runs;
    for (int i = 0; i < kRuns; ++i) {
      const pid_t run = fork();
      if (run == 0) {
        close(start[1]);
        close(done[1]);
        Journal own(path);
        char byte;
        // Each child blocks on a pipe that nobody writes. The read returns 0 only when the parent
        // closes start[1], which starts all four at once; a byte or an error exits with 3.
        if (read(start[0], &byte, 1) != 0) _exit(3);  // all go when the pipe closes
        try {
          BatchClaim claim(own, "round " + std::to_string(round), "f.csv");
          // The winner keeps the claim until the write end of done closes.
          while (read(done[0], &byte, 1) < 0) {
          }
          _exit(0);
        } catch (const BatchClaimed&) {
          _exit(1);
        } catch (...) {
          _exit(2);
        }
      }
      runs.push_back(run);
    }
    // Each child closed its own copies of start[1] and done[1], so only the parent's copies keep
    // the pipes open until it closes them here.
    close(start[0]);
    close(done[0]);
    close(start[1]);
    // The losers end at once; the winner holds until told.
    int holders = 0, refused = 0;
    // The losers exit at once and are reaped first. The holder exits 0 only after done closes, so
    // it is waited for on its own below.
    for (int ended = 0; ended < kRuns - 1; ++ended) {
      int status = 0;
      const pid_t run = wait(&status);
      ASSERT_GT(run, 0);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 1) ++refused;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++holders;
    }
    close(done[1]);
    int status = 0;
    ASSERT_GT(wait(&status), 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++holders;
    EXPECT_EQ(holders, 1) << "round " << round;
    EXPECT_EQ(refused, kRuns - 1) << "round " << round;
  }
}

TEST(BatchSummaries, LinesCountedByTheirLatestEntryNewestFirst) {
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  Journal journal(path);
  // The clock starts at day 19783 after the epoch, 2024-03-01 by the stamps expected below, and
  // each call advances it one minute.
  int minute = 0;
  JournalOptions options;
  options.Now = [&minute] {
    return Clock::time_point(std::chrono::hours(24 * 19783) + std::chrono::minutes(minute++));
  };
  Journal timed(path, Journal::Mode::Write, options);
  const auto record = [&](const std::string& batch, std::int64_t line, Status status) {
    NewSend send = SampleSend();
    send.BatchId = batch;
    send.BatchLine = line;
    const auto id = timed.BeginSend(send);
    // Rows left as Posting are begun only, never finished.
    if (status != Status::Posting) timed.FinishSend(id, status, "");
  };
  { BatchClaim named(timed, kSha, "list.csv"); }
  record(kSha, 2, Status::NotSent);
  record(kSha, 3, Status::Failed);
  record("older", 2, Status::Sent);
  record(kSha, 2, Status::Sent);  // resent
  record(kSha, 4, Status::Unknown);
  record(kSha, 5, Status::Posting);  // this process still runs
  timed.FinishSend(timed.BeginSend(SampleSend()), Status::Sent, "");  // no batch
  // A posting row of the older batch with an ended pid, inserted directly, counts as Unknown.
  RunSql(path, "INSERT INTO sends (started, origin, gateway_url, account, number, message, "
               "business_id, status, batch_id, batch_line, pid, process_stamp) VALUES "
               "('2024-03-01T00:00:00.000Z', 'sms-send', 'u', 'a', 'n', 'm', 'b', 'posting', "
               "'older', 3, " + std::to_string(EndedPid()) + ", 'x/1')");

  // The send with no batch forms no summary, and kSha comes first because its entries are the
  // newer.
  const std::vector<BatchSummary> batches = journal.Batches();
  ASSERT_EQ(batches.size(), 2u);
  const BatchSummary& newest = batches[0];
  EXPECT_EQ(newest.BatchId, kSha);
  EXPECT_EQ(newest.FileName, "list.csv");
  // Each step reads the clock: the claim, then each send's start and end.
  EXPECT_EQ(newest.FirstStarted, "2024-03-01T00:01:00.000Z");
  // Minutes: the claim takes 0, and kSha's sends start at 1, 3, 7, 9 and 11 around older's at 5,
  // so the last start is 00:11.
  EXPECT_EQ(newest.LastStarted, "2024-03-01T00:11:00.000Z");
  EXPECT_EQ(newest.Lines, 4);
  EXPECT_EQ(newest.Sent, 1);
  EXPECT_EQ(newest.Failed, 1);
  EXPECT_EQ(newest.NotSent, 0);
  EXPECT_EQ(newest.Unknown, 1);
  EXPECT_EQ(newest.Posting, 1);
  EXPECT_EQ(newest.SendingProcess, std::nullopt) << "its claim was given up";
  const BatchSummary& older = batches[1];
  EXPECT_EQ(older.BatchId, "older");
  EXPECT_EQ(older.FileName, "") << "no run recorded its file";
  EXPECT_EQ(older.Lines, 2);
  EXPECT_EQ(older.Sent, 1);
  EXPECT_EQ(older.Unknown, 1) << "posting of a process that ended";

  BatchClaim claim(timed, "older", "again.csv");
  EXPECT_EQ(journal.Batches()[1].SendingProcess, CurrentProcess().Pid);
  EXPECT_EQ(journal.Batches()[1].FileName, "again.csv");
}

TEST(BatchIds, AShortenedOrPartialIdNamesItsBatch) {
  TempFolder folder;
  Journal journal(folder.File("j.sqlite"));
  std::string twin = kSha;
  // Four characters near the end are replaced, so the twin shares its first eight characters with
  // kSha but not the final six that ShortBatchId shows.
  twin.replace(60, 4, "0000");
  for (const std::string& batch : {std::string(kSha), twin, std::string("march"),
                                   std::string("march-2")}) {
    NewSend send = SampleSend();
    send.BatchId = batch;
    send.BatchLine = 2;
    journal.BeginSend(send);
  }
  // A long id shows as its first eight and last six characters joined by an ellipsis; a short id
  // shows whole.
  EXPECT_EQ(ShortBatchId(kSha), "3219ff29…b899f5");
  EXPECT_EQ(ShortBatchId("march"), "march");
  using Ids = std::vector<std::string>;
  // A shown id matches by its beginning, with the ellipsis or three dots standing for any middle,
  // and the ids come back sorted. A whole id matches only itself, even when it begins another, and
  // text that starts with the ellipsis finds nothing.
  const struct {
    const char* shown;
    Ids ids;
  } rows[] = {
      {kSha, {kSha}},
      {"3219ff29…b899f5", {kSha}},
      {"3219ff29...b899f5", {kSha}},
      {"3219ff29…", {twin, kSha}},
      {"3219ff29", {twin, kSha}},
      {"3219ff29aa0c4e8d9b7f1a2c3d4e5f60718293a4b5c6d7e8f90a1b2c3db89", {kSha}},
      {"march", {"march"}},  // the whole id, though it begins another
      {"marc", {"march", "march-2"}},
      {"march-", {"march-2"}},
      {"4219ff29", {}},
      {"…b899f5", {}},  // no beginning: not looked for
      {"", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(journal.BatchIdsNamed(row.shown), row.ids) << row.shown;
  // The second argument caps how many ids come back.
  EXPECT_EQ(journal.BatchIdsNamed("3219ff29", 1).size(), 1u);
}

TEST(BatchClaims, AnOlderJournalGetsItsBatchesTable) {
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  { Journal create(path); }
  // Dropping the table and setting user_version to 1 gives a journal laid out as before it had
  // batches.
  RunSql(path, "DROP TABLE batches; PRAGMA user_version = 1;");
  {
    Journal reader(path, Journal::Mode::Read);
    // A reader adds no table, so it lists no batches.
    EXPECT_TRUE(reader.Batches().empty()) << "read as it stands";
  }
  // Opening the file for writing adds the table, so the claim works.
  Journal journal(path);
  EXPECT_NO_THROW(BatchClaim(journal, "b", "f.csv"));
}

}  // namespace
}  // namespace tarvexo::journal
