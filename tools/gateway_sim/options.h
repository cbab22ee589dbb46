// The simulator's command line: its options and the checks that come after
// parsing them.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/gateway_sim/server.h"

namespace tarvexo::gateway_sim {

inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = tools::kUsageError;

struct CommandLine {
  SimOptions Options;
  std::string ListenText;  // as given; Options.Listen is set by the checks
  bool AllowRemote = false;
};

// Parses the arguments after the program name into `commandLine`. Returns an
// exit status when the run ends here: 0 after --help or --version (printed on
// out; 4 when that failed), 2 on a usage error (reported on err).
std::optional<int> ParseCommandLine(const std::vector<std::string>& args, CommandLine& commandLine,
                                    std::ostream& out, std::ostream& err);

// A well-formed ADDR:PORT, on loopback unless --allow-remote; fills
// Options.Listen. False after reporting on err.
bool CheckListenAddress(CommandLine& commandLine, std::ostream& err);

}  // namespace tarvexo::gateway_sim
