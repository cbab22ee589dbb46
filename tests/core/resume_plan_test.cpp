/*
 * Checks ResumePlanner, which is fed a batch's journal entries one by one. From them it gives, for
 * each row of the file, a plan (send again or skip), or else a problem text that blocks the
 * resume. Entries are matched to rows by the file line on which the row starts. An entry that went
 * out must agree with the row's number and message and with this run's gateway and account.
 */
#include "core/resume_plan.h"

#include <gtest/gtest.h>

namespace tarvexo {
namespace {

// Rows on lines 2, 3 (two lines: a message with a line break) and 5.
BatchFile ThreeRows() {
  BatchFileReader reader("b.csv");
  // The first cell " 1 " is trimmed when sent, and the quoted message spans two lines with a bare
  // LF. That is why the entries below give "1" and "two\r\nlines".
  reader.Feed("number,message\n 1 ,one\n2,\"two\nlines\"\n3,three\n");
  return reader.Finish();
}

// The gateway and account this run would send as. An entry for a sent row that names another pair
// blocks the resume.
const SendingAs kHere{"http://gw.example/sdk/send", "demo"};

// Builds an entry with this run's gateway and account. The fixed process id is the one quoted in
// the "being sent right now" problem.
journal::Entry EntryOf(std::int64_t line, std::string number, std::string message,
                       std::string status) {
  journal::Entry entry;
  entry.GatewayUrl = kHere.GatewayUrl;
  entry.Account = kHere.Account;
  entry.BatchLine = line;
  entry.Number = std::move(number);
  entry.Message = std::move(message);
  entry.Status = std::move(status);
  entry.ProcessId = 4242;
  return entry;
}

TEST(ResumePlan, TheLatestStatusOfEachLineDecides) {
  const BatchFile file = ThreeRows();
  const struct {
    const char* status;
    RowPlan plan;
    RowPlan withResendUnknown;
  } rows[] = {
      {"sent", RowPlan::SkipSent, RowPlan::SkipSent},
      {"failed", RowPlan::Send, RowPlan::Send},
      {"not-sent", RowPlan::Send, RowPlan::Send},
      {"unknown", RowPlan::SkipUnknown, RowPlan::Send},
      {"sent?", RowPlan::SkipUnknown, RowPlan::Send},  // a word edited in by hand
  };
  for (const auto& row : rows) {
    for (const bool resend : {false, true}) {
      // The arguments are the file, the file name used at the start of problems, the batch id
      // quoted in problems ("id"), the run's gateway and account, and whether unknown rows are
      // resent.
      ResumePlanner planner(file, "b.csv", "id", kHere, resend);
      // The journal keeps the texts as they went out: trimmed, breaks as CR LF.
      planner.Add(EntryOf(2, "1", "one", row.status));
      planner.Add(EntryOf(3, "2", "two\r\nlines", row.status));
      EXPECT_EQ(planner.Problem(), "") << row.status;
      const RowPlan expected = resend ? row.withResendUnknown : row.plan;
      EXPECT_EQ(planner.Rows(), (std::vector<RowPlan>{expected, expected, RowPlan::Send}))
          << row.status << " resend " << resend;
    }
  }
}

journal::Entry Sent(std::int64_t line, std::string number, std::string message,
                    std::string url, std::string account) {
  journal::Entry entry = EntryOf(line, std::move(number), std::move(message), "sent");
  entry.GatewayUrl = std::move(url);
  entry.Account = std::move(account);
  return entry;
}

TEST(ResumePlan, AnotherFileGatewayOrAccountOrARunningBatchStopsTheResume) {
  const BatchFile file = ThreeRows();
  const struct {
    const char* name;
    journal::Entry entry;
    const char* problem;
  } rows[] = {
      {"another gateway", Sent(5, "3", "three", "http://other.example/sdk/send", "demo"),
       "b.csv:5: batch id was sent to http://other.example/sdk/send as account \"demo\", and "
       "this run would send to http://gw.example/sdk/send as account \"demo\""},
      {"another account", Sent(5, "3", "three", "http://gw.example/sdk/send", "else"),
       "b.csv:5: batch id was sent to http://gw.example/sdk/send as account \"else\", and "
       "this run would send to http://gw.example/sdk/send as account \"demo\""},
      {"unknown, another number", EntryOf(5, "4", "three", "unknown"),
       "b.csv:5: the batch sent another number or message from this line"},
      {"still posting", EntryOf(5, "3", "three", "posting"),
       "b.csv:5: batch id is being sent right now by process 4242"},
      {"another number", EntryOf(5, "4", "three", "sent"),
       "b.csv:5: the batch sent another number or message from this line"},
      {"another message", EntryOf(3, "2", "two\nlines", "sent"),
       "b.csv:3: the batch sent another number or message from this line"},
      {"inside a row", EntryOf(4, "2", "two\r\nlines", "sent"),
       "b.csv:4: no row of the file starts on this line"},
  };
  for (const auto& row : rows) {
    ResumePlanner planner(file, "b.csv", "id", kHere, true);
    planner.Add(EntryOf(2, "1", "one", "sent"));
    planner.Add(row.entry);
    EXPECT_EQ(planner.Problem().rfind(row.problem, 0), 0u) << row.name << ": " << planner.Problem();
  }
}

// A row that failed or did not go out may be mended before the resume: it
// is sent as the file has it now.
TEST(ResumePlan, ARowThatWasNotSentMayChange) {
  const BatchFile file = ThreeRows();
  for (const char* status : {"failed", "not-sent"}) {
    ResumePlanner planner(file, "b.csv", "id", kHere, false);
    planner.Add(EntryOf(2, "1", "one", "sent"));
    planner.Add(EntryOf(3, "2", "a typo", status));
    planner.Add(EntryOf(4, "9", "a row since taken out", status));
    EXPECT_EQ(planner.Problem(), "") << status;
    EXPECT_EQ(planner.Rows(), (std::vector<RowPlan>{RowPlan::SkipSent, RowPlan::Send, RowPlan::Send}))
        << status;
  }
}

}  // namespace
}  // namespace tarvexo
