// The batch's progress line and summary, as pure pieces.
#include <gtest/gtest.h>

#include <sstream>

#include "core/batch_counts.h"
#include "tools/send/batch_report.h"

namespace tarvexo::sms_send {
namespace {

using namespace std::chrono_literals;

TEST(ProgressLine, CountsRateTimeLeftAndWidth) {
  BatchCounts counts;
  counts.Rows = 2000;
  counts.Sent = 118;
  counts.Refused = 2;
  const struct {
    std::size_t ended;
    double seconds;
    std::size_t toGo;
    std::size_t width;
    const char* line;
  } rows[] = {
      {0, 0, 2000, 80, "120/2000 rows: 118 sent, 2 refused"},
      {120, 8, 1880, 80, "120/2000 rows: 118 sent, 2 refused; 15.0 rows/s, 2 min 6 s left"},
      {120, 8, 120000, 80, "120/2000 rows: 118 sent, 2 refused; 15.0 rows/s, 2 h 13 min left"},
      {120, 8, 15, 80, "120/2000 rows: 118 sent, 2 refused; 15.0 rows/s, 1 s left"},
      {120, 8, 0, 80, "120/2000 rows: 118 sent, 2 refused; 15.0 rows/s"},
      {120, 8, 1880, 21, "120/2000 rows: 118 s"},
      {120, 8, 1880, 0, ""},  // no terminal
  };
  for (const auto& row : rows)
    EXPECT_EQ(ProgressLine(counts, row.ended, std::chrono::duration<double>(row.seconds),
                           row.toGo, row.width),
              row.line);

  BatchCounts all;
  all.Rows = 9;
  all.Sent = all.Failed = all.NotSent = all.Unknown = all.Refused = all.Skipped = 1;
  EXPECT_EQ(ProgressLine(all, 0, {}, 0, 200),
            "6/9 rows: 1 sent, 1 failed, 1 not sent, 1 unknown, 1 refused, 1 skipped");
}

}  // namespace
}  // namespace tarvexo::sms_send

namespace tarvexo::sms_send {
namespace {

// Abandoned at a second signal: a row whose post began is posting in the
// journal, which reads as unknown; a row handed out but not yet posted was
// never recorded, and a resume sends it, so it is not sent.
TEST(BatchSummary, AbandonedRowsAreUnknownOnlyOnceTheirPostBegan) {
  std::ostringstream out, err;
  BatchReport report(out, err, "f.csv", 0, false);
  BatchTally tally(6);
  PressOutcome sent;
  sent.Send.End = SendEnd::Sent;
  sent.Send.PostBegun = sent.Send.Replied = true;
  sent.Text = "错误代码：0";
  tally.PostBegun();
  tally.Ended(sent.Send, 2);
  report.Row(2, sent);
  tally.Refused(true);
  report.RowNote(4, "the same number and message as line 2");
  tally.SkippedSent();
  // Three posts began (line 2's, which ended, and two in flight); one more
  // row was handed out but had not reached its post.
  tally.PostBegun();
  tally.PostBegun();
  const BatchCounts counts = tally.Abandoned();
  report.Summary("b", counts, "; abandoned");
  EXPECT_EQ(counts.Unknown, 2u);
  EXPECT_EQ(counts.NotSent, 1u);
  EXPECT_EQ(err.str(), "f.csv:4: the same number and message as line 2\n"
                       "sms-send: f.csv, batch b: 6 rows in the file, 1 sent, 0 failed, 1 not sent, "
                       "2 unknown, 1 refused (1 duplicate), 1 skipped; 2 SMS sent; abandoned\n");
}

}  // namespace
}  // namespace tarvexo::sms_send
