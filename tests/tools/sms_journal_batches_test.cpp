// sms-journal --batches, and the batch ids --batch takes: whole, a unique
// beginning, or shortened as summaries show them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include "journal/journal.h"
#include "support/temp_folder.h"
#include "tools/journal/list.h"

namespace tarvexo::sms_journal {
namespace {

using namespace std::chrono_literals;

// Two batch ids that differ only in their last four characters, so their first eight characters
// are ambiguous. The table shortens each id to its first eight characters, an ellipsis and its
// last six.
constexpr char kSha[] = "3219ff29aa0c4e8d9b7f1a2c3d4e5f60718293a4b5c6d7e8f90a1b2c3db899f5";
constexpr char kTwin[] = "3219ff29aa0c4e8d9b7f1a2c3d4e5f60718293a4b5c6d7e8f90a1b2c3db80000";

struct Listed {
  int status;
  std::string out, err;
};

// Two batches a minute apart from 2024-03-01 05:00 UTC (13:00 in China), and
// a third that shares the first one's beginning.
class SmsJournalBatchesTest : public ::testing::Test {
 protected:
  // TZ is set before the journal is written, and tzset makes the C library read it again. TearDown
  // undoes both.
  void SetUp() override {
    setenv("TZ", "CST-8", 1);
    tzset();
    journal::JournalOptions options;
    // Each Now call returns the current value and moves it on 30 s. As the times beside the sends
    // show, every send reads the clock twice, so sends start a minute apart.
    auto next = std::make_shared<journal::Clock::time_point>(
        std::chrono::sys_days(std::chrono::year(2024) / 3 / 1) + 5h);
    options.Now = [next] {
      const auto now = *next;
      *next += 30s;
      return now;
    };
    journal::Journal journal(path_, journal::Journal::Mode::Write, options);
    const auto send = [&](const std::string& batch, int line, journal::Status status) {
      journal::NewSend s;
      s.Origin = "sms-send";
      s.GatewayUrl = "http://gw:18086/sdk/send";
      s.Account = "demo";
      s.Number = "13800138000";
      s.Message = "m";
      s.BusinessId = "20240301130000";
      s.BatchId = batch;
      s.BatchLine = line;
      journal.FinishSend(journal.BeginSend(s), status, "");
    };
    send(kSha, 2, journal::Status::Sent);      // 05:00:00
    send(kSha, 3, journal::Status::Failed);    // 05:01:00
    send("march", 2, journal::Status::Unknown);  // 05:02:00
    send(kSha, 3, journal::Status::Sent);      // 05:03:00, line 3 again
    send(kTwin, 2, journal::Status::NotSent);  // 05:04:00
    { journal::BatchClaim claim(journal, kSha, "list, \"March\".csv"); }
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }

  // --journal and the path go in front of the given arguments. width stands for the terminal;
  // nullopt means a pipe.
  Listed List(std::vector<std::string> args, std::optional<int> width = std::nullopt) {
    args.insert(args.begin(), {"--journal", path_});
    Environment environment;
    environment.terminalWidth = [width] { return width; };
    std::ostringstream out, err;
    const int status = sms_journal::Run(args, out, err, environment);
    return {status, out.str(), err.str()};
  }

  testing::TempFolder folder_;
  std::string path_ = folder_.File("j.sqlite");
};

TEST_F(SmsJournalBatchesTest, BatchesInTheThreeFormatsNewestFirst) {
  const Listed table = List({"--batches"}, 120);
  EXPECT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out,
            "BATCH             FIRST SEND        LAST SEND         SENT  FAILED  NOT-SENT  "
            "UNKNOWN  POSTING  FILE\n"
            "3219ff29…b80000   2024-03-01 13:04  2024-03-01 13:04     0       0         1        "
            "0        0\n"
            "3219ff29…b899f5   2024-03-01 13:00  2024-03-01 13:03     2       0         0        "
            "0        0  list, \"March\".csv\n"
            "march             2024-03-01 13:02  2024-03-01 13:02     0       0         0        "
            "1        0\n");

  // CSV keeps full ids and UTC times with milliseconds and ends rows with CRLF. It doubles quotes
  // inside the quoted file name and leaves empty cells where the table shows nothing.
  const Listed csv = List({"--batches", "--format", "csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out,
            "batch_id,file_name,first_started,last_started,lines,sent,failed,not_sent,unknown,"
            "posting,sending_pid\r\n" +
                std::string(kTwin) +
                ",,2024-03-01T05:04:00.000Z,2024-03-01T05:04:00.000Z,1,0,0,1,0,0,\r\n" + kSha +
                ",\"list, \"\"March\"\".csv\",2024-03-01T05:00:00.000Z,2024-03-01T05:03:00.000Z,2,"
                "2,0,0,0,0,\r\n"
                "march,,2024-03-01T05:02:00.000Z,2024-03-01T05:02:00.000Z,1,0,0,0,1,0,\r\n");

  const Listed json = List({"--batches", "--format", "json"});
  EXPECT_EQ(json.status, 0) << json.err;
  std::istringstream lines(json.out);
  std::string first;
  std::getline(lines, first);
  // A missing file name and sending pid are JSON null, not empty strings.
  EXPECT_EQ(first, "{\"batch_id\":\"" + std::string(kTwin) +
                       "\",\"file_name\":null,\"first_started\":\"2024-03-01T05:04:00.000Z\","
                       "\"last_started\":\"2024-03-01T05:04:00.000Z\",\"lines\":1,\"sent\":0,"
                       "\"failed\":0,\"not_sent\":1,\"unknown\":0,\"posting\":0,"
                       "\"sending_pid\":null}");

  // Exit status 2 is a usage error: a row filter cannot be combined with --batches.
  const Listed filtered = List({"--batches", "--status", "sent"});
  EXPECT_EQ(filtered.status, 2) << "--batches lists batches, not rows";
}

TEST_F(SmsJournalBatchesTest, BatchTakesAUniqueBeginningOrTheShortenedId) {
  // Counts CSV lines minus the header. When no batch matches, the output holds only the header, so
  // the count is 0.
  const auto rows = [this](const std::string& batch) {
    const Listed listed = List({"--batch", batch, "--format", "csv"});
    int count = 0;
    for (char c : listed.out) count += c == '\n';
    return std::make_tuple(listed.status, count - 1, listed.err);
  };
  EXPECT_EQ(rows(kSha), std::make_tuple(0, 3, std::string()));
  // The shortened form from the batch table is accepted, as is any unique beginning of the full
  // id.
  EXPECT_EQ(rows("3219ff29…b899f5"), std::make_tuple(0, 3, std::string()));
  EXPECT_EQ(rows("3219ff29aa0c4e8d9b7f1a2c3d4e5f60718293a4b5c6d7e8f90a1b2c3db89"),
            std::make_tuple(0, 3, std::string()));
  // Only march's id begins with mar.
  EXPECT_EQ(rows("mar"), std::make_tuple(0, 1, std::string()));
  EXPECT_EQ(rows("nothing"),
            std::make_tuple(0, 0, std::string("sms-journal: no batch id is or begins with "
                                              "nothing; --batches lists them\n")));
  // Eight characters match both kSha and kTwin, so the run exits 2 with an error that names both
  // full ids, under the option name --batch-id.
  const auto [status, count, err] = rows("3219ff29");
  EXPECT_EQ(status, 2);
  EXPECT_NE(err.find("--batch-id 3219ff29 names more than one batch: " + std::string(kTwin) + " " +
                     kSha + "; give more of the id"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace tarvexo::sms_journal
