// The simulated gateway's HTTP server on loopback: reads request after request
// on each connection, within the limits of time and size, and writes the
// gateway's answers (gateway_answers.h) and their log lines; it can misbehave
// on purpose (another status, a delay, hanging up without a reply). Whatever its
// clients do, it holds at most --max-connections connections, each request
// within its size and time limits, and stops promptly.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>

#include "tools/gateway_sim/sim_options.h"

namespace tarvexo::gateway_sim {

class GatewaySim {
 public:
  // Throws std::invalid_argument for a code page without a converter.
  GatewaySim(const SimOptions& options, std::ostream& log);
  ~GatewaySim();
  GatewaySim(const GatewaySim&) = delete;
  GatewaySim& operator=(const GatewaySim&) = delete;

  // Binds the listening socket; returns the port, or -1 when binding fails
  // (the port is taken, the address is not local...).
  int Bind();
  // Serves until Stop; false when the server could not run.
  bool Run();
  // From any thread, also before Run: stops accepting, cuts short every
  // waiting delay, gives running requests a short grace and then closes
  // every connection, so that Run returns within about a second.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvexo::gateway_sim
