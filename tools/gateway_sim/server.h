// The simulated gateway's HTTP server on loopback: answers POST /sdk/send with
// a short UTF-8 reply body, logs one line per request, and can misbehave on
// purpose (another status, a delay, hanging up without a reply).
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/defaults.h"
#include "tools/gateway_sim/listen.h"

namespace tarvexo {

struct SimAccount {
  std::string Name;      // UTF-8
  std::string Password;  // UTF-8
};

struct SimOptions {
  ListenAddress Listen{"127.0.0.1", kDefaultGatewayPort};
  int CodePage = kDefaultCodePage;
  // Added after the built-in demo account; a name given twice keeps the last.
  std::vector<SimAccount> Accounts;
  int ReplyStatus = 200;  // the status of every reply
  int DelayMs = 0;        // wait before answering (or hanging up)
  bool CloseEarly = false;  // read each request, then close without a reply
};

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
  // From any thread: ends Run, and cuts short every waiting delay.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvexo
