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

// Field 22 of /proc/PID/stat, counted after the command name, which is in
// parentheses and may itself hold spaces and ")".
std::optional<std::string> StartTicks(std::int64_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // After the name come field 3 (state) onwards; start time is field 22.
  for (int number = 3; number <= 22; ++number)
    if (!(fields >> field)) return std::nullopt;
  return field;
}

}  // namespace

std::optional<std::string> ProcessStamp(std::int64_t pid) {
  if (pid <= 0) return std::nullopt;
  const auto ticks = StartTicks(pid);
  if (!ticks || BootId().empty()) return std::nullopt;
  return BootId() + "/" + *ticks;
}

ProcessIdentity CurrentProcess() {
  ProcessIdentity self;
  self.Pid = getpid();
  self.Stamp = ProcessStamp(self.Pid).value_or(std::string());
  return self;
}

bool StillRunning(std::int64_t pid, const std::string& stamp) {
  if (pid <= 0) return false;
  if (stamp.empty()) return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
  const auto now = ProcessStamp(pid);
  return now && *now == stamp;
}

}  // namespace tarvexo::journal
