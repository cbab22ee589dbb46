// The simulator and sms-send as separate processes, talking over loopback.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/defaults.h"
#include "child_process.h"
#include "support/loopback_peer.h"

namespace tarvexo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kListeningPrefix[] = "listening on 127.0.0.1:";
constexpr char kDemoFingerprint[] = "E10ADC3949BA59ABBE56E057F20F883E";  // of "123456"

struct RunningSim {
  std::unique_ptr<ChildProcess> Process;
  int Port = 0;
};

class GatewaySimEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty configuration folder: sms-send runs on its built-in defaults,
    // and keeps its journal there too.
    std::random_device random;
    configDir_ = std::filesystem::temp_directory_path() /
                 ("sms-e2e-" + std::to_string(random()) + std::to_string(getpid()));
    std::filesystem::create_directories(configDir_);
  }
  void TearDown() override { std::filesystem::remove_all(configDir_); }

  static RunningSim StartSim(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"--listen", "127.0.0.1:0"};
    args.insert(args.end(), extra.begin(), extra.end());
    RunningSim sim;
    sim.Process = std::make_unique<ChildProcess>(SMS_GATEWAY_SIM_PATH, args);
    const std::optional<std::string> first = sim.Process->ReadLine(10s);
    if (!first || first->rfind(kListeningPrefix, 0) != 0) {
      ADD_FAILURE() << "no listening line, got: " << first.value_or("(nothing)");
      return sim;
    }
    sim.Port = std::stoi(first->substr(sizeof kListeningPrefix - 1));
    return sim;
  }

  // Ends the simulator as a user would; it must exit cleanly and soon, even
  // with a delayed reply still waiting.
  static void StopSim(RunningSim& sim, int signal = SIGTERM) {
    sim.Process->Signal(signal);
    const ChildResult result = sim.Process->Finish(5s);
    EXPECT_FALSE(result.TimedOut);
    EXPECT_EQ(result.ExitStatus, 0) << result.Err;
  }

  ChildResult Send(int port, const std::string& user, const std::string& password,
                   const std::string& number, const std::string& message,
                   const std::vector<std::string>& extra = {"--read-timeout", "10000"}) {
    std::vector<std::string> args{"--url", "http://127.0.0.1:" + std::to_string(port) + "/sdk/send",
                                  "--user", user, "--password-stdin"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(number);
    args.push_back(message);
    // The send journal lands in the same folder, not in the user's own.
    return RunToEnd(SMS_SEND_PATH, args,
                    {{"XDG_CONFIG_HOME", configDir_.string()}, {"XDG_DATA_HOME", configDir_.string()}},
                    password + "\n", 20s);
  }

  std::filesystem::path configDir_;
};

TEST_F(GatewaySimEndToEnd, SendIsAnsweredAndLoggedWithoutThePassword) {
  RunningSim sim = StartSim({});
  ASSERT_GT(sim.Port, 0);
  const ChildResult sent =
      Send(sim.Port, kDemoAccountName, kDemoPassword, kDemoNumber, "你好 world\n第二行");
  EXPECT_EQ(sent.ExitStatus, 0) << sent.Err;
  EXPECT_EQ(sent.Out, "错误代码：0 发送成功\n");
  EXPECT_EQ(sent.Err, "");

  const std::optional<std::string> log = sim.Process->ReadLine(5s);
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("account=\"demo@example.com\" numbers=\"13800138000\" "
                      "content=\"你好 world\\r\\n第二行\" result=\"0 发送成功\" reply=200"),
            std::string::npos)
      << *log;
  EXPECT_EQ(log->find(kDemoPassword), std::string::npos) << *log;
  EXPECT_EQ(log->find(kDemoFingerprint), std::string::npos) << *log;
  StopSim(sim);
}

TEST_F(GatewaySimEndToEnd, AccountsAndRefusals) {
  RunningSim sim = StartSim({"--account", "张三:密码", "--account", "second:x"});
  ASSERT_GT(sim.Port, 0);
  struct Case {
    const char* user;
    const char* password;
    const char* number;
    const char* line;
  };
  const Case cases[] = {
      {"张三", "密码", "13800138000,13900139000", "错误代码：0 发送成功\n"},
      {kDemoAccountName, "wrong", kDemoNumber, "错误代码：102 密码错误\n"},
      {"nobody", kDemoPassword, kDemoNumber, "错误代码：101 账号不存在\n"},
      {kDemoAccountName, kDemoPassword, "138-0013", "错误代码：103 手机号码格式错误\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.number);
    const ChildResult sent = Send(sim.Port, c.user, c.password, c.number, "hi");
    EXPECT_EQ(sent.ExitStatus, 0) << sent.Err;
    EXPECT_EQ(sent.Out, c.line);
  }
  StopSim(sim);
}

TEST_F(GatewaySimEndToEnd, InjectedFaultsGiveTheWindowsFailures) {
  struct Case {
    std::vector<std::string> simArgs;
    std::vector<std::string> sendArgs;
    const char* failure;
  };
  const Case cases[] = {
      {{"--delay-ms", "3000"}, {"--read-timeout", "500"}, "Read Timeout.\n"},
      {{"--reply-status", "500"}, {}, "HTTP/1.1 500 Internal Server Error.\n"},
      {{"--close-early"}, {}, "Connection Closed Gracefully.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.simArgs.front());
    RunningSim sim = StartSim(c.simArgs);
    ASSERT_GT(sim.Port, 0);
    const ChildResult sent =
        Send(sim.Port, kDemoAccountName, kDemoPassword, kDemoNumber, "hi", c.sendArgs);
    EXPECT_EQ(sent.ExitStatus, 1);
    EXPECT_EQ(sent.Out, "");
    EXPECT_EQ(sent.Err, c.failure);
    StopSim(sim);
  }
}

TEST_F(GatewaySimEndToEnd, InterruptEndsCleanly) {
  RunningSim sim = StartSim({});
  ASSERT_GT(sim.Port, 0);
  StopSim(sim, SIGINT);
}

TEST_F(GatewaySimEndToEnd, TakenPortAndRemoteAddressAreRefused) {
  RunningSim sim = StartSim({});
  ASSERT_GT(sim.Port, 0);
  const ChildResult second =
      RunToEnd(SMS_GATEWAY_SIM_PATH, {"--listen", "127.0.0.1:" + std::to_string(sim.Port)}, {},
               "", 10s);
  EXPECT_EQ(second.ExitStatus, 1);
  EXPECT_EQ(second.Out, "");
  EXPECT_NE(second.Err.find("cannot listen"), std::string::npos) << second.Err;

  const ChildResult remote = RunToEnd(SMS_GATEWAY_SIM_PATH, {"--listen", "0.0.0.0:0"}, {}, "", 10s);
  EXPECT_EQ(remote.ExitStatus, 2);
  EXPECT_EQ(remote.Out, "");
  EXPECT_NE(remote.Err.find("--allow-remote"), std::string::npos) << remote.Err;
  StopSim(sim);
}

// The journal tells a send that may have reached the gateway from one that
// cannot have: a reply slower than the time limit is unknown, a refused
// connection not sent. Read back with sms-journal.
TEST_F(GatewaySimEndToEnd, JournalTellsUnknownFromNotSent) {
  RunningSim sim = StartSim({"--delay-ms", "3000"});
  ASSERT_GT(sim.Port, 0);
  const ChildResult timedOut = Send(sim.Port, kDemoAccountName, kDemoPassword, kDemoNumber,
                                    "slow", {"--read-timeout", "300"});
  EXPECT_EQ(timedOut.Err, "Read Timeout.\n");
  StopSim(sim);
  const testing::RefusingPort refusing;
  const ChildResult refused = Send(refusing.Port(), kDemoAccountName, kDemoPassword, kDemoNumber,
                                   "refused");
  EXPECT_EQ(refused.Err, "Socket Error # 10061\r\nConnection refused.\n");

  const std::string journal = (configDir_ / "Tarvexo" / "sms-journal.sqlite").string();
  const ChildResult listed =
      RunToEnd(SMS_JOURNAL_PATH, {"--journal", journal, "--format", "csv"}, {}, "", 20s);
  EXPECT_EQ(listed.ExitStatus, 0) << listed.Err;
  // Row 2 is the newer; the quoted error text holds CR LF but never "CR LF digit ,".
  const auto row = [&](int id) {
    const auto at = listed.Out.find("\r\n" + std::to_string(id) + ",");
    return at == std::string::npos ? std::string() : listed.Out.substr(at + 2, 400);
  };
  const std::string newest = row(2), older = row(1);
  EXPECT_NE(newest.find(",refused,"), std::string::npos) << listed.Out;
  EXPECT_NE(newest.find(",not-sent,\"Socket Error # 10061"), std::string::npos) << listed.Out;
  EXPECT_NE(older.find(",slow,"), std::string::npos) << listed.Out;
  EXPECT_NE(older.find(",unknown,Read Timeout.,"), std::string::npos) << listed.Out;
}

}  // namespace
}  // namespace tarvexo::e2e
