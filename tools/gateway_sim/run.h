// sms-gateway-sim as a whole: read the command line, check it, take the stop
// signals, listen and serve until one comes.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tarvexo::gateway_sim {

// The program, given its arguments after the program name. The log and the
// "listening on" line go to out, complaints to err. Returns the exit status:
// 0 after a SIGINT or SIGTERM, 1 when it cannot listen or serve, 2 on a usage
// error, 4 when --help or --version could not be written. Blocks SIGINT and
// SIGTERM while it serves.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tarvexo::gateway_sim
