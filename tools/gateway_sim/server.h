// The simulated gateway's HTTP server on loopback: answers POST /sdk/send with
// a short UTF-8 reply body, logs one line per request, and can misbehave on
// purpose (another status, a delay, hanging up without a reply). Whatever its
// clients do, it holds at most --max-connections connections, each request
// within its size and time limits, and stops promptly.
#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/defaults.h"
#include "tools/gateway_sim/listen.h"

namespace tarvexo {

// A form of about 170,000 Chinese characters; far beyond any message.
inline constexpr std::size_t kDefaultMaxBodyBytes = 1024 * 1024;
// Enough for a crowd of clients at once, well within a process's descriptors.
inline constexpr int kDefaultMaxConnections = 256;
// The client writes its head and body at once; seconds are generous even on
// a loaded machine, and short enough that slow clients cannot hold a
// connection for long.
inline constexpr int kDefaultHeadTimeoutMs = 5000;
inline constexpr int kDefaultBodyTimeoutMs = 5000;

struct SimAccount {
  std::string Name;      // UTF-8
  std::string Password;  // UTF-8
};

struct SimOptions {
  ListenAddress Listen{"127.0.0.1", kDefaultGatewayPort};
  int CodePage = kDefaultCodePage;
  // Added after the built-in demo account; a name given twice keeps the last.
  std::vector<SimAccount> Accounts;
  int ReplyStatus = 200;  // the status of every reply to a send
  int DelayMs = 0;        // wait before answering (or hanging up)
  bool CloseEarly = false;  // read each request, then close without a reply
  // A larger body, however it is framed, is answered 413 and the connection
  // closed without reading further.
  std::size_t MaxBodyBytes = kDefaultMaxBodyBytes;
  int MaxConnections = kDefaultMaxConnections;  // past it, new ones are closed
  // From the connection's start (or the end of the previous reply) until the
  // request head is in; then from there until the body is in.
  int HeadTimeoutMs = kDefaultHeadTimeoutMs;
  int BodyTimeoutMs = kDefaultBodyTimeoutMs;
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
  // From any thread, also before Run: stops accepting, cuts short every
  // waiting delay, gives running requests a short grace and then closes
  // every connection, so that Run returns within about a second.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvexo
