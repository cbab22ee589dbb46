// sms-journal's command line as scripts and people meet it: no journal yet,
// a typo, the table into a pipe or on a terminal, the batch id's two names.
// One row per case: argv, where the journal is, the terminal's width → exit
// status, the start of standard error and a phrase of what was written.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "journal/journal.h"
#include "support/temp_folder.h"
#include "tools/common/terminal_text.h"
#include "tools/journal/list.h"

namespace tarvexo::sms_journal {
namespace {

// Longer than the 60-column case, which must therefore cut it, yet short enough that 500 columns
// show it whole.
const std::string kLongMessage =
    "This message is far longer than any terminal column would show: " + std::string(150, 'x') +
    " and its end";
// With no journal, this header is the whole CSV output.
constexpr char kCsvHeader[] =
    "id,started,finished,origin,gateway_url,account,number,message,business_id,status,result,"
    "batch_id,batch_line,pid\r\n";

// Fields after phrase have defaults, so short rows stop early. An empty phrase matches any output,
// because find of an empty string returns 0.
struct Row {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string errStart;  // standard error begins so ("": is empty)
  std::string phrase;    // found in standard output or error
  bool journalMade = true;  // else nothing is at the setting's place
  std::optional<int> terminalWidth = std::nullopt;  // nothing: a pipe
  std::optional<std::string> out = std::nullopt;     // all of standard output
  std::string absent = "";  // not in standard output
};

class SmsJournalCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    journal::Journal journal(made_, journal::Journal::Mode::Write);
    journal::NewSend send;
    send.Origin = "sms-send";
    send.GatewayUrl = "http://gw:18086/sdk/send";
    send.Account = "demo@example.com";
    send.Number = "13800138000";
    send.Message = kLongMessage;
    send.BusinessId = "20240301130000";
    send.BatchId = "b1";
    send.BatchLine = 2;
    journal.FinishSend(journal.BeginSend(send), journal::Status::Sent, "0 发送成功");
  }

  // Settings come from the environment, not a file. JournalFile points either at the journal made
  // in SetUp or at a path under none/ where nothing was made.
  void Check(const Row& row) {
    SCOPED_TRACE(row.name);
    LoadedSettings settings{DefaultSettings(), {}, "sms-demo.ini"};
    settings.Values.JournalFile = row.journalMade ? made_ : folder_.File("none/j.sqlite");
    Environment environment;
    environment.loadSettings = [&] { return settings; };
    environment.terminalWidth = [&] { return row.terminalWidth; };
    std::ostringstream out, err;
    const int status = sms_journal::Run(row.args, out, err, environment);
    EXPECT_EQ(status, row.status) << err.str();
    // An empty errStart requires standard error to be empty; otherwise only the start of standard
    // error is compared.
    if (row.errStart.empty()) {
      EXPECT_EQ(err.str(), "");
    } else {
      EXPECT_EQ(err.str().substr(0, row.errStart.size()), row.errStart) << err.str();
    }
    EXPECT_NE((out.str() + err.str()).find(row.phrase), std::string::npos) << out.str() << err.str();
    if (row.out) {
      EXPECT_EQ(out.str(), *row.out);
    }
    if (!row.absent.empty()) {
      EXPECT_EQ(out.str().find(row.absent), std::string::npos) << out.str();
    }
  }

  testing::TempFolder folder_;
  std::string made_ = folder_.File("j.sqlite");
};

TEST_F(SmsJournalCommandLine, NoJournalYetIsAnEmptyListButANamedOneMustBeThere) {
  // When the journal named by the setting does not exist, each format writes only its header or
  // nothing and exits 0, and spreadsheet-safe CSV adds the byte-order mark in front. A --journal
  // path that does not exist exits 2 instead.
  const Row rows[] = {
      {"the table", {}, 0, "", "", false, std::nullopt,
       "TIME                 STATUS    NUMBER  MESSAGE                  RESULT\n"},
      {"CSV", {"--format", "csv"}, 0, "", "", false, std::nullopt, kCsvHeader},
      {"CSV for a spreadsheet", {"--format", "csv", "--spreadsheet-safe"}, 0, "", "", false,
       std::nullopt, std::string(kCsvHeader).insert(0, "\xEF\xBB\xBF")},
      {"JSON Lines", {"--format", "json"}, 0, "", "", false, std::nullopt, ""},
      {"the batches", {"--batches", "--format", "json"}, 0, "", "", false, std::nullopt, ""},
      {"filtered", {"--status", "failed", "--batch-id", "b1"}, 0, "", "TIME", false},
      {"--journal naming a file that is not there",
       {"--journal", "/nonexistent-folder/j.sqlite"}, 2,
       "sms-journal: cannot read the journal /nonexistent-folder/j.sqlite",
       "there is no journal at this place", true, std::nullopt, ""},
  };
  for (const Row& row : rows) Check(row);
}

TEST_F(SmsJournalCommandLine, TheTableIsCutOnlyOnATerminal) {
  // Into a pipe the whole message is followed by two spaces and the result. At 60 columns the
  // message is cut with an ellipsis, so its end is absent. At 500 columns it is shown whole.
  const Row rows[] = {
      {"into a pipe", {}, 0, "", kLongMessage + "  0 发送成功\n"},
      {"on a terminal of 60 columns", {}, 0, "", "…", true, 60, std::nullopt, "its end"},
      {"on a terminal of 500 columns", {}, 0, "", kLongMessage, true, 500},
      {"the batches into a pipe", {"--batches"}, 0, "", "b1"},
  };
  for (const Row& row : rows) Check(row);
}

// COLUMNS is the width on a terminal; a pipe or a file has none.
TEST(TableColumns, ComeFromColumnsThenTheTerminal) {
  // Off a terminal there is no width, whatever COLUMNS says. On a terminal, COLUMNS is used only
  // when it is a positive number within a bound (120 passes, 123456 does not). Otherwise the
  // terminal's own columns are used, and without those, 80.
  const struct {
    bool terminal;
    const char* columns;
    std::optional<int> terminalColumns;
    std::optional<int> width;
  } rows[] = {
      {false, "120", 100, std::nullopt}, {true, "120", 100, 120}, {true, nullptr, 100, 100},
      {true, "", 100, 100},              {true, "wide", 90, 90},  {true, "0", 90, 90},
      {true, "-5", 90, 90},              {true, "123456", 90, 90}, {true, nullptr, std::nullopt, 80},
  };
  for (const auto& row : rows)
    EXPECT_EQ(tools::TableColumns(row.terminal, row.columns, row.terminalColumns), row.width)
        << (row.columns ? row.columns : "(unset)");
}

TEST_F(SmsJournalCommandLine, TyposAndStrayArgumentsAreNamedInTheirOrder) {
  const Row rows[] = {
      {"a typo", {"--numbr", "1"}, 2,
       "sms-journal: unknown option '--numbr'; did you mean '--number'? (see sms-journal --help)\n",
       ""},
      {"a typo among other arguments", {"--since", "2024-03-01", "--fromat", "csv"}, 2,
       "sms-journal: unknown option '--fromat'; did you mean '--format'?", ""},
      {"stray words, in the order given", {"sent", "failed"}, 2,
       "sms-journal: unexpected arguments 'sent' 'failed' (see sms-journal --help)\n", ""},
      {"--batch, the older name of --batch-id", {"--batch", "b1", "--format", "csv"}, 0, "",
       ",b1,2,"},
      {"--batch-id", {"--batch-id", "b1", "--format", "csv"}, 0, "", ",b1,2,"},
  };
  for (const Row& row : rows) Check(row);
}

TEST_F(SmsJournalCommandLine, HelpFitsEightyColumnsAndPointsToTheManual) {
  std::ostringstream out, err;
  ASSERT_EQ(sms_journal::Run({"--help"}, out, err), 0);
  std::istringstream lines(out.str());
  std::string line, last;
  // Every help line must fit 80 columns counted in bytes, examples come before options, and the
  // last line points to the manual page.
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 80u) << line;
    last = line;
  }
  EXPECT_LT(out.str().find("Examples:\n  $ sms-journal"), out.str().find("Options:"));
  EXPECT_EQ(last.rfind("See man sms-journal", 0), 0u) << last;
}

}  // namespace
}  // namespace tarvexo::sms_journal
