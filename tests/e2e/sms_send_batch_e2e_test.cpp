// sms-send --batch against the simulator, both as child processes: what the
// rows print, that each goes out once (counted in the simulator's log, where
// every message names its row's LINE), signals, and a resume after kill -9.
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "batch_fixture.h"

namespace tarvexo::e2e {
namespace {

using namespace std::chrono_literals;

// Text that follows the row's line number on standard output for each row the gateway accepted.
constexpr char kSentLine[] = "\t错误代码：0 发送成功";

TEST_F(BatchEndToEnd, FiftyRowsWithThreeRefused) {
  RunningSim sim = StartGatewaySim({});
  ASSERT_GT(sim.Port, 0);
  const std::string batch = WriteBatch(50, {10, 20, 51});
  const ChildResult result = Batch(sim, batch);

  // With refused rows and nothing else going wrong, the run is expected to exit 3 rather than 0.
  EXPECT_EQ(result.ExitStatus, 3) << result.Err;
  std::string expected;
  for (int line = 2; line <= 51; ++line)
    if (line != 10 && line != 20 && line != 51) expected += std::to_string(line) + kSentLine + "\n";
  // With a single client the accepted rows print in file order: 2 to 51 without 10, 20 and 51,
  // which makes 47 lines.
  EXPECT_EQ(result.Out, expected) << "file order with one client";
  // The batch id is matched only by its shape, 8 hex digits, an ellipsis and 6 hex digits. The
  // counts add up to 47 sent plus 3 refused out of 50.
  EXPECT_TRUE(std::regex_match(
      result.Err,
      std::regex(batch + ":10: the number is empty\n" + batch + ":20: the number is empty\n" +
                 batch + ":51: the number is empty\nsms-send: " + batch +
                 ", batch [0-9a-f]{8}…[0-9a-f]{6}: 50 rows in the file, 47 sent, 0 failed, "
                 "0 not sent, 0 unknown, 3 refused, 0 skipped; 47 SMS sent\n")))
      << result.Err;
  // Each of the 47 accepted lines must appear exactly once in the simulator's log; refused rows
  // never reach it.
  const std::map<int, int> sends = SendsByLine(sim);
  EXPECT_EQ(sends.size(), 47u);
  for (const auto& [line, count] : sends) EXPECT_EQ(count, 1) << line;
}

TEST_F(BatchEndToEnd, FourClientsSendEachRowOnce) {
  RunningSim sim = StartGatewaySim({"--delay-ms", "50"});
  ASSERT_GT(sim.Port, 0);
  // The 50 ms delay keeps the four posts overlapping, so rows may finish in any order.
  const ChildResult result = Batch(sim, WriteBatch(40), {"--parallel", "4"});

  EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  std::set<std::string> printed;
  for (const std::string& line : LinesOf(result.Out)) {
    EXPECT_NE(line.find(kSentLine), std::string::npos) << line;
    // Only the line number before the tab goes into the set, which removes any dependence on
    // output order.
    printed.insert(line.substr(0, line.find('\t')));
  }
  EXPECT_EQ(printed.size(), 40u);
  const std::map<int, int> sends = SendsByLine(sim);
  EXPECT_EQ(sends.size(), 40u);
  for (const auto& [line, count] : sends) EXPECT_EQ(count, 1) << line;
}

// The first signal lets the posts in flight end; a second abandons them, and
// the journal then reads their rows as unknown.
TEST_F(BatchEndToEnd, SignalsStopTheBatch) {
  const struct {
    const char* name;
    const char* delayMs;
    std::vector<int> signals;
    const char* summary;
  } rows[] = {
      {"one signal", "3000", {SIGTERM},
       ": 6 rows in the file, 2 sent, 0 failed, 4 not sent, 0 unknown, 0 refused, 0 skipped; "
       "2 SMS sent; stopped by SIGTERM\n"},
      {"two signals", "20000", {SIGINT, SIGTERM},
       ": 6 rows in the file, 0 sent, 0 failed, 4 not sent, 2 unknown, 0 refused, 0 skipped; "
       "0 SMS sent; stopped by SIGINT, posts in flight abandoned\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The 3000 ms delay lets the in-flight posts finish after one signal. The 20000 ms delay keeps
    // them pending when the second signal abandons them.
    RunningSim sim = StartGatewaySim({"--delay-ms", row.delayMs});
    ASSERT_GT(sim.Port, 0);
    const std::string batch = WriteBatch(6);
    // The case name is used as the batch id, so the journal lookups below and the summary line can
    // name it.
    ChildProcess sender(SMS_SEND_PATH,
                        Args(sim, batch,
                             {"--parallel", "2", "--read-timeout", "0", "--batch-id", row.name}),
                        Env());
    // Signals are sent only once two journal entries are "posting", which matches both parallel
    // slots of this batch being busy.
    ASSERT_TRUE(WaitForEntries(row.name, "posting", 2));
    for (const int signal : row.signals) sender.Signal(signal);
    const ChildResult result = sender.Finish(30s);

    // The exit status is 128 plus the first signal, for example 143 for SIGTERM (15).
    EXPECT_EQ(result.ExitStatus, 128 + row.signals.front()) << result.Err;
    // After one signal the two posts in flight finish and print their lines. Once they are
    // abandoned, nothing is printed.
    EXPECT_EQ(LinesOf(result.Out).size(), row.signals.size() == 1 ? 2u : 0u) << result.Out;
    EXPECT_EQ(result.Err, "sms-send: " + batch + ", batch " + row.name + row.summary);
    if (row.signals.size() > 1) {
      EXPECT_EQ(EntriesWithStatus(row.name, "unknown"), 2);
    }
    SendsByLine(sim);
  }
}

// kill -9 at any moment: a resume sends every row not sent, none twice but
// those in flight at the kill, which it reports as unknown until
// --resend-unknown sends them.
TEST_F(BatchEndToEnd, ResumeAfterKillSendsNoRowTwice) {
  constexpr int kRows = 200;
  constexpr int kParallel = 4;
  RunningSim sim = StartGatewaySim({"--delay-ms", "20"});
  ASSERT_GT(sim.Port, 0);
  const std::string batch = WriteBatch(kRows);
  const std::vector<std::string> parallel{"--parallel", std::to_string(kParallel)};

  {
    ChildProcess first(SMS_SEND_PATH, Args(sim, batch, parallel), Env());
    // Waiting for a quarter of the rows, 50 lines, makes the kill land partway through the batch
    // with posts still running.
    for (int i = 0; i < kRows / 4; ++i) ASSERT_TRUE(first.ReadLine(30s)) << i;
    first.Signal(SIGKILL);
    first.Finish(10s);
  }

  std::vector<std::string> resumeArgs = parallel;
  resumeArgs.push_back("--resume");
  const ChildResult resumed = Batch(sim, batch, resumeArgs);
  std::set<int> unknown;
  // Captures the line number of each row that the resume refuses to send again.
  static const std::regex listed(":([0-9]+): not sent again: its last send may have reached");
  for (std::sregex_iterator it(resumed.Err.begin(), resumed.Err.end(), listed), end; it != end; ++it)
    unknown.insert(std::stoi((*it)[1]));
  // At most one post per parallel client can have been in flight at the kill, so no more than 4
  // rows can be unknown.
  EXPECT_LE(unknown.size(), static_cast<std::size_t>(kParallel)) << resumed.Err;
  // Exit 1 is expected when any row remains unknown, and 0 otherwise.
  EXPECT_EQ(resumed.ExitStatus, unknown.empty() ? 0 : 1) << resumed.Err;
  EXPECT_NE(resumed.Err.find(std::to_string(unknown.size()) + " unknown"), std::string::npos)
      << resumed.Err;

  // With --resend-unknown only the unknown rows are still unsent, so the printed lines must match
  // that set exactly.
  resumeArgs.push_back("--resend-unknown");
  const ChildResult resent = Batch(sim, batch, resumeArgs);
  EXPECT_EQ(resent.ExitStatus, 0) << resent.Err;
  std::set<int> resentLines;
  // stoi stops at the tab, keeping just the leading line number.
  for (const std::string& line : LinesOf(resent.Out)) resentLines.insert(std::stoi(line));
  EXPECT_EQ(resentLines, unknown);

  // The same simulator served the killed run and both resumes, so its log counts every send of
  // each line.
  const std::map<int, int> sends = SendsByLine(sim);
  for (int line = 2; line < kRows + 2; ++line) {
    const auto found = sends.find(line);
    const int count = found == sends.end() ? 0 : found->second;
    // An unknown row may or may not have reached the gateway before the kill, so one or two sends
    // are both allowed.
    if (unknown.count(line)) {
      EXPECT_TRUE(count == 1 || count == 2) << line << " sent " << count << " times";
    } else {
      EXPECT_EQ(count, 1) << line;
    }
  }
}

}  // namespace
}  // namespace tarvexo::e2e
