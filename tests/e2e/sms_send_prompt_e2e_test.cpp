// sms-send --password-stdin on a terminal: a prompt on the terminal, nothing
// of the password shown, and the terminal's echo back however the read ends.
// Only a real process on a pseudo-terminal shows that.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "gateway_sim_process.h"
#include "support/temp_folder.h"

extern char** environ;

namespace tarvexo::e2e {
namespace {

constexpr auto kGiveUp = std::chrono::seconds(20);

// sms-send with the pseudo-terminal as its controlling terminal and its three
// standard streams; the test keeps both sides, so it can read the terminal's
// mode while sms-send runs and after it has ended.
class OnTerminal {
 public:
  OnTerminal(const std::vector<std::string>& args, const std::string& home) {
    std::vector<std::string> argv{SMS_SEND_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp;
    for (char** entry = environ; *entry; ++entry) {
      const std::string text(*entry);
      if (!text.starts_with("HOME=") && !text.starts_with("XDG_")) envp.push_back(text);
    }
    envp.push_back("HOME=" + home);
    std::vector<char*> argvPointers, envPointers;
    for (auto& a : argv) argvPointers.push_back(a.data());
    for (auto& e : envp) envPointers.push_back(e.data());
    argvPointers.push_back(nullptr);
    envPointers.push_back(nullptr);
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave_) != 0) _exit(126);
      signal(SIGINT, SIG_DFL);
      execve(argvPointers[0], argvPointers.data(), envPointers.data());
      _exit(127);
    }
  }
  ~OnTerminal() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool Started() const { return pid_ > 0; }
  // Reads what the terminal shows until `text` is among it, or the child
  // has ended, or the give-up time has passed.
  bool ReadUntil(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
    while (shown_.find(text) == std::string::npos) {
      if (ended_ || std::chrono::steady_clock::now() > deadline) return false;
      if (!ReadSome(100)) Reap();
    }
    return true;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  bool Echoes() const {
    termios mode{};
    return tcgetattr(slave_, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
  }
  // Waits for the end and reads what is left; the wait status, or -1 when
  // the child had to be killed.
  int Wait() {
    const auto deadline = std::chrono::steady_clock::now() + kGiveUp;
    while (!ended_ && std::chrono::steady_clock::now() < deadline)
      if (!ReadSome(50)) Reap();
    while (ReadSome(0)) {
    }
    return ended_ ? status_ : -1;
  }
  const std::string& Shown() const { return shown_; }

 private:
  bool ReadSome(int waitMs) {
    pollfd fd{master_, POLLIN, 0};
    if (poll(&fd, 1, waitMs) <= 0) return false;
    char buffer[1024];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    shown_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  void Reap() {
    if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
  }

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
  std::string shown_;
};

TEST(SmsSendPrompt, ThePasswordTypedIsNotShownAndTheEchoComesBack) {
  const RunningSim sim = StartGatewaySim({});
  ASSERT_NE(sim.Port, 0);
  testing::TempFolder home;
  const std::vector<std::string> args{"--password-stdin", "--no-journal", "--url",
                                      "http://127.0.0.1:" + std::to_string(sim.Port) + "/sdk/send",
                                      "13800138000", "hello"};
  const struct {
    const char* name;
    std::string keys;
    bool exits;       // else it ends by SIGINT
    const char* seen; // on the terminal after the prompt
  } rows[] = {
      {"the right password", "123456\n", true, "0 发送成功"},
      {"a wrong one", "654321\r\n", true, "102 密码错误"},
      {"Ctrl+C at the prompt", "12\x03", false, ""},
  };
  for (const auto& row : rows) {
    OnTerminal terminal(args, home.Path().string());
    ASSERT_TRUE(terminal.Started()) << row.name;
    ASSERT_TRUE(terminal.ReadUntil("Password: ")) << row.name << ": " << terminal.Shown();
    // The prompt is written before echo goes off: wait for the mode itself.
    for (int i = 0; i < 200 && terminal.Echoes(); ++i) usleep(10'000);
    EXPECT_FALSE(terminal.Echoes()) << row.name;
    terminal.Type(row.keys);
    const int status = terminal.Wait();
    if (row.exits) {
      EXPECT_TRUE(WIFEXITED(status)) << row.name << ": " << terminal.Shown();
      EXPECT_NE(terminal.Shown().find(row.seen), std::string::npos) << row.name << ": " << terminal.Shown();
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << row.name << ": " << status;
    }
    EXPECT_EQ(terminal.Shown().find("123456"), std::string::npos) << row.name << ": " << terminal.Shown();
    EXPECT_EQ(terminal.Shown().find("654321"), std::string::npos) << row.name << ": " << terminal.Shown();
    EXPECT_TRUE(terminal.Echoes()) << row.name << ": the terminal was left without echo";
  }
}

}  // namespace
}  // namespace tarvexo::e2e
