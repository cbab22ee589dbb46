// The simulator and sms-send as separate processes, talking over loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fstream>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "core/defaults.h"
#include "gateway_sim_process.h"
#include "support/loopback_peer.h"
#include "support/temp_folder.h"

namespace tarvexo::e2e {
namespace {

using namespace std::chrono_literals;

constexpr char kDemoFingerprint[] = "E10ADC3949BA59ABBE56E057F20F883E";  // of "123456"

using Clock = std::chrono::steady_clock;

// One connection to the simulator, driven by hand.
class RawClient {
 public:
  explicit RawClient(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return connected_; }

  // False once the simulator has closed or reset the connection.
  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t count = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (count <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
  }

  // What arrives until the simulator closes (or resets) the connection, or
  // the limit passes.
  std::string ReadToEnd(std::chrono::milliseconds limit) {
    return ReadExactly(std::string::npos, limit);
  }

  // The next `count` bytes, or fewer at a close or after the limit.
  std::string ReadExactly(std::size_t count, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    std::string received;
    char buffer[4096];
    while (received.size() < count) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      pollfd ready{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t got = recv(fd_, buffer, std::min(sizeof buffer, count - received.size()), 0);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
  }

 private:
  int fd_;
  bool connected_ = false;
};

std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

// The child's peak resident memory in KiB, from the kernel's own count.
long PeakResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

class GatewaySimEndToEnd : public ::testing::Test {
 protected:
  static RunningSim StartSim(const std::vector<std::string>& extra) {
    return StartGatewaySim(extra);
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

  // An empty configuration folder: sms-send runs on its built-in defaults,
  // and keeps its journal there too.
  testing::TempFolder temp_;
  const std::filesystem::path configDir_ = temp_.Path();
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
    int exitStatus;  // the gateway's refusals fail the run
  };
  const Case cases[] = {
      {"张三", "密码", "13800138000,13900139000", "错误代码：0 发送成功\n", 0},
      {kDemoAccountName, "wrong", kDemoNumber, "错误代码：102 密码错误\n", 1},
      {"nobody", kDemoPassword, kDemoNumber, "错误代码：101 账号不存在\n", 1},
      {kDemoAccountName, kDemoPassword, "138-0013", "错误代码：103 手机号码格式错误\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " / " + c.number);
    const ChildResult sent = Send(sim.Port, c.user, c.password, c.number, "hi");
    EXPECT_EQ(sent.ExitStatus, c.exitStatus) << sent.Err;
    EXPECT_EQ(sent.Out, c.line);
    EXPECT_EQ(sent.Err, c.exitStatus == 0 ? ""
                                          : "sms-send: send 1: the gateway refused it: its reply "
                                            "matches RefusedReply; nothing was sent\n");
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

// Whatever the request looks like, the log never holds a password's
// fingerprint, also when the simulator hangs up without a reply.
TEST_F(GatewaySimEndToEnd, LogNeverHoldsAFingerprint) {
  const std::string body = std::string("accName=demo%40example.com&accPwd=") + kDemoFingerprint +
                           "&aimcodes=13800138000&bizId=12345678901234&content=hi&";
  const std::string fingerprint = kDemoFingerprint;
  const std::string requests[] = {
      "GET /sdk/send?accName=demo&accPwd=" + fingerprint +
          " HTTP/1.1\r\nConnection: close\r\n\r\n",
      "GET /?x=1&ACCPWD=e10adc3949ba59abbe56e057f20f883e&acc%50wd=" + fingerprint +
          " HTTP/1.0\r\n\r\n",
      "POST /sdk/send?accpwd=" + fingerprint + " HTTP/1.0\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body,
      "POST /other?a;accPwd=" + fingerprint +
          " HTTP/1.1\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
  };
  for (const char* mode : {"--reply-status=200", "--close-early"}) {
    SCOPED_TRACE(mode);
    RunningSim sim = StartSim({mode});
    ASSERT_GT(sim.Port, 0);
    for (const std::string& request : requests) {
      RawClient client(sim.Port);
      ASSERT_TRUE(client.Send(request));
      client.ReadToEnd(5s);
    }
    sim.Process->Signal(SIGTERM);
    const ChildResult result = sim.Process->Finish(5s);
    EXPECT_EQ(result.ExitStatus, 0);
    EXPECT_EQ(Lines(result.Out).size(), std::size(requests)) << result.Out;
    EXPECT_EQ(Upper(result.Out).find(kDemoFingerprint), std::string::npos) << result.Out;
    // The names stay, so the log shows what the client did.
    std::size_t hidden = 0;
    for (std::size_t at = 0; (at = result.Out.find("=***", at)) != std::string::npos; ++at) {
      ++hidden;
    }
    EXPECT_EQ(hidden, 4u) << result.Out;
  }
}

// One chunked post of 400 pieces of 1 MiB: the simulator answers 413 once it
// passes the limit, stops reading and closes, and its memory stays small.
TEST_F(GatewaySimEndToEnd, ChunkedBodyPastTheLimitIsRefused) {
  RunningSim sim = StartSim({});
  ASSERT_GT(sim.Port, 0);
  RawClient client(sim.Port);
  ASSERT_TRUE(client.Send("POST /sdk/send HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "8\r\ncontent=\r\n"));
  const std::string chunk = "100000\r\n" + std::string(1 << 20, 'a') + "\r\n";
  int sent = 0;
  while (sent < 400 && client.Send(chunk)) ++sent;
  EXPECT_LT(sent, 400) << "the simulator read the whole body";
  EXPECT_EQ(FirstLine(client.ReadToEnd(10s)), "HTTP/1.1 413 Payload Too Large");

  const long peakKib = PeakResidentKib(sim.Process->Pid());
  EXPECT_GT(peakKib, 0);
  EXPECT_LT(peakKib, 50 * 1024);
  sim.Process->Signal(SIGTERM);
  const ChildResult result = sim.Process->Finish(5s);
  EXPECT_EQ(result.ExitStatus, 0);
  ASSERT_EQ(Lines(result.Out).size(), 1u) << result.Out.substr(0, 4096);
  EXPECT_LE(result.Out.size(), 4096u);
  EXPECT_NE(result.Out.find("method=\"POST\" target=\"/sdk/send\" problem=\"body over the limit\" "
                            "reply=413"),
            std::string::npos)
      << result.Out;
}

// About 100 KiB of form: accepted, and its log line cut to size.
TEST_F(GatewaySimEndToEnd, LongMessageIsAccepted) {
  RunningSim sim = StartSim({});
  ASSERT_GT(sim.Port, 0);
  std::string message;
  for (int i = 0; i < 17'000; ++i) message += "汉";  // 2 bytes in GBK, each sent as %XX
  const ChildResult sent = Send(sim.Port, kDemoAccountName, kDemoPassword, kDemoNumber, message);
  EXPECT_EQ(sent.ExitStatus, 0) << sent.Err;
  EXPECT_EQ(sent.Out, "错误代码：0 发送成功\n");
  const std::optional<std::string> log = sim.Process->ReadLine(5s);
  ASSERT_TRUE(log);
  EXPECT_LE(log->size(), 4096u);
  EXPECT_NE(log->find("汉\"[cut, 51000 bytes] result=\"0 发送成功\" reply=200"), std::string::npos)
      << *log;
  StopSim(sim);
}

// At --max-connections a new connection takes the place of one that has
// sent nothing yet, or is closed at once, unanswered, when every connection
// is inside a request. A request that does not arrive within its time is
// answered 408 and closed.
TEST_F(GatewaySimEndToEnd, ConnectionCapAndReadLimits) {
  RunningSim sim = StartSim(
      {"--max-connections", "2", "--head-timeout-ms", "600", "--body-timeout-ms", "600"});
  ASSERT_GT(sim.Port, 0);
  const std::string get = "GET /x HTTP/1.1\r\nConnection: close\r\n\r\n";
  const std::string continued = "HTTP/1.1 100 Continue\r\n\r\n";
  const std::string slowPost =
      "POST /sdk/send HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 10\r\n\r\nabc";
  {
    // Their 100 Continue shows the simulator has their heads: both are busy.
    RawClient slowBody1(sim.Port);
    RawClient slowBody2(sim.Port);
    ASSERT_TRUE(slowBody1.Send(slowPost));
    ASSERT_TRUE(slowBody2.Send(slowPost));
    ASSERT_EQ(slowBody1.ReadExactly(continued.size(), 10s), continued);
    ASSERT_EQ(slowBody2.ReadExactly(continued.size(), 10s), continued);

    RawClient refused(sim.Port);
    ASSERT_TRUE(refused.Connected());
    refused.Send(get);
    EXPECT_EQ(refused.ReadToEnd(10s), "");

    EXPECT_EQ(FirstLine(slowBody1.ReadToEnd(10s)), "HTTP/1.1 408 Request Timeout");
    EXPECT_EQ(FirstLine(slowBody2.ReadToEnd(10s)), "HTTP/1.1 408 Request Timeout");
  }

  RawClient silent(sim.Port);
  RawClient slowHead(sim.Port);
  ASSERT_TRUE(slowHead.Send("GET /x HTTP/1.1\r\nHo"));
  RawClient fresh(sim.Port);
  ASSERT_TRUE(fresh.Send(get));
  EXPECT_EQ(FirstLine(fresh.ReadToEnd(10s)), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(silent.ReadToEnd(10s), "");
  EXPECT_EQ(FirstLine(slowHead.ReadToEnd(10s)), "HTTP/1.1 408 Request Timeout");
  StopSim(sim);
}

// 200 clients drip their requests a byte at a time: an honest send is still
// answered at once, and SIGTERM still ends the simulator at once.
TEST_F(GatewaySimEndToEnd, DrippingClientsStarveNoOne) {
  // Longer than the test: the drippers stay for the whole of it.
  RunningSim sim = StartSim({"--head-timeout-ms", "60000", "--body-timeout-ms", "60000"});
  ASSERT_GT(sim.Port, 0);
  constexpr int kDrippers = 200;
  std::vector<std::unique_ptr<RawClient>> drippers;
  for (int i = 0; i < kDrippers; ++i) {
    drippers.push_back(std::make_unique<RawClient>(sim.Port));
    // Half of them are slow in the head, half in the body.
    if (i % 2 == 1) drippers.back()->Send("POST /sdk/send HTTP/1.1\r\nContent-Length: 99999\r\n\r\n");
  }
  std::atomic<bool> dripping{true};
  std::thread drip([&] {
    while (dripping) {
      for (auto& client : drippers) client->Send("a");
      std::this_thread::sleep_for(50ms);
    }
  });
  std::this_thread::sleep_for(300ms);

  // The goals are 1 s to answer and 2 s to stop; the margins are for loaded
  // machines. A starved send would wait for the drippers' 60 s.
  const Clock::time_point sendStart = Clock::now();
  const ChildResult sent = Send(sim.Port, kDemoAccountName, kDemoPassword, kDemoNumber, "hi");
  EXPECT_LT(Clock::now() - sendStart, 3s);
  EXPECT_EQ(sent.ExitStatus, 0) << sent.Err;
  EXPECT_EQ(sent.Out, "错误代码：0 发送成功\n");

  const Clock::time_point stopStart = Clock::now();
  sim.Process->Signal(SIGTERM);
  const ChildResult stopped = sim.Process->Finish(30s);
  EXPECT_LT(Clock::now() - stopStart, 4s);
  EXPECT_EQ(stopped.ExitStatus, 0) << stopped.Err;
  dripping = false;
  drip.join();
}

}  // namespace
}  // namespace tarvexo::e2e
