/*
 * Runs a program for the end-to-end tests, with its standard input, output and error on pipes and
 * with chosen variables laid over the inherited environment. The constructor starts the child,
 * writes all the input at once and closes stdin. While the child runs, ReadLine takes stdout a
 * line at a time, and Finish then reads both pipes to their end or to a deadline before reaping
 * the child. Lines that ReadLine has buffered but not returned stay in Finish's output. A child
 * that was never finished is killed and reaped by the destructor.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

// The process environment, which the child inherits apart from the overrides.
extern char** environ;

namespace tarvexo::e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Setting -1 marks the pipe closed, so poll ignores it and later calls do not close it again.
void ClosePipe(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// An inherited entry is dropped when it begins with an override's "NAME=", and every override is
// appended after the inherited entries that remain.
std::vector<std::string> MergedEnvironment(
    const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    bool replaced = false;
    for (const auto& [name, value] : overrides) {
      replaced = replaced || text.rfind(name + "=", 0) == 0;
    }
    if (!replaced) merged.push_back(text);
  }
  for (const auto& [name, value] : overrides) merged.push_back(name + "=" + value);
  return merged;
}

// The pointers point into `texts`, so `texts` must outlive them and must not grow. The null entry
// at the end is what posix_spawn expects.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads what is there from one pipe; closes it at its end.
void Drain(int& fd, std::string& into) {
  char buffer[4096];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count > 0) {
    into.append(buffer, static_cast<std::size_t>(count));
  } else if (count == 0 || errno != EINTR) {
    ClosePipe(fd);
  }
}

// A deadline already passed gives 0, so poll returns at once instead of taking a negative time as
// "wait forever".
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::vector<std::pair<std::string, std::string>>& env,
                           const std::string& input) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the other ends of these pipes out of the child; the dup2 actions give the
  // child its copies on 0, 1 and 2 without that flag.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);

  std::vector<std::string> argv{program};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> envp = MergedEnvironment(env);
  std::vector<char*> argvPointers = Pointers(argv);
  std::vector<char*> envPointers = Pointers(envp);
  const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr,
                                  argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the child's ends, so its reads see end of file once the child and its
  // descendants close theirs.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  out_ = out[0];
  err_ = err[0];
  // out_ and err_ are already set, so the destructor closes them, and pid_ of -1 keeps it from
  // killing or waiting.
  if (spawned != 0) {
    close(in[1]);
    pid_ = -1;
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
  }
  // Small inputs fit the pipe; the child reads them when it likes.
  signal(SIGPIPE, SIG_IGN);
  // Because SIGPIPE is ignored, writing to a child that has already exited fails with an error
  // instead of ending the test process.
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    // The child may have ended without reading; its result tells the rest.
  }
  // Closing the write end gives the child end of file on stdin.
  close(in[1]);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  ClosePipe(out_);
  ClosePipe(err_);
}

// A whole line already buffered is returned first. nullopt means stdout has closed, the limit
// passed, or poll failed, and a trailing partial line stays in the buffer.
std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    const std::size_t end = outBuffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = outBuffer_.substr(0, end);
      outBuffer_.erase(0, end + 1);
      return line;
    }
    if (out_ < 0) return std::nullopt;
    pollfd ready{out_, POLLIN, 0};
    if (poll(&ready, 1, MillisecondsLeft(deadline)) <= 0) return std::nullopt;
    Drain(out_, outBuffer_);
  }
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

// Polls both pipes until each reaches end of file. A timeout or a poll failure marks TimedOut and
// kills the child, but it is still reaped below.
ChildResult ChildProcess::Finish(std::chrono::milliseconds limit) {
  ChildResult result;
  const Clock::time_point deadline = Clock::now() + limit;
  while (out_ >= 0 || err_ >= 0) {
    pollfd ready[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (poll(ready, 2, MillisecondsLeft(deadline)) <= 0) {
      result.TimedOut = true;
      kill(pid_, SIGKILL);
      break;
    }
    // A hang-up also sets revents, and the read of 0 bytes that follows closes that pipe and ends
    // the loop.
    if (ready[0].revents) Drain(out_, outBuffer_);
    if (ready[1].revents) Drain(err_, errBuffer_);
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  // An exit status is set only for a child that exited normally without timing out; otherwise
  // ExitStatus keeps its default.
  if (!result.TimedOut && WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  result.Out = std::move(outBuffer_);
  result.Err = std::move(errBuffer_);
  return result;
}

// Starts the child and collects everything; the limit covers only the reading and waiting in
// Finish.
ChildResult RunToEnd(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     const std::string& input, std::chrono::milliseconds limit) {
  ChildProcess child(program, args, env, input);
  return child.Finish(limit);
}

}  // namespace tarvexo::e2e
