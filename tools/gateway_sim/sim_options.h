// What the simulator is told to be: where it listens, its accounts and code
// page, how it misbehaves on purpose, and the limits that hold whatever its
// clients do.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/defaults.h"
#include "tools/gateway_sim/listen_address.h"

namespace tarvexo::gateway_sim {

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

}  // namespace tarvexo::gateway_sim
