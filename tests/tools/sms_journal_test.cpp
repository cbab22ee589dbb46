/*
 * Tests the sms-journal listing tool end to end against a small journal written at fixed times. It
 * covers CSV, JSON Lines and the terminal table, time filters in local time or with an offset,
 * usage errors, output that cannot be written, help and version, and the JournalFile setting as
 * the default. Run takes the arguments, the output and error streams, and an Environment whose
 * loadSettings and terminalWidth stand in for the settings file and the terminal. Exit codes are 0
 * on success, 2 for usage errors and unreadable journals, and 4 when output cannot be written.
 */
#include "tools/journal/list.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "journal/journal.h"
#include "support/temp_folder.h"
#include "tools/journal/table.h"
#include "tools/journal/time_arg.h"

namespace tarvexo::sms_journal {
namespace {

using namespace std::chrono_literals;
using journal::Clock;

// Local time for these tests: China Standard Time, as a POSIX rule that needs
// no time zone files.
class ChinaTime {
 public:
  // Saves any current TZ so the destructor can restore it, then sets a rule eight hours ahead of
  // UTC. tzset makes localtime and mktime read the new value.
  ChinaTime() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    setenv("TZ", "CST-8", 1);
    tzset();
  }
  ~ChinaTime() {
    // A TZ that was unset before is restored by unsetting it, because an empty TZ is not the same
    // as none.
    if (saved_) setenv("TZ", saved_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

// Changes the file as a person with the sqlite3 shell might.
void RunSql(const std::string& path, const char* sql) {
  // An ASSERT inside a void helper returns only from the helper, so the calling test goes on. An
  // EXPECT failure still reaches sqlite3_close.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

struct Listed {
  int status;
  std::string out, err;
};

// A small fixed journal: four sends a minute apart from 2024-03-01 05:00 UTC,
// each finishing 30 s after it started.
class SmsJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (folder_ / "j.sqlite").string();
    journal::JournalOptions options;
    // Each Now call returns the current value and moves it on 30 s. BeginSend and FinishSend read
    // it once each, so sends start on whole minutes.
    auto next = std::make_shared<Clock::time_point>(
        std::chrono::sys_days(std::chrono::year(2024) / 3 / 1) + 5h);
    options.Now = [next] {
      const auto now = *next;
      *next += 30s;
      return now;
    };
    journal::Journal journal(path_, journal::Journal::Mode::Write, options);
    const auto send = [&](const char* number, const char* message, journal::Status status,
                          const char* result, const char* batch = "", int line = 0) {
      journal::NewSend s;
      s.Origin = "sms-send";
      s.GatewayUrl = "http://gw:18086/sdk/send";
      s.Account = "demo@example.com";
      s.Number = number;
      s.Message = message;
      s.BusinessId = "20240301130000";
      s.BatchId = batch;
      if (line > 0) s.BatchLine = line;
      journal.FinishSend(journal.BeginSend(s), status, result);
    };
    // The rows get ids 1 to 4 in this order. The second message holds a quote, a comma and CRLF,
    // and the third result holds CRLF, to exercise quoting and cutting.
    send("13800138000", "你好", journal::Status::Sent, "0 发送成功");
    send("13900139000", "say \"hi\", twice\r\nbye", journal::Status::Failed,
         "HTTP/1.0 500 Internal Server Error.");
    send("13800138000", "third", journal::Status::NotSent, "Socket Error # 10061\r\nConnection refused.",
         "b1", 4);
    send("13700137000", "fourth", journal::Status::Unknown, "Read Timeout.", "b1", 5);
    // Each row records the id of the process that wrote it, so expected output uses this test's
    // pid.
    pid_ = std::to_string(getpid());
  }

  // loadSettings returns the settings member, so a test may change it before calling List. A width
  // of nullopt stands for a pipe.
  Listed List(std::vector<std::string> args, std::optional<int> width = std::nullopt) {
    Environment environment;
    environment.loadSettings = [this] { return settings; };
    environment.terminalWidth = [width] { return width; };
    std::ostringstream out, err;
    const int status = sms_journal::Run(args, out, err, environment);
    return {status, out.str(), err.str()};
  }

  testing::TempFolder temp_;
  const std::filesystem::path folder_ = temp_.Path();
  std::string path_;
  std::string pid_;
  LoadedSettings settings{DefaultSettings(), {}, "sms-demo.ini"};
  // Members are built before SetUp and destroyed after the test, so local time stays fixed both
  // while the journal is written and while it is listed.
  ChinaTime china_;
};

TEST_F(SmsJournalTest, CsvHasAHeaderAndEveryColumnNewestFirst) {
  const Listed listed = List({"--journal", path_, "--format", "csv"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // Rows come newest first by id, with times in UTC and milliseconds. Cells holding CR, LF, a
  // comma or a quote are quoted, with inner quotes doubled, and an absent batch id and line stay
  // empty.
  const std::string expected =
      "id,started,finished,origin,gateway_url,account,number,message,business_id,status,result,"
      "batch_id,batch_line,pid\r\n"
      "4,2024-03-01T05:03:00.000Z,2024-03-01T05:03:30.000Z,sms-send,http://gw:18086/sdk/send,"
      "demo@example.com,13700137000,fourth,20240301130000,unknown,Read Timeout.,b1,5," + pid_ + "\r\n"
      "3,2024-03-01T05:02:00.000Z,2024-03-01T05:02:30.000Z,sms-send,http://gw:18086/sdk/send,"
      "demo@example.com,13800138000,third,20240301130000,not-sent,"
      "\"Socket Error # 10061\r\nConnection refused.\",b1,4," + pid_ + "\r\n"
      "2,2024-03-01T05:01:00.000Z,2024-03-01T05:01:30.000Z,sms-send,http://gw:18086/sdk/send,"
      "demo@example.com,13900139000,\"say \"\"hi\"\", twice\r\nbye\",20240301130000,failed,"
      "HTTP/1.0 500 Internal Server Error.,,," + pid_ + "\r\n"
      "1,2024-03-01T05:00:00.000Z,2024-03-01T05:00:30.000Z,sms-send,http://gw:18086/sdk/send,"
      "demo@example.com,13800138000,你好,20240301130000,sent,0 发送成功,,," + pid_ + "\r\n";
  EXPECT_EQ(listed.out, expected);
}

TEST_F(SmsJournalTest, JsonLinesHaveEveryColumn) {
  const Listed listed = List({"--journal", path_, "--format", "json", "--number", "13900139000"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  // Only row 2 has this number. JSON escapes the quotes and CRLF, writes the absent batch fields
  // as null, and writes the pid as a number.
  EXPECT_EQ(listed.out,
            "{\"id\":2,\"started\":\"2024-03-01T05:01:00.000Z\","
            "\"finished\":\"2024-03-01T05:01:30.000Z\",\"origin\":\"sms-send\","
            "\"gateway_url\":\"http://gw:18086/sdk/send\",\"account\":\"demo@example.com\","
            "\"number\":\"13900139000\",\"message\":\"say \\\"hi\\\", twice\\r\\nbye\","
            "\"business_id\":\"20240301130000\",\"status\":\"failed\","
            "\"result\":\"HTTP/1.0 500 Internal Server Error.\",\"batch_id\":null,"
            "\"batch_line\":null,\"pid\":" + pid_ + "}\n");
  const Listed chinese = List({"--journal", path_, "--format", "json", "--status", "sent"});
  EXPECT_NE(chinese.out.find("\"message\":\"你好\""), std::string::npos) << chinese.out;
}

TEST_F(SmsJournalTest, TableShowsLocalTimeAndFitsTheWidth) {
  const Listed wide = List({"--journal", path_}, 100);
  EXPECT_EQ(wide.status, 0) << wide.err;
  // Times are local, eight hours after the stored UTC. Line breaks show as ↵, cells wider than
  // their column end in …, and CJK characters count as two columns when padding.
  EXPECT_EQ(wide.out,
            "TIME                 STATUS    NUMBER       MESSAGE                           RESULT\n"
            "2024-03-01 13:03:00  unknown   13700137000  fourth                            Read Timeout.\n"
            "2024-03-01 13:02:00  not-sent  13800138000  third                             Socket Error # 10061↵…\n"
            "2024-03-01 13:01:00  failed    13900139000  say \"hi\", twice↵bye               HTTP/1.0 500 Internal…\n"
            "2024-03-01 13:00:00  sent      13800138000  你好                              0 发送成功\n");
  // At 60 columns every line must fit, measured by DisplayWidth rather than in bytes.
  const Listed narrow = List({"--journal", path_, "--status", "sent,failed"}, 60);
  for (std::size_t start = 0, end; (end = narrow.out.find('\n', start)) != std::string::npos;
       start = end + 1)
    EXPECT_LE(DisplayWidth(narrow.out.substr(start, end - start)), 60) << narrow.out;
}

TEST_F(SmsJournalTest, TimeFiltersTakeLocalTimeOrAnOffset) {
  // Collects the first field of each CSV row. A row is taken to end at its pid followed by CRLF,
  // because the CRLFs inside quoted messages and results would break a plain line split.
  const auto ids = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"--journal", path_, "--format", "csv"});
    const Listed listed = List(args);
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::string seen;
    for (std::size_t start = listed.out.find("\r\n") + 2; start < listed.out.size();) {
      seen += listed.out.substr(start, listed.out.find(',', start) - start) + " ";
      // Rows here hold line breaks only inside quotes; skip to the next id.
      const std::size_t pidEnd = listed.out.find("," + pid_ + "\r\n", start);
      // Steps past the comma, the pid and the CRLF: pid_.size() + 3 bytes.
      start = pidEnd + pid_.size() + 3;
    }
    return seen;
  };
  // 13:02 local is 05:02 UTC, so --since keeps rows 4 and 3, whether it is given in local time or
  // with Z.
  EXPECT_EQ(ids({"--since", "2024-03-01T13:02"}), "4 3 ");
  EXPECT_EQ(ids({"--since", "2024-03-01T05:02:00Z"}), "4 3 ");
  // --until includes the whole unit given: 13:01 covers up to just before 13:02, so row 2, started
  // at 13:01:00, is kept. With seconds, 06:00:59+01:00 is 05:00:59 UTC, which leaves row 2 out.
  EXPECT_EQ(ids({"--until", "2024-03-01 13:01"}), "2 1 ") << "the whole minute";
  EXPECT_EQ(ids({"--until", "2024-03-01T06:01:00+01:00"}), "2 1 ") << "the whole second";
  EXPECT_EQ(ids({"--until", "2024-03-01T06:00:59+01:00"}), "1 ");
  // A date alone spans the whole local day for both bounds.
  EXPECT_EQ(ids({"--since", "2024-03-01", "--until", "2024-03-01"}), "4 3 2 1 ");
  EXPECT_EQ(ids({"--since", "2024-03-02"}), "");
  // Filters combine: of b1's rows 3 and 4, only row 4 is unknown.
  EXPECT_EQ(ids({"--batch", "b1", "--status", "unknown"}), "4 ");
}

TEST_F(SmsJournalTest, UsageErrorsAndUnreadableJournalsExitTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string inMessage;
  };
  // A bad value names its option, and a missing file or a folder given as the journal names its
  // path. Every case writes nothing to standard output.
  const Case cases[] = {
      {{"--journal", path_, "--status", "delivered"}, "--status"},
      {{"--journal", path_, "--since", "yesterday"}, "--since"},
      {{"--journal", path_, "--until", "2024-02-30"}, "--until"},
      {{"--journal", path_, "--format", "xml"}, "--format"},
      {{"--journal", (folder_ / "none.sqlite").string()}, "none.sqlite"},
      {{"--journal", folder_.string()}, folder_.string().c_str()},
  };
  for (const Case& c : cases) {
    const Listed listed = List(c.args);
    EXPECT_EQ(listed.status, 2) << c.inMessage;
    EXPECT_NE(listed.err.find(c.inMessage), std::string::npos) << listed.err;
    EXPECT_EQ(listed.out, "");
  }
  // An empty JournalFile setting with no --journal is an error that names the setting.
  settings.Values.JournalFile = "";
  const Listed off = List({});
  EXPECT_EQ(off.status, 2);
  EXPECT_NE(off.err.find("JournalFile"), std::string::npos) << off.err;
}

// Every four-digit year from 0001 works as documented; nanosecond clocks
// overflowed outside 1677 to 2262 and listed nothing. Beyond: a usage error.
TEST_F(SmsJournalTest, DatesFromTheYear0001To9999) {
  // The first accepted year is 0001 and the last 9999. --until on the first day and --since on the
  // last both cover days that hold no rows, while year 0000 and five-digit years are usage errors.
  const struct {
    const char* option;
    const char* time;
    int rows;  // -1: usage error
  } cases[] = {
      {"--since", "0001-01-01", 4},  {"--until", "0001-01-01", 0},
      {"--since", "1600-01-01", 4},  {"--since", "1677-09-21", 4},
      {"--until", "1677-09-22", 0},  {"--since", "2262-04-12", 0},
      {"--until", "2262-04-12", 4},  {"--until", "9999-12-31", 4},
      {"--since", "9999-12-31", 0},  {"--until", "9999-12-31T23:59:59.999Z", 4},
      {"--since", "0000-12-31", -1}, {"--until", "10000-01-01", -1},
      {"--until", "0000-01-01T00:00Z", -1},
  };
  for (const auto& c : cases) {
    const Listed listed = List({"--journal", path_, "--format", "json", c.option, c.time});
    const std::string what = std::string(c.option) + " " + c.time;
    if (c.rows < 0) {
      EXPECT_EQ(listed.status, 2) << what;
      EXPECT_NE(listed.err.find(std::string(c.option) + ": not an ISO 8601 date or date-time "
                                "from 0001 to 9999: " + c.time),
                std::string::npos)
          << listed.err;
      continue;
    }
    EXPECT_EQ(listed.status, 0) << what << ": " << listed.err;
    // Rows are counted as newline-ended JSON lines.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), c.rows) << what;
  }
}

// For spreadsheets: a byte-order mark, and cells a spreadsheet would take for
// a formula defused; without the option every byte stays as stored.
TEST_F(SmsJournalTest, SpreadsheetSafeCsv) {
  // Stores a message starting with = and a result starting with -, both of which a spreadsheet
  // would read as a formula.
  RunSql(path_,
         "UPDATE sends SET message = '=HYPERLINK(\"http://x\")', "
                         "result = '-1' WHERE id = 1");
  const Listed safe =
      List({"--journal", path_, "--format", "csv", "--spreadsheet-safe", "--status", "sent"});
  EXPECT_EQ(safe.status, 0) << safe.err;
  EXPECT_EQ(safe.out.substr(0, 6), "\xEF\xBB\xBFid,");
  // Safe mode puts an apostrophe in front of such cells. The message stays quoted because it holds
  // quotes, and the BOM comes before the header.
  EXPECT_NE(safe.out.find(",13800138000,\"'=HYPERLINK(\"\"http://x\"\")\",20240301130000,sent,'-1,"),
            std::string::npos)
      << safe.out;
  const Listed exact = List({"--journal", path_, "--format", "csv", "--status", "sent"});
  EXPECT_EQ(exact.out.substr(0, 3), "id,");
  EXPECT_NE(exact.out.find(",\"=HYPERLINK(\"\"http://x\"\")\",20240301130000,sent,-1,"),
            std::string::npos)
      << exact.out;
  // --spreadsheet-safe without --format csv is a usage error.
  const Listed table = List({"--journal", path_, "--spreadsheet-safe"});
  EXPECT_EQ(table.status, 2);
  EXPECT_NE(table.err.find("--spreadsheet-safe needs --format csv"), std::string::npos);
}

// A stream that takes nothing, as a full disk or a closed pipe.
class RefusingBuffer : public std::streambuf {
 protected:
  // overflow and xsputn are where a streambuf writes single characters and blocks of them.
  // Returning eof and 0 makes every write fail, which sets the stream's badbit.
  int_type overflow(int_type) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(SmsJournalTest, OutputThatCannotBeWrittenExitsFour) {
  // Each format must notice the failed stream and exit 4 with the same message.
  for (const char* format : {"table", "csv", "json"}) {
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    Environment environment;
    EXPECT_EQ(sms_journal::Run({"--journal", path_, "--format", format}, out, err, environment), 4) << format;
    EXPECT_EQ(err.str(), "sms-journal: output failed: could not write to standard output\n");
  }
  RefusingBuffer refusing;
  std::ostream out(&refusing);
  std::ostringstream err;
  // Help written to a refusing stream exits 4 as well.
  EXPECT_EQ(sms_journal::Run({"--help"}, out, err), 4);
}

TEST_F(SmsJournalTest, HelpAndVersion) {
  const Listed help = List({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("not-sent  the post failed before anything was written"), std::string::npos);
  const Listed version = List({"--version"});
  EXPECT_EQ(version.status, 0);
  // TARVEXO_SMS_VERSION is a string literal macro, pasted into the expected text.
  EXPECT_EQ(version.out, "sms-journal " TARVEXO_SMS_VERSION "\n");
}

TEST_F(SmsJournalTest, DefaultJournalIsTheSetting) {
  // With no --journal, the JournalFile setting names the journal to read.
  settings.Values.JournalFile = path_;
  const Listed listed = List({"--format", "csv", "--status", "sent"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("你好"), std::string::npos);
  // No row matches 000, yet the table header is still written.
  const Listed none = List({"--number", "000"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out.substr(0, 4), "TIME");
}

TEST(SmsJournalText, CellsAreCutByDisplayWidthAndMadeSafe) {
  // FitCell cuts by display columns: a CJK character takes two, so at width 5 two of them (4
  // columns) plus the ellipsis (1) fit. CR, LF and CRLF each become one ↵. Control bytes and
  // invalid UTF-8 each turn into the same three-byte sequence. Width 0 yields empty text.
  const std::tuple<std::string, int, std::string> cases[] = {
      {"short", 10, "short"},
      {"exactly10!", 10, "exactly10!"},
      {"eleven char", 10, "eleven ch…"},
      {"你好世界", 5, "你好…"},
      {"你好世界", 8, "你好世界"},
      {"a\r\nb\nc\rd", 10, "a↵b↵c↵d"},
      {"esc\x1b[2Jbell\a", 20, "esc\xEF\xBF\xBD[2Jbell\xEF\xBF\xBD"},
      {"bad\xff\xfe", 10, "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"e\xCC\x81t\xC3\xA9", 3, "e\xCC\x81t\xC3\xA9"},  // a combining accent takes no column
      {"anything", 0, ""},
  };
  for (const auto& [text, width, shown] : cases) EXPECT_EQ(FitCell(text, width), shown) << text;
}

TEST(SmsJournalText, TimeArguments) {
  ChinaTime china;
  // Renders the parsed span as its UTC begin and end, or none when parsing fails.
  const auto utc = [](const char* text) {
    const auto span = ParseTimeArgument(text);
    return span ? journal::UtcTimestamp(span->Begin) + " " + journal::UtcTimestamp(span->End)
                : std::string("none");
  };
  // A span covers the unit given, with the end excluded. A local day starts at 16:00 UTC the day
  // before, 13:05 local is 05:05 to 05:06 UTC, and milliseconds give a 1 ms span.
  EXPECT_EQ(utc("2024-03-01"), "2024-02-29T16:00:00.000Z 2024-03-01T16:00:00.000Z");
  EXPECT_EQ(utc("2024-03-01T13:05"), "2024-03-01T05:05:00.000Z 2024-03-01T05:06:00.000Z");
  EXPECT_EQ(utc("2024-03-01 13:05:09"), "2024-03-01T05:05:09.000Z 2024-03-01T05:05:10.000Z");
  EXPECT_EQ(utc("2024-03-01T13:05:09.250"), "2024-03-01T05:05:09.250Z 2024-03-01T05:05:09.251Z");
  EXPECT_EQ(utc("2024-03-01T05:05:09Z"), "2024-03-01T05:05:09.000Z 2024-03-01T05:05:10.000Z");
  EXPECT_EQ(utc("2024-03-01T13:05+0800"), "2024-03-01T05:05:00.000Z 2024-03-01T05:06:00.000Z");
  // Offset -05:30: 00:05 plus 5:30 is 05:35 UTC.
  EXPECT_EQ(utc("2024-03-01T00:05-05:30"), "2024-03-01T05:35:00.000Z 2024-03-01T05:36:00.000Z");
  EXPECT_EQ(utc("0001-01-01"), "0000-12-31T16:00:00.000Z 0001-01-01T16:00:00.000Z");
  EXPECT_EQ(utc("9999-12-31T23:59"), "9999-12-31T15:59:00.000Z 9999-12-31T16:00:00.000Z");
  // 07:59:59 at eight hours ahead of UTC is one second before the epoch, the instant for which
  // mktime returns -1.
  EXPECT_EQ(utc("1970-01-01T07:59:59"), "1969-12-31T23:59:59.000Z 1970-01-01T00:00:00.000Z")
      << "mktime's -1 is a time too";
  // Rejected: a one-digit month and day, a trailing T, hour 25, Z after a date alone, an offset of
  // +8, a one-digit fraction, words, year 0000 and a five-digit year.
  for (const char* bad : {"", "2024-3-1", "2024-03-01T", "2024-03-01T25:00", "2024-03-01Z",
                          "2024-03-01T10:00+8", "2024-03-01T10:00:00.5", "today", "0000-01-01",
                          "10000-01-01"})
    EXPECT_EQ(utc(bad), "none") << bad;
}

}  // namespace
}  // namespace tarvexo::sms_journal
