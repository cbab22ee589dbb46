// sms-send --batch in-process, against scripted gateways: the rows as pairs,
// the output, the exit statuses, the journal's refusal and resume, parallel
// clients, the rate, the progress line and output that cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <regex>
#include <sstream>
#include <thread>

#include "core/batch_file.h"
#include "journal/journal.h"
#include "support/fixed_time.h"
#include "support/scripted_connection.h"
#include "support/temp_folder.h"
#include "tools/send/send.h"

namespace tarvexo::sms_send {
namespace {

using Script = ScriptedConnection::Script;
using namespace std::chrono_literals;

std::string Ok(const std::string& body, const std::string& extraHeaders = "") {
  return "HTTP/1.0 200 OK\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

constexpr char kSent[] = "错误代码：0";

// How the summary names the batch of this file, read from standard input;
// sms: the SMS of the rows sent.
std::string SummaryOf(const std::string& csv, const std::string& counts, std::size_t sms) {
  BatchFileReader reader("-");
  reader.Feed(csv);
  return "sms-send: -, batch " + journal::ShortBatchId(reader.Finish().Sha256()) + ": " + counts +
         "; " + std::to_string(sms) + " SMS sent\n";
}

class SmsSendBatchTest : public ::testing::Test {
 protected:
  SmsSendBatchTest() {
    settings.Values.JournalFile.clear();
  }

  std::shared_ptr<Script> Gateway(std::string reply) {
    auto script = std::make_shared<Script>();
    script->Send(std::move(reply)).PeerCloses();
    scripts.push_back(script);
    return script;
  }
  void Answer(int posts) {
    for (int i = 0; i < posts; ++i) Gateway(Ok("0"));
  }

  std::string UseJournal() {
    settings.Values.JournalFile = (folder_ / "journal.sqlite").string();
    return settings.Values.JournalFile;
  }

  // Runs sms-send with the batch file on standard input ("--batch -").
  int Run(std::vector<std::string> args, const std::string& csv = "") {
    Environment environment;
    environment.loadSettings = [this] { return settings; };
    // Which thread asked for each connection, in the order they were asked.
    auto inner = ScriptedConnectionFactory(std::exchange(scripts, {}));
    connectionThreads.clear();
    postStarts.clear();
    environment.connections = [this, inner] {
      connectionThreads.push_back(std::this_thread::get_id());
      postStarts.push_back(std::chrono::steady_clock::now());
      return inner();
    };
    environment.clock = [this] {
      if (clockPause > 0ms) std::this_thread::sleep_for(clockPause);
      return testing::LocalTime(2024, 3, 1, 13);
    };
    environment.terminals = [this] { return terminals; };
    std::istringstream in(csv);
    std::ostringstream outText, errText;
    std::ostream& outStream = out_ ? *out_ : outText;
    const int status = sms_send::Run(args, in, outStream, errText, environment);
    out = outText.str();
    err = errText.str();
    return status;
  }

  std::vector<journal::Entry> Journal() {
    return journal::Journal(settings.Values.JournalFile, journal::Journal::Mode::Read).List();
  }

  testing::TempFolder temp_;
  const std::filesystem::path folder_ = temp_.Path();
  // As a settings file with a PresetPassword: a gateway other than the
  // simulator's built-in address needs a password.
  LoadedSettings settings = [] {
    LoadedSettings loaded{DefaultSettings(), {}, "sms-demo.ini"};
    loaded.Values.PresetPasswordSet = true;
    return loaded;
  }();
  std::vector<std::shared_ptr<Script>> scripts;
  std::vector<std::thread::id> connectionThreads;
  std::vector<std::chrono::steady_clock::time_point> postStarts;
  std::chrono::milliseconds clockPause{0};
  Terminals terminals;
  std::ostream* out_ = nullptr;
  std::string out, err;
};

constexpr char kFourRows[] =
    "number,message\n"
    "13800000002,two\n"
    "13800000003,three\n"
    "13800000004,four\n"
    "13800000005,five\n";

TEST_F(SmsSendBatchTest, UsageAndFileErrorsSendNothing) {
  UseJournal();
  const struct {
    std::vector<std::string> args;
    const char* csv;
    const char* says;
  } rows[] = {
      {{"--batch", "-", "1", "x"}, kFourRows, "exclude each other"},
      {{"--batch", "-", "--password-stdin"}, kFourRows, "both read standard input"},
      {{"--batch-id", "b", "1", "x"}, "", "--batch"},
      {{"--resume", "1", "x"}, "", "--batch"},
      {{"--rate", "5", "1", "x"}, "", "--batch"},
      {{"--batch", "-", "--resend-unknown"}, kFourRows, "--resume"},
      {{"--batch", "-", "--resume", "--no-journal"}, kFourRows, "--no-journal"},
      {{"--batch", "-", "--batch-id", ""}, kFourRows, "must not be empty"},
      {{"--batch", "-", "--rate", "0"}, kFourRows, "--rate must be"},
      {{"--batch", "-", "--rate", "fast"}, kFourRows, "--rate must be"},
      {{"--batch", "-", "--parallel", "0"}, kFourRows, "from 1 to 16"},
      {{"--batch", "-", "--parallel", "17"}, kFourRows, "from 1 to 16"},
      {{"--batch", "-"}, "number,body\n1,x\n", "-:1: "},
      {{"--batch", "-"}, "number,message\n1,x\n2\n", "-:3: "},
      {{"--batch", "-"}, "number,message\n1,\"x\n", "-:2: "},
      {{"--batch", (folder_ / "missing.csv").string()}, "", "missing.csv: "},
  };
  for (const auto& row : rows) {
    Answer(4);
    std::string joined;
    for (const auto& a : row.args) joined += a + " ";
    EXPECT_EQ(Run(row.args, row.csv), kUsageError) << joined;
    EXPECT_EQ(out, "") << joined;
    EXPECT_NE(err.find(row.says), std::string::npos) << joined << "\n" << err;
    EXPECT_TRUE(connectionThreads.empty()) << joined;
    scripts.clear();
  }
  EXPECT_FALSE(std::filesystem::exists(settings.Values.JournalFile));

  settings.Values.JournalFile.clear();
  EXPECT_EQ(Run({"--batch", "-", "--resume"}, kFourRows), kUsageError);
  EXPECT_NE(err.find("--resume needs the send journal"), std::string::npos) << err;
}

// Each row is one press, as a pair is: trimming, refusal, result line, error
// text, CR LF line breaks, and with one client the cookies carry over.
TEST_F(SmsSendBatchTest, RowsAreSentAsPairsAre) {
  settings.Values.GatewayUrl = "http://gw.example/sdk/send";
  Gateway(Ok("0 \xE6\x88\x90\xE5\x8A\x9F", "Set-Cookie: sid=s1\r\n"));  // 0 成功
  const auto second = Gateway("HTTP/1.0 500 Internal Server Error\r\n\r\n");
  const auto third = Gateway(Ok("0"));
  const std::string csv =
      "\xEF\xBB\xBFMessage,extra,NUMBER\r\n"
      "\"你好\n world \",x, 13800000002 \r\n"
      "second,x,13800000003\r\n"
      "\r\n"
      "nobody,x,\" \t\"\r\n"
      "\"  \r\n\",x,13800000006\r\n"
      "\"last\r\nline\",x,13800000008\r\n";

  EXPECT_EQ(Run({"--batch", "-"}, csv), kSomeFailed);

  EXPECT_EQ(out, "2\t错误代码：0 成功\n9\t错误代码：0\n");
  // The check refuses before anything is sent.
  EXPECT_EQ(err,
            "-:6: the number is empty\n"
            "-:7: the message is empty\n"
            "-:4: HTTP/1.0 500 Internal Server Error.\n" +
                SummaryOf(csv, "5 rows in the file, 2 sent, 0 failed, 0 not sent, 1 unknown, "
                               "2 refused, 0 skipped", 2));
  const std::string request = second->Written();
  EXPECT_NE(request.find("\r\nCookie: sid=s1\r\n"), std::string::npos) << request;
  EXPECT_NE(third->Written().find("&content=last%0D%0Aline&aimcodes=13800000008&"),
            std::string::npos)
      << third->Written();
}

TEST_F(SmsSendBatchTest, ExitStatusTellsHowTheRowsEnded) {
  const struct {
    const char* name;
    int answers;  // posts answered; then one reset after the request, if asked
    bool reset;   // later posts find the connection refused
    const char* csv;
    int status;
    const char* summary;
  } rows[] = {
      {"all sent", 2, false, "number,message\n101,a\n102,b\n", kAllDone,
       "2 sent, 0 failed, 0 not sent, 0 unknown, 0 refused"},
      {"refused", 1, false, "number,message\n101,a\n,b\n", kSomeRefused,
       "1 sent, 0 failed, 0 not sent, 0 unknown, 1 refused"},
      {"not sent beats refused", 0, false, "number,message\n101,a\n,b\n", kSomeFailed,
       "0 sent, 0 failed, 1 not sent, 0 unknown, 1 refused"},
      {"unknown", 0, true, "number,message\n101,a\n", kSomeFailed,
       "0 sent, 0 failed, 0 not sent, 1 unknown, 0 refused"},
  };
  for (const auto& row : rows) {
    Answer(row.answers);
    if (row.reset) {
      scripts.push_back(std::make_shared<Script>());
      scripts.back()->PeerResets();
    }
    EXPECT_EQ(Run({"--batch", "-"}, row.csv), row.status) << row.name << "\n" << err;
    EXPECT_NE(err.find(row.summary), std::string::npos) << row.name << "\n" << err;
    scripts.clear();
  }
}

TEST_F(SmsSendBatchTest, TheJournalRefusesABatchTwiceAndResumesWhatIsLeft) {
  UseJournal();
  Answer(1);                                                       // line 2: sent
  Gateway("HTTP/1.0 404 Not Found\r\n\r\n");                       // line 3: failed
  scripts.push_back(std::make_shared<Script>());                   // line 4: unknown
  scripts.back()->PeerResets();
  // line 5: the connection is refused, not sent
  EXPECT_EQ(Run({"--batch", "-"}, kFourRows), kSomeFailed) << err;
  const auto first = Journal();
  ASSERT_EQ(first.size(), 4u);
  for (const auto& entry : first) {
    EXPECT_EQ(entry.BatchId.size(), 64u) << "the file's SHA-256";
    EXPECT_EQ(entry.BatchId, first.front().BatchId);
  }
  EXPECT_EQ(first.back().BatchLine, 2);

  Answer(4);
  EXPECT_EQ(Run({"--batch", "-"}, kFourRows), kUsageError);
  EXPECT_NE(err.find("already holds batch " + journal::ShortBatchId(first.front().BatchId) + " (-)"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("--resume"), std::string::npos) << err;
  EXPECT_NE(err.find("--batch-id"), std::string::npos) << err;
  EXPECT_TRUE(connectionThreads.empty());

  Answer(2);
  EXPECT_EQ(Run({"--batch", "-", "--resume"}, kFourRows), kSomeFailed);
  EXPECT_EQ(out, "3\t错误代码：0\n5\t错误代码：0\n");
  EXPECT_EQ(err,
            "-:4: not sent again: its last send may have reached the gateway (unknown); "
            "--resend-unknown sends it again\n" +
                SummaryOf(kFourRows, "4 rows in the file, 2 sent, 0 failed, 0 not sent, "
                                     "1 unknown, 0 refused, 1 skipped", 2));

  Answer(4);
  EXPECT_EQ(Run({"--batch", "-", "--resume", "--resend-unknown"}, kFourRows), kAllDone) << err;
  EXPECT_EQ(out, "4\t错误代码：0\n");
  EXPECT_EQ(connectionThreads.size(), 1u);

  EXPECT_EQ(Run({"--batch", "-", "--resume"}, kFourRows), kAllDone);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("0 sent, 0 failed, 0 not sent, 0 unknown, 0 refused, 4 skipped"),
            std::string::npos);

  // Another id is another batch: every row goes out again.
  Answer(4);
  EXPECT_EQ(Run({"--batch", "-", "--batch-id", "again"}, kFourRows), kAllDone) << err;
  EXPECT_EQ(connectionThreads.size(), 4u);
  EXPECT_EQ(Journal().front().BatchId, "again");
}

TEST_F(SmsSendBatchTest, AChangedFileDoesNotResumeAnotherFilesBatch) {
  UseJournal();
  Answer(4);
  EXPECT_EQ(Run({"--batch", "-", "--batch-id", "b1"}, kFourRows), kAllDone) << err;
  Answer(4);
  // A row taken out: line 3 now holds what line 4 held.
  EXPECT_EQ(Run({"--batch", "-", "--batch-id", "b1", "--resume"},
                "number,message\n13800000002,two\n13800000004,four\n13800000005,five\n"),
            kUsageError);
  EXPECT_NE(err.find("-:3: the batch sent another number or message from this line"),
            std::string::npos)
      << err;
  EXPECT_TRUE(connectionThreads.empty());
}

// Each client has its own HTTP client: a cookie set on one client's reply
// goes out only with that client's later posts.
TEST_F(SmsSendBatchTest, ParallelClientsKeepTheirOwnCookies) {
  constexpr int kRows = 12;
  std::string csv = "number,message\n";
  for (int i = 0; i < kRows; ++i) {
    csv += "1380000" + std::to_string(1000 + i) + ",m\n";
    Gateway(Ok("0", "Set-Cookie: c" + std::to_string(i) + "=v\r\n"));
  }
  std::vector<std::shared_ptr<Script>> given = scripts;
  clockPause = 5ms;  // gives every client a share of the rows
  EXPECT_EQ(Run({"--batch", "-", "--parallel", "3"}, csv), kAllDone) << err;

  ASSERT_EQ(connectionThreads.size(), static_cast<std::size_t>(kRows));
  // Each client sends back the cookies of its own earlier replies, and no other.
  std::map<std::thread::id, std::string> cookiesOfThread;
  for (int i = 0; i < kRows; ++i) {
    const std::string request = given[i]->Written();
    std::string& cookies = cookiesOfThread[connectionThreads[i]];
    if (cookies.empty()) {
      EXPECT_EQ(request.find("Cookie:"), std::string::npos) << i << "\n" << request;
    } else {
      EXPECT_NE(request.find("\r\nCookie: " + cookies + "\r\n"), std::string::npos)
          << i << "\n" << request;
    }
    cookies += (cookies.empty() ? "c" : "; c") + std::to_string(i) + "=v";
  }
  EXPECT_EQ(cookiesOfThread.size(), 3u);
  std::set<std::string> lines;
  std::istringstream outLines(out);
  for (std::string line; std::getline(outLines, line);) lines.insert(line.substr(0, line.find('\t')));
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kRows));
}

// No second holds more than --rate post starts, however many clients wait.
TEST_F(SmsSendBatchTest, RateSpacesThePostStarts) {
  constexpr int kRows = 6;
  Answer(kRows);
  std::string csv = "number,message\n";
  for (int i = 0; i < kRows; ++i) csv += "10" + std::to_string(i) + ",m\n";
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(Run({"--batch", "-", "--rate", "20", "--parallel", "3"}, csv), kAllDone) << err;
  ASSERT_EQ(postStarts.size(), static_cast<std::size_t>(kRows));
  for (int k = 0; k < kRows; ++k) EXPECT_GE(postStarts[k] - before, k * 50ms) << k;
}

TEST_F(SmsSendBatchTest, ProgressShowsOnATerminalOnlyAndGoesBeforeTheSummary) {
  terminals.ErrWidth = 40;
  clockPause = 400ms;  // each post outlasts a few progress ticks
  Answer(2);
  EXPECT_EQ(Run({"--batch", "-"}, "number,message\n101,a\n103,\n102,c\n"), kSomeRefused);
  EXPECT_EQ(out, "2\t错误代码：0\n4\t错误代码：0\n");
  EXPECT_TRUE(std::regex_search(err, std::regex("\r[0-3]/3 rows: [0-2] sent"))) << err;
  // Each drawing of the line fits the terminal, less its last column.
  for (std::size_t at = err.find("\r"); at != std::string::npos; at = err.find('\r', at + 1)) {
    const std::size_t end = err.find_first_of("\r\n", at + 1);
    if (end != std::string::npos && err[end] == '\r') {
      EXPECT_LE(end - at - 1, 39u) << err;
    }
  }
  // The check's refusal comes before the first drawing; the line is erased
  // with spaces before each later line of standard error.
  EXPECT_TRUE(std::regex_search(
      err, std::regex("^-:3: the message is empty\n[^]*\r +\rsms-send: -, batch [0-9a-f]{8}…"
                      "[0-9a-f]{6}: 3 rows in the file, 2 sent, 0 failed, 0 not sent, 0 unknown, "
                      "1 refused, 0 skipped; 2 SMS sent\n$")))
      << err;
}

// A stream that takes nothing: standard output on a closed pipe or full disk.
class RefusingBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(SmsSendBatchTest, OutputThatCannotBeWrittenStopsTheBatch) {
  Answer(3);
  RefusingBuffer refusing;
  std::ostream closed(&refusing);
  out_ = &closed;
  const std::string csv = "number,message\n101,a\n102,b\n103,c\n";
  EXPECT_EQ(Run({"--batch", "-"}, csv), kOutputFailed);
  EXPECT_EQ(connectionThreads.size(), 1u);
  EXPECT_EQ(err,
            "sms-send: output failed: could not write to standard output; no further rows were "
            "sent\n" +
                SummaryOf(csv, "3 rows in the file, 1 sent, 0 failed, 2 not sent, 0 unknown, "
                               "0 refused, 0 skipped", 1));
}

}  // namespace
}  // namespace tarvexo::sms_send
