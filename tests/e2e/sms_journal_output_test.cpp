// sms-journal's own process and its output: a full disk, a closed pipe and a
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
#include <functional>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "support/temp_folder.h"

namespace tarvexo::e2e {
namespace {

constexpr int kGiveUpMs = 20000;

struct Ended {
  int exitStatus = -1;  // -1: ended by a signal, or killed after the give-up time
  std::string read;     // what came back on the watched descriptor
};

// Runs sms-journal with args; start() forks and returns the child and the
// descriptor to read until the child ends. The child starts as a shell would
// start it: SIGPIPE at its default.
Ended Run(const std::vector<std::string>& args,
          const std::function<pid_t(int& watched, const std::function<void()>& exec)>& start) {
  std::vector<std::string> argv{SMS_JOURNAL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  const auto exec = [&pointers] {
    signal(SIGPIPE, SIG_DFL);
    execv(pointers[0], pointers.data());
    _exit(127);
  };
  int watched = -1;
  const pid_t child = start(watched, exec);
  Ended ended;
  if (child < 0) return ended;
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
    ended.read.append(buffer, static_cast<std::size_t>(n));
  }
  close(watched);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) ended.exitStatus = WEXITSTATUS(status);
  return ended;
}

// Standard output on outFd, standard error read back.
Ended RunWithOutputOn(const std::vector<std::string>& args, int outFd) {
  return Run(args, [outFd](int& watched, const std::function<void()>& exec) {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return pid_t{-1};
    const pid_t child = fork();
    if (child == 0) {
      dup2(outFd, STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      exec();
    }
    close(err[1]);
    watched = err[0];
    return child;
  });
}

// Both outputs on a new pseudo-terminal, read back from its other side.
Ended RunOnTerminal(const std::vector<std::string>& args) {
  return Run(args, [](int& watched, const std::function<void()>& exec) {
    const pid_t child = forkpty(&watched, nullptr, nullptr, nullptr);
    if (child == 0) exec();
    return child;
  });
}

class SmsJournalOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (folder_ / "j.sqlite").string();
    journal::Journal journal(path_);
    journal::NewSend send;
    send.Origin = "sms-send";
    send.GatewayUrl = "http://gw/sdk/send";
    send.Number = "13800138000";
    send.Message = "\x1B]0;TITLE\x07\x1B[2Jhi";
    journal.FinishSend(journal.BeginSend(send), journal::Status::Sent, "0");
  }
  testing::TempFolder temp_;
  const std::filesystem::path folder_ = temp_.Path();
  std::string path_;
};

// Output that cannot be written: exit 4, said on standard error, in every
// format. Before, every format exited 0 on a full disk.
TEST_F(SmsJournalOutput, OutputThatCannotBeWrittenExitsFour) {
  const struct {
    const char* name;
    std::function<int()> open;
  } outputs[] = {
      {"full disk", [] { return open("/dev/full", O_WRONLY | O_CLOEXEC); }},
      {"closed pipe",
       [] {
         int ends[2];
         if (pipe(ends) != 0) return -1;
         close(ends[0]);
         return ends[1];
       }},
  };
  for (const auto& output : outputs) {
    for (const char* format : {"table", "csv", "json"}) {
      const int out = output.open();
      ASSERT_GE(out, 0);
      const Ended ended = RunWithOutputOn({"--journal", path_, "--format", format}, out);
      close(out);
      EXPECT_EQ(ended.exitStatus, 4) << output.name << ", " << format;
      EXPECT_EQ(ended.read, "sms-journal: output failed: could not write to standard output\n")
          << output.name << ", " << format;
    }
  }
}

// A stored message's escape sequences reach a terminal as visible text in
// CSV too; a pipe gets them byte for byte.
TEST_F(SmsJournalOutput, ControlCharactersAreEscapedOnATerminalOnly) {
  const Ended onTerminal = RunOnTerminal({"--journal", path_, "--format", "csv"});
  EXPECT_EQ(onTerminal.exitStatus, 0);
  EXPECT_NE(onTerminal.read.find(",\\x1B]0;TITLE\\x07\\x1B[2Jhi,"), std::string::npos)
      << onTerminal.read;
  EXPECT_EQ(onTerminal.read.find('\x1B'), std::string::npos);

  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const Ended piped = RunWithOutputOn({"--journal", path_, "--format", "csv"}, out[1]);
  close(out[1]);
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  close(out[0]);
  EXPECT_EQ(piped.exitStatus, 0) << piped.read;
  EXPECT_NE(bytes.find(",\x1B]0;TITLE\x07\x1B[2Jhi,"), std::string::npos) << bytes;
}

}  // namespace
}  // namespace tarvexo::e2e
