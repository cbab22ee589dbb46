// A list as a spreadsheet on a Chinese Windows saves it (GB18030, Chinese
// headers, numbers typed with blanks and dashes), sent with a template to the
// simulator, which logs the Chinese text it received; and a dry run of it,
// which sends nothing and writes no journal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "batch_fixture.h"

namespace tarvexo::e2e {
namespace {

using namespace std::chrono_literals;

// 手机号码,姓名,单号 / 138 0013 8000,张三,SF1 / 139-0013-9000,李四,SF2 / 137oo,王五,SF3
constexpr char kGb18030List[] =
    "\xca\xd6\xbb\xfa\xba\xc5\xc2\xeb,\xd0\xd5\xc3\xfb,\xb5\xa5\xba\xc5\r\n"
    "138 0013 8000,\xd5\xc5\xc8\xfd,SF1\r\n"
    "139-0013-9000,\xc0\xee\xcb\xc4,SF2\r\n"
    "137oo,\xcd\xf5\xce\xe5,SF3\r\n";

constexpr char kTemplate[] = "{姓名}您好，您的包裹{单号}已到";

class ListEndToEnd : public BatchEndToEnd {
 protected:
  std::string WriteList() {
    const std::string path = (dir_ / "list.csv").string();
    std::ofstream(path, std::ios::binary) << kGb18030List;
    return path;
  }
};

TEST_F(ListEndToEnd, ASpreadsheetsListGoesOutAsItsTemplateSays) {
  RunningSim sim = StartGatewaySim({});
  ASSERT_GT(sim.Port, 0);
  const std::string list = WriteList();

  const ChildResult result =
      Batch(sim, list, {"--encoding", "gb18030", "--template", kTemplate});

  EXPECT_EQ(result.ExitStatus, 3) << result.Err;
  EXPECT_EQ(result.Out, "2\t错误代码：0 发送成功\n3\t错误代码：0 发送成功\n");
  EXPECT_NE(result.Err.find(list + ":4: the number \"137oo\" holds \"o\"\n"), std::string::npos)
      << result.Err;
  sim.Process->Signal(SIGTERM);
  const std::string log = sim.Process->Finish(10s).Out;
  EXPECT_NE(log.find("numbers=\"13800138000\" content=\"张三您好，您的包裹SF1已到\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("numbers=\"13900139000\" content=\"李四您好，您的包裹SF2已到\""),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("王五"), std::string::npos) << log;
}

TEST_F(ListEndToEnd, ADryRunSendsNothingAndWritesNoJournal) {
  RunningSim sim = StartGatewaySim({});
  ASSERT_GT(sim.Port, 0);
  const std::string list = WriteList();

  const ChildResult auto_ = Batch(sim, list, {"--template", kTemplate, "--dry-run"});
  EXPECT_EQ(auto_.ExitStatus, 2);
  EXPECT_EQ(auto_.Err, list + ":1: not UTF-8; a spreadsheet on a Chinese Windows saves CSV as "
                              "GB18030 (GBK): try --encoding gb18030\n");

  const ChildResult dry =
      Batch(sim, list, {"--encoding", "gbk", "--template", kTemplate, "--dry-run"});
  EXPECT_EQ(dry.ExitStatus, 3) << dry.Err;
  EXPECT_EQ(dry.Out,
            "2\t13800138000\t1\t张三您好，您的包裹SF1已到\n"
            "3\t13900139000\t1\t李四您好，您的包裹SF2已到\n");
  EXPECT_NE(dry.Err.find(": 3 rows in the file, 2 to send, 1 refused, 0 duplicates, 2 SMS in "
                         "all; nothing was sent (--dry-run)\n"),
            std::string::npos)
      << dry.Err;
  EXPECT_FALSE(std::filesystem::exists(JournalPath()));
  EXPECT_TRUE(SendsByLine(sim).empty());
}

}  // namespace
}  // namespace tarvexo::e2e
