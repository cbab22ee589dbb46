// sms-send's list options in-process: each is checked before the file is
// read, and the dry run shows each row as it would go out, sending nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_folder.h"
#include "tools/send/dry_run.h"
#include "tools/send/send.h"

namespace tarvexo::sms_send {
namespace {

// Fixture for list runs. The CSV is given as standard input and read through "--batch -", so
// messages name the file "-".
class SmsSendListTest : public ::testing::Test {
 protected:
  int Run(std::vector<std::string> args, const std::string& csv) {
    Environment environment;
    environment.loadSettings = [this] { return settings; };
    // Every connection attempt is counted and gets no connection, so a count of 0 shows that
    // nothing was sent.
    environment.connections = [this]() -> std::unique_ptr<Connection> {
      ++connections;
      return nullptr;
    };
    environment.terminals = [] { return Terminals(); };
    std::istringstream in(csv);
    std::ostringstream outText, errText;
    const int status = sms_send::Run(args, in, outText, errText, environment);
    out = outText.str();
    err = errText.str();
    return status;
  }

  testing::TempFolder folder;
  // As a settings file with a PresetPassword: a gateway other than the
  // simulator's built-in address needs a password.
  LoadedSettings settings = [] {
    LoadedSettings loaded{DefaultSettings(), {}, "sms-demo.ini"};
    loaded.Values.PresetPasswordSet = true;
    return loaded;
  }();
  int connections = 0;
  std::string out, err;
};

constexpr char kList[] =
    "手机号码;姓名;内容\n"
    "138 0013 8000;张三;\"第一行\n第二行\"\n"
    "139oo;李四;x\n"
    "13800138000;张三;\"第一行\r\n第二行 \"\n";

TEST_F(SmsSendListTest, ADryRunShowsEachRowAsItWouldGoOut) {
  // The journal is pointed into the temporary folder so the test can check that a dry run creates
  // none.
  settings.Values.JournalFile = folder.File("journal.sqlite");
  EXPECT_EQ(Run({"--batch", "-", "--dry-run"}, kList), kSomeRefused);
  EXPECT_EQ(out,
            "2\t13800138000\t1\t第一行\\r\\n第二行\n"
            "5\t13800138000\t1\t第一行\\r\\n第二行\n");
  EXPECT_EQ(err.substr(0, err.find("sms-send: ")),
            "-:4: the number \"139oo\" holds \"o\"\n"
            "-:5: the same number and message as line 2 (--skip-duplicates leaves such rows "
            "out)\n");
  EXPECT_NE(err.find(": 3 rows in the file, 2 to send, 1 refused, 1 duplicate, 2 SMS in all; "
                     "nothing was sent (--dry-run)\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(connections, 0);
  EXPECT_FALSE(std::filesystem::exists(settings.Values.JournalFile));

  EXPECT_EQ(Run({"--batch", "-", "--dry-run", "--skip-duplicates", "--template", "{姓名}:{内容}"},
                kList),
            kSomeRefused);
  EXPECT_EQ(out, "2\t13800138000\t1\t张三:第一行\\r\\n第二行\n");
  EXPECT_NE(err.find("-:5: the same number and message as line 2\n"), std::string::npos) << err;
  EXPECT_NE(err.find("2 refused, 1 duplicate, 1 SMS in all"), std::string::npos) << err;
}

TEST_F(SmsSendListTest, AFileWithEveryRowGoodDryRunsToZero) {
  // The message is a, a tab, b and two backslashes. The output escapes the tab as \t and doubles
  // each backslash, and every row is good, so the exit is kAllDone.
  EXPECT_EQ(Run({"--batch", "-", "--dry-run"}, "number,message\n101,\"a\tb\\\\c\"\n"), kAllDone);
  EXPECT_EQ(out, "2\t101\t1\ta\\tb\\\\\\\\c\n");
}

TEST_F(SmsSendListTest, EachOptionIsCheckedBeforeAnythingIsRead) {
  const std::string templateFile = folder.File("t.txt");
  // The template file starts with a UTF-8 byte order mark and ends in CR LF. The expected text
  // 张三您好 has neither, so both are stripped.
  std::ofstream(templateFile, std::ios::binary) << "\xEF\xBB\xBF{姓名}您好\r\n";
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;  // the start of standard error, or of standard output when 0 or 3
  } rows[] = {
      {{"--encoding", "latin1"}, kUsageError,
       "sms-send: --encoding must be auto, utf-8, utf-16 or gb18030, not \"latin1\""},
      {{"--separator", "|"}, kUsageError,
       "sms-send: --separator must be \",\", \";\" or tab, not \"|\""},
      {{"--template", "{姓名"}, kUsageError,
       "-: the template has a \"{\" without its \"}\" at character 1"},
      {{"--template", "{电话号}"}, kUsageError,
       "-: the template names {电话号}, which the file's header does not have; its columns are: "
       "手机号码, 姓名, 内容"},
      {{"--template", "x", "--message-column", "内容"}, kUsageError, "sms-send: --message-column excludes --template"},
      {{"--template-file", folder.File("missing.txt")}, kUsageError, "sms-send: --template-file "},
      {{"--template-file", templateFile}, kSomeRefused, "2\t13800138000\t1\t张三您好\n"},
      {{"--number-column", "电话"}, kUsageError,
       "-:1: the header has no column \"电话\" for the number; its columns are: 手机号码, 姓名, 内容"},
      {{"--separator", ","}, kUsageError, "-:1: the header has no number column"},
      {{"--dry-run", "--resume"}, kUsageError, "sms-send: --resume excludes --dry-run"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args{"--batch", "-"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    // --dry-run is added to every row except the one that already gives it, so no row can send.
    if (row.status != kUsageError || row.args.front() != "--dry-run") args.push_back("--dry-run");
    // The failure label is built from the row's first and last argument.
    const std::string joined = row.args.front() + " " + row.args.back();
    EXPECT_EQ(Run(args, kList), row.status) << joined << "\n" << err;
    // Usage errors are compared on standard error, the rest on standard output. Only the start is
    // compared, so a row can give just a message's opening words.
    const std::string& said = row.status == kUsageError ? err : out;
    EXPECT_EQ(said.substr(0, std::string(row.says).size()), row.says) << joined << "\n" << err;
  }
  EXPECT_EQ(connections, 0);
}

// CR, LF, tab and backslash are each written as a backslash escape, so a message stays on one
// output line.
TEST(DryRunText, AMessageOnOneLine) {
  EXPECT_EQ(OnOneLine("a\r\nb\tc\\d\ne"), "a\\r\\nb\\tc\\\\d\\ne");
}

}  // namespace
}  // namespace tarvexo::sms_send
