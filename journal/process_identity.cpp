#include "journal/process_identity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace tarvexo::journal {

namespace {

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

const std::string& BootId() {
  static const std::string id = ReadFirstLine("/proc/sys/kernel/random/boot_id");
  return id;
}

// What /proc/PID/stat says of a process.
struct ProcessState {
  char State = '?';        // field 3: R, S, D, Z (ended, not yet reaped), X (dead)...
  std::string StartTicks;  // field 22: start time in clock ticks since boot
  bool Ended() const { return State == 'Z' || State == 'X' || State == 'x'; }
};

// Fields are counted after the command name, which is in parentheses and may
// itself hold spaces and ")".
std::optional<ProcessState> ReadState(std::int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  ProcessState state;
  std::string field;
  for (int number = 3; number <= 22; ++number) {
    if (!(fields >> field)) return std::nullopt;
    if (number == 3) state.State = field.empty() ? '?' : field[0];
  }
  state.StartTicks = field;
  return state;
}

}  // namespace

std::optional<std::string> ProcessStamp(std::int64_t pid) {
  if (pid <= 0) return std::nullopt;
  const auto state = ReadState(pid);
  // A zombie has ended: only its parent has yet to collect its exit status.
  if (!state || state->Ended() || BootId().empty()) return std::nullopt;
  return BootId() + "/" + state->StartTicks;
}

ProcessIdentity CurrentProcess() {
  ProcessIdentity self;
  self.Pid = getpid();
  self.Stamp = ProcessStamp(self.Pid).value_or(std::string());
  return self;
}

bool StillRunning(std::int64_t pid, const std::string& stamp) {
  if (pid <= 0) return false;
  if (stamp.empty()) {
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
    const auto state = ReadState(pid);
    return !state || !state->Ended();
  }
  const auto now = ProcessStamp(pid);
  return now && *now == stamp;
}

}  // namespace tarvexo::journal
