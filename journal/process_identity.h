// Telling whether the process that wrote a "posting" row still runs. A
// process id alone is not enough: ids are reused, and a reused one would keep
// a row "posting" for ever. The boot id and the process's start time (clock
// ticks since boot) together name one process on one boot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvexo::journal {

struct ProcessIdentity {
  std::int64_t Pid = 0;
  std::string Stamp;  // "<boot id>/<start ticks>"; empty when it could not be read
};

ProcessIdentity CurrentProcess();

// The stamp of a running process, or nothing when no such process runs. A
// zombie (ended, its exit status not yet collected by its parent) does not run.
std::optional<std::string> ProcessStamp(std::int64_t pid);

// Whether the process that wrote a row with this pid and stamp still runs. A
// row without a stamp (written where /proc was not readable, or edited by
// hand) counts as running while its pid does, unless that is a zombie.
bool StillRunning(std::int64_t pid, const std::string& stamp);

}  // namespace tarvexo::journal
