// The batch run as a front end uses it, without any output of its own: what
// the observer hears, the counts, a stop, and the claim of a batch the journal
// already holds.
#include "core/batch_run.h"
#include "core/batch_standing.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <future>
#include <set>
#include <thread>

#include "support/fixed_time.h"
#include "support/scripted_connection.h"
#include "support/temp_folder.h"

namespace tarvexo {
namespace {

using Script = ScriptedConnection::Script;

// Remembers what the run told, from whichever thread told it.
class Heard : public BatchRunObserver {
 public:
  std::size_t StopAfter = 0;  // rows ended before RowEnded says stop; 0: never
  BatchRun* PauseAt = nullptr;  // paused as its first row ends

  void Notice(const std::string&) override {}
  void RowRefused(std::size_t line, std::string_view, bool) override { Refused.insert(line); }
  void RowRepeats(std::size_t, std::size_t) override {}
  void RowSkipped(std::size_t line, RowPlan) override { Skipped.insert(line); }
  bool RowEnded(const BatchRow& row, const PressOutcome& press) override {
    const std::lock_guard lock(mutex_);
    Rows[row.Line] = press.End();
    if (PauseAt && Rows.size() == 1) {
      PauseAt->Pause();
      Paused.set_value();
    }
    return StopAfter == 0 || Rows.size() < StopAfter;
  }
  void ClientFailed(const std::string& what) override { Failures.push_back(what); }
  void Ended() override { ++EndCalls; }

  std::set<std::size_t> Refused, Skipped;
  std::map<std::size_t, SendEnd> Rows;
  std::vector<std::string> Failures;
  int EndCalls = 0;
  std::promise<void> Paused;

 private:
  std::mutex mutex_;
};

BatchFile FourRows() {
  BatchFileReader reader("b.csv");
  reader.Feed("number,message\n13800138000,one\n,two\n13800138001,three\n13800138002,four\n");
  return reader.Finish();
}

ConnectionFactory Gateway(int posts) {
  std::vector<std::shared_ptr<Script>> scripts;
  for (int i = 0; i < posts; ++i) {
    scripts.push_back(std::make_shared<Script>());
    scripts.back()->Send("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n0").PeerCloses();
  }
  return ScriptedConnectionFactory(std::move(scripts));
}

AppSettings Settings(std::string journalFile = "") {
  AppSettings settings = DefaultSettings();
  settings.GatewayUrl = "http://gw.example/sdk/send";
  settings.JournalFile = std::move(journalFile);
  return settings;
}

std::tm Noon() { return testing::LocalTime(2024, 3, 1, 12); }

TEST(BatchRun, SendsEveryRowOnItsClientsAndCountsThem) {
  const BatchFile file = FourRows();
  Heard heard;
  BatchRunOptions options;
  options.FileName = "b.csv";
  options.Parallel = 3;
  BatchRun run(file, Settings(), "123456", options, heard, Gateway(3), Noon);
  ASSERT_EQ(run.Claim(), "");
  EXPECT_EQ(heard.Refused, std::set<std::size_t>{3});
  EXPECT_EQ(run.ToSend(), 3u);
  run.Start();
  run.Wait();
  EXPECT_TRUE(run.Ended());
  EXPECT_EQ(heard.EndCalls, 1);
  EXPECT_EQ(heard.Rows.size(), 3u);
  for (const auto& [line, end] : heard.Rows) EXPECT_EQ(end, SendEnd::Sent) << line;
  const BatchCounts counts = run.FinalCounts();
  EXPECT_EQ(counts.Rows, 4u);
  EXPECT_EQ(counts.Sent, 3u);
  EXPECT_EQ(counts.Refused, 1u);
  EXPECT_EQ(counts.SentSegments, 3u);
  EXPECT_TRUE(run.RowsWentOut());
  EXPECT_FALSE(run.JournalFault());
}

// The observer's false, like Stop, starts no new post: the rows not handed
// out end as not sent.
TEST(BatchRun, AStopLeavesTheRestNotSent) {
  const BatchFile file = FourRows();
  Heard heard;
  heard.StopAfter = 1;
  BatchRunOptions options;
  options.FileName = "b.csv";
  BatchRun run(file, Settings(), "123456", options, heard, Gateway(3), Noon);
  ASSERT_EQ(run.Claim(), "");
  run.Start();
  run.Wait();
  EXPECT_EQ(heard.Rows.size(), 1u);
  const BatchCounts counts = run.FinalCounts();
  EXPECT_EQ(counts.Sent, 1u);
  EXPECT_EQ(counts.NotSent, 2u);

  // Stopped before it starts, a run posts nothing.
  Heard idle;
  BatchRun stopped(file, Settings(), "123456", options, idle, Gateway(0), Noon);
  ASSERT_EQ(stopped.Claim(), "");
  stopped.Stop();
  stopped.Start();
  stopped.Wait();
  EXPECT_TRUE(idle.Rows.empty());
  EXPECT_EQ(stopped.FinalCounts().NotSent, 3u);
}

// A pause lets the post in flight end and starts no other; the rows then
// wait for the resume, or end as not sent at a stop.
TEST(BatchRun, APauseHoldsTheRowsUntilTheResumeOrAStop) {
  const BatchFile file = FourRows();
  BatchRunOptions options;
  options.FileName = "b.csv";
  for (const bool resume : {true, false}) {
    Heard heard;
    BatchRun run(file, Settings(), "123456", options, heard, Gateway(3), Noon);
    heard.PauseAt = &run;
    ASSERT_EQ(run.Claim(), "");
    run.Start();
    heard.Paused.get_future().wait();
    while (run.InFlight() != 0) std::this_thread::yield();
    // The scripted gateway answers at once: a run that ignored the pause
    // would have sent every row by the time this has waited.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(run.Paused());
    EXPECT_EQ(run.InFlight(), 0u);
    EXPECT_FALSE(run.Ended());
    EXPECT_EQ(run.Counts().Sent, 1u) << resume;
    if (resume) {
      run.Resume();
      run.Wait();
      EXPECT_EQ(run.FinalCounts().Sent, 3u);
    } else {
      run.Stop();
      run.Wait();
      EXPECT_EQ(run.FinalCounts().Sent, 1u);
      EXPECT_EQ(run.FinalCounts().NotSent, 2u);
    }
    EXPECT_EQ(heard.EndCalls, 1);
  }
}

// What the journal holds of a file's batch, read before any run: the rows
// that stay unknown are listed, and a row never tried keeps it unfinished.
TEST(BatchRun, TheStandingOfABatchIsReadWithoutSending) {
  testing::TempFolder folder;
  const std::string journalFile = folder.File("j.sqlite");
  const BatchFile file = FourRows();
  BatchStanding standing;
  ASSERT_EQ(ReadBatchStanding(journalFile, file, standing), "");
  EXPECT_FALSE(standing.Held);
  EXPECT_EQ(standing.BatchId, file.Sha256());

  const auto reply = [](const std::string& status) {
    auto script = std::make_shared<Script>();
    script->Send("HTTP/1.0 " + status + "\r\nContent-Length: 1\r\n\r\n0").PeerCloses();
    return script;
  };
  BatchRunOptions options;
  options.FileName = "b.csv";
  Heard heard;
  heard.StopAfter = 2;  // line 5 is never tried
  {
    BatchRun run(file, Settings(journalFile), "123456", options, heard,
                 ScriptedConnectionFactory({reply("200 OK"), reply("500 Oops")}), Noon);
    ASSERT_EQ(run.Claim(), "");
    run.Start();
    run.Wait();
  }
  ASSERT_EQ(ReadBatchStanding(journalFile, file, standing), "");
  EXPECT_TRUE(standing.Held);
  EXPECT_TRUE(standing.Unfinished());
  EXPECT_EQ(standing.Sent, 1u);
  EXPECT_EQ(standing.Unknown, 1u);
  EXPECT_EQ(standing.NeverTried, 1u);
  EXPECT_EQ(standing.Failed + standing.NotSent + standing.Posting, 0u);
  EXPECT_EQ(standing.UnknownRows, std::vector<std::size_t>{2});  // line 4

  // Resent, the unknown row and the one never tried finish the batch.
  options.Resume = options.ResendUnknown = true;
  Heard resumed;
  {
    BatchRun run(file, Settings(journalFile), "123456", options, resumed,
                 ScriptedConnectionFactory({reply("200 OK"), reply("200 OK")}), Noon);
    ASSERT_EQ(run.Claim(), "");
    run.Start();
    run.Wait();
  }
  ASSERT_EQ(ReadBatchStanding(journalFile, file, standing), "");
  EXPECT_TRUE(standing.Held);
  EXPECT_FALSE(standing.Unfinished());
  EXPECT_EQ(standing.Sent, 3u);
}

// A second run of the same batch is refused; its resume leaves out the rows
// the first one sent.
TEST(BatchRun, TheJournalKeepsABatchFromBeingSentTwice) {
  testing::TempFolder folder;
  const BatchFile file = FourRows();
  BatchRunOptions options;
  options.FileName = "b.csv";
  {
    Heard heard;
    heard.StopAfter = 2;
    BatchRun first(file, Settings(folder.File("j.sqlite")), "123456", options, heard, Gateway(2),
                   Noon);
    ASSERT_EQ(first.Claim(), "");
    first.Start();
    first.Wait();
  }
  {
    Heard again;
    BatchRun second(file, Settings(folder.File("j.sqlite")), "123456", options, again,
                    Gateway(0), Noon);
    EXPECT_NE(second.Claim().find("the send journal already holds batch"), std::string::npos);
  }

  options.Resume = true;
  Heard resumed;
  BatchRun resume(file, Settings(folder.File("j.sqlite")), "123456", options, resumed, Gateway(1),
                  Noon);
  ASSERT_EQ(resume.Claim(), "");
  EXPECT_EQ(resumed.Skipped, (std::set<std::size_t>{2, 4}));
  EXPECT_EQ(resume.ToSend(), 1u);
  resume.Start();
  resume.Wait();
  const BatchCounts counts = resume.FinalCounts();
  EXPECT_EQ(counts.Skipped, 2u);
  EXPECT_EQ(counts.Sent, 1u);
  EXPECT_EQ(counts.Refused, 1u);
}

}  // namespace
}  // namespace tarvexo
