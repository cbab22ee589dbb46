// What the gateway said, all the way through: each reply on the scripted
// connection gives one outcome of the send, which the journal records as one
// status, which a resume reads as one plan, and which sets the exit status.
#include <gtest/gtest.h>

#include "core/batch_file.h"
#include "core/resume_plan.h"
#include "core/send_button.h"
#include "core/settings.h"
#include "journal/journal.h"
#include "support/scripted_connection.h"
#include "support/temp_folder.h"
#include "tools/send/send.h"

namespace tarvexo::sms_send {
namespace {

using Script = ScriptedConnection::Script;

// The table fixes how each HTTP reply maps to an outcome. The body counts only under a final 200:
// "0" there is sent, and another leading number is failed. A 3xx or 4xx is failed, and a resume
// sends it again. A 5xx, 1xx, 201, or a status line that cannot be read is unknown, and a resume
// skips it. For example, 503 with "0 发送成功" is still unknown.
TEST(ReplyOutcome, EachReplyHasOneOutcomeStatusPlanAndExitStatus) {
  const struct {
    const char* name;
    std::string reply;
    SendEnd end;
    const char* status;
    RowPlan plan;  // of a resume without --resend-unknown
  } rows[] = {
      {"200, accepted", "HTTP/1.0 200 OK\r\n\r\n0 发送成功", SendEnd::Sent, "sent",
       RowPlan::SkipSent},
      {"200 after 100", "HTTP/1.0 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\n\r\n0", SendEnd::Sent,
       "sent", RowPlan::SkipSent},
      {"200, refused", "HTTP/1.0 200 OK\r\n\r\n102 密码错误", SendEnd::Failed, "failed",
       RowPlan::Send},
      {"200, neither", "HTTP/1.0 200 OK\r\n\r\nOK", SendEnd::Unknown, "unknown",
       RowPlan::SkipUnknown},
      {"200, empty", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", SendEnd::Unknown, "unknown",
       RowPlan::SkipUnknown},
      {"201 with a Location", "HTTP/1.0 201 Created\r\nLocation: /x\r\n\r\n0", SendEnd::Unknown,
       "unknown", RowPlan::SkipUnknown},
      {"302", "HTTP/1.0 302 Found\r\nLocation: http://gw.example/elsewhere\r\n\r\n",
       SendEnd::Failed, "failed", RowPlan::Send},
      {"404", "HTTP/1.0 404 Not Found\r\n\r\nno such page", SendEnd::Failed, "failed",
       RowPlan::Send},
      {"500", "HTTP/1.0 500 Internal Server Error\r\n\r\n", SendEnd::Unknown, "unknown",
       RowPlan::SkipUnknown},
      {"502", "HTTP/1.0 502 Bad Gateway\r\n\r\n", SendEnd::Unknown, "unknown",
       RowPlan::SkipUnknown},
      {"503", "HTTP/1.0 503 Service Unavailable\r\n\r\n0 发送成功", SendEnd::Unknown, "unknown",
       RowPlan::SkipUnknown},
      {"101", "HTTP/1.1 101 Switching Protocols\r\n\r\n", SendEnd::Unknown, "unknown",
       RowPlan::SkipUnknown},
      {"unreadable status line", "HTTP/1.0 two hundred OK\r\n\r\n0", SendEnd::Unknown, "unknown",
       RowPlan::SkipUnknown},
      {"no status line at all", "0 发送成功\r\n\r\n", SendEnd::Unknown, "unknown",
       RowPlan::SkipUnknown},
  };
  BatchFileReader reader("b.csv");
  reader.Feed("number,message\n13800138000,hello\n");
  const BatchFile file = reader.Finish();

  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh folder per row, so the journal holds exactly the one entry of this press.
    testing::TempFolder folder;
    AppSettings settings = DefaultSettings();
    settings.GatewayUrl = "http://gw.example/sdk/send";
    settings.JournalFile = folder.File("j.sqlite");
    auto script = std::make_shared<Script>();
    // The peer closes after the reply, so a reply without Content-Length ends at the close.
    script->Send(row.reply).PeerCloses();
    PressOutcome press;
    {
      SendButton button(settings, "123456", ScriptedConnectionFactory({script}),
                        [] { return std::tm{}; });
      button.SetBatchLine("b", 2);
      press = button.Press("13800138000", "hello");
    }
    EXPECT_EQ(press.End(), row.end);

    journal::Journal journal(settings.JournalFile, journal::Journal::Mode::Read);
    const auto entries = journal.List();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Status, row.status);

    // The last argument, false, matches the table's plan column: a resume without
    // --resend-unknown.
    ResumePlanner planner(file, "b.csv", "b", {settings.GatewayUrl, settings.PresetAccountName},
                          false);
    planner.Add(entries[0]);
    // An empty Problem means the entry was taken for this file's row without complaint.
    EXPECT_EQ(planner.Problem(), "");
    EXPECT_EQ(planner.Rows(), std::vector<RowPlan>{row.plan});

    BatchCounts counts;
    counts.Add(press.End());
    // Only a sent row gives kAllDone; failed and unknown both give kSomeFailed.
    EXPECT_EQ(ExitStatusOf(counts), row.end == SendEnd::Sent ? kAllDone : kSomeFailed);
  }
}

}  // namespace
}  // namespace tarvexo::sms_send
