// sms-send's own process and its output: a closed pipe, a full disk and a
// terminal, which only a real process with real file descriptors shows.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/loopback_peer.h"
#include "support/temp_folder.h"

extern char** environ;

namespace tarvexo::e2e {
namespace {

using testing::LoopbackPeer;
using testing::ReplyThenClose;

constexpr int kGiveUpMs = 20000;

std::string Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct Finished {
  int exitStatus = -1;  // -1: ended by a signal or killed after the give-up time
  int signal = 0;
  std::string read;  // what came back on the watched descriptor
};

class SmsSendOutput : public ::testing::Test {
 protected:
  // A configuration folder with a password alone: sms-send runs on its
  // built-in defaults otherwise, and keeps its journal there too. A password
  // of the user's, which a gateway other than the simulator's built-in
  // address needs.
  void SetUp() override {
    std::filesystem::create_directories(configDir_ / "Tarvexo");
    std::ofstream(configDir_ / "Tarvexo" / "sms-demo.ini") << "PresetPassword=123456\n";
  }

  // Starts the child and reads `watched` until it ends; past the give-up time
  // the child is killed.
  static Finished Run(const std::function<pid_t()>& start, int& watched) {
    Finished finished;
    const pid_t child = start();
    if (child < 0) return finished;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGiveUpMs);
    char buffer[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{watched, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        kill(child, SIGKILL);
        break;
      }
      const ssize_t n = read(watched, buffer, sizeof buffer);
      if (n <= 0) break;  // the end, or EIO once a terminal's last user has gone
      finished.read.append(buffer, static_cast<std::size_t>(n));
    }
    close(watched);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) finished.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) finished.signal = WTERMSIG(status);
    return finished;
  }

  // Standard output on `outFd`, standard error read back.
  Finished RunWithOutputOn(const std::vector<std::string>& args, int outFd) {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return {};
    Exec exec(args, configDir_);
    const auto start = [&] {
      const pid_t child = fork();
      if (child == 0) {
        dup2(outFd, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        exec.Now();
      }
      close(err[1]);
      return child;
    };
    return Run(start, err[0]);
  }

  // Both outputs on a new pseudo-terminal, read back from its other side.
  Finished RunOnTerminal(const std::vector<std::string>& args) {
    int terminal = -1;
    Exec exec(args, configDir_);
    const auto start = [&] {
      const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
      if (child == 0) exec.Now();
      return child;
    };
    return Run(start, terminal);
  }

  // sms-send as a shell starts it: SIGPIPE at its default, whatever this
  // process ignores. Its arguments and environment are made before the fork,
  // so the child only calls what is safe between fork and exec.
  struct Exec {
    Exec(const std::vector<std::string>& args, const std::filesystem::path& config) {
      argv.push_back(SMS_SEND_PATH);
      argv.insert(argv.end(), args.begin(), args.end());
      // Its settings and its journal in the test's folder, never the user's.
      for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("XDG_CONFIG_HOME=", 0) != 0 &&
            std::string(*entry).rfind("XDG_DATA_HOME=", 0) != 0)
          envp.push_back(*entry);
      envp.push_back("XDG_CONFIG_HOME=" + config.string());
      envp.push_back("XDG_DATA_HOME=" + config.string());
      for (auto& a : argv) argvPointers.push_back(a.data());
      for (auto& e : envp) envPointers.push_back(e.data());
      argvPointers.push_back(nullptr);
      envPointers.push_back(nullptr);
    }
    [[noreturn]] void Now() {
      signal(SIGPIPE, SIG_DFL);
      const int nothing = open("/dev/null", O_RDONLY);
      if (nothing >= 0 && !isatty(STDIN_FILENO)) dup2(nothing, STDIN_FILENO);
      execve(argvPointers[0], argvPointers.data(), envPointers.data());
      _exit(127);
    }
    std::vector<std::string> argv, envp;
    std::vector<char*> argvPointers, envPointers;
  };

  // An empty configuration folder: sms-send runs on its built-in defaults,
  // and keeps its journal there too.
  testing::TempFolder temp_;
  const std::filesystem::path configDir_ = temp_.Path();
};

// The first result line cannot be written: no second send, exit 4, said on
// standard error. Before, a closed pipe killed the program (SIGPIPE) and a
// full disk lost every line with exit 0.
TEST_F(SmsSendOutput, OutputThatCannotBeWrittenEndsTheRunWithFour) {
  const struct {
    const char* name;
    std::function<int()> open;
  } rows[] = {
      {"closed pipe",
       [] {
         int ends[2];
         if (pipe(ends) != 0) return -1;
         close(ends[0]);
         return ends[1];
       }},
      {"full disk", [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); }},
  };
  for (const auto& row : rows) {
    LoopbackPeer gateway(ReplyThenClose(Ok("0")));  // one connection only
    const int out = row.open();
    ASSERT_GE(out, 0) << row.name;
    const Finished finished = RunWithOutputOn(
        {"--url", gateway.Url(), "--read-timeout", "10000", "1", "one", "1", "two"}, out);
    close(out);
    EXPECT_EQ(finished.signal, 0) << row.name;
    EXPECT_EQ(finished.exitStatus, 4) << row.name;
    EXPECT_EQ(finished.read,
              "sms-send: output failed: could not write to standard output; stopped after send "
              "1 of 2\n")
        << row.name;
  }
}

// Escape sequences from the gateway reach a terminal as visible text, on
// standard output (a reply) and standard error (a status line); a pipe gets
// the exact bytes.
TEST_F(SmsSendOutput, ControlCharactersFromTheGatewayAreEscapedOnATerminal) {
  const struct {
    const char* name;
    std::string reply;
    std::string onTerminal;  // the terminal turns LF into CR LF
    std::string onStdout, onStderr;
  } rows[] = {
      {"reply body", Ok("0 \x1B]0;TITLE\x07ok"), "错误代码：0 \\x1B]0;TITLE\\x07ok\r\n",
       "错误代码：0 \x1B]0;TITLE\x07ok\n", ""},
      {"status line", "HTTP/1.0 500 \x1B[31mred\r\nContent-Length: 0\r\n\r\n",
       "HTTP/1.0 500 \\x1B[31mred.\r\n", "", "HTTP/1.0 500 \x1B[31mred.\n"},
  };
  for (const auto& row : rows) {
    {
      LoopbackPeer gateway(ReplyThenClose(row.reply));
      const Finished finished =
          RunOnTerminal({"--url", gateway.Url(), "--read-timeout", "10000", "1", "a"});
      EXPECT_EQ(finished.read, row.onTerminal) << row.name;
    }
    {
      LoopbackPeer gateway(ReplyThenClose(row.reply));
      int out[2];
      ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
      const Finished finished =
          RunWithOutputOn({"--url", gateway.Url(), "--read-timeout", "10000", "1", "a"}, out[1]);
      close(out[1]);
      std::string stdoutBytes;
      char buffer[4096];
      for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) stdoutBytes.append(buffer, n);
      close(out[0]);
      EXPECT_EQ(stdoutBytes, row.onStdout) << row.name;
      EXPECT_EQ(finished.read, row.onStderr) << row.name;
    }
  }
}

}  // namespace
}  // namespace tarvexo::e2e
