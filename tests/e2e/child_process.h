// A program started by a test, with its standard streams on pipes. Only the
// process started here is ever signalled, by its own id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvexo::e2e {

struct ChildResult {
  int ExitStatus = -1;  // -1: ended by a signal, or killed after the time limit
  bool TimedOut = false;
  std::string Out;
  std::string Err;
};

class ChildProcess {
 public:
  // Starts `program` with `args` (after the program name), the test's own
  // environment plus `env` (name, value) and `input` on its standard input.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::pair<std::string, std::string>>& env = {},
               const std::string& input = "");
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of standard output without its LF; empty result on end of
  // output or when none arrives in time.
  std::optional<std::string> ReadLine(std::chrono::milliseconds limit);
  void Signal(int signal);
  pid_t Pid() const { return pid_; }
  // Collects the rest of both outputs and the exit status; past the limit the
  // child is killed.
  ChildResult Finish(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string outBuffer_;  // read from stdout, not yet handed out
  std::string errBuffer_;
};

// Starts the program and waits for its end.
ChildResult RunToEnd(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     const std::string& input, std::chrono::milliseconds limit);

}  // namespace tarvexo::e2e
