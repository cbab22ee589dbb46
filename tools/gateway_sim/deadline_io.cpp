/*
 * Each call loops between a non-blocking receive or send and a poll that waits no later than the
 * deadline. A peer can stall it only until then, and MillisecondsUntil turns the deadline into a
 * poll timeout on every pass.
 */
#include "tools/gateway_sim/deadline_io.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace tarvexo::gateway_sim {

using std::chrono::milliseconds;

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<milliseconds>(left).count();
  // The minute cap keeps the count within int; a longer wait just goes round the loop again.
  return static_cast<int>(std::min<decltype(ms)>(ms, 60'000));
}

ReadStatus ReadSome(int sock, char* buffer, std::size_t size, Clock::time_point deadline,
                    std::size_t& got) {
  for (;;) {
    // Checked before reading too: a client that always has a byte ready must
    // not outlast its limit.
    if (Clock::now() >= deadline) return ReadStatus::TimedOut;
    const ssize_t count = recv(sock, buffer, size, MSG_DONTWAIT);
    if (count > 0) {
      got = static_cast<std::size_t>(count);
      return ReadStatus::Data;
    }
    // Zero is an orderly close by the peer. Any error other than no-data-yet or an interrupted
    // call is also reported as Closed.
    if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      return ReadStatus::Closed;
    }
    pollfd ready{sock, POLLIN, 0};
    poll(&ready, 1, MillisecondsUntil(deadline));
  }
}

void WriteAll(int sock, std::string_view bytes, milliseconds timeout) {
  const Clock::time_point deadline = Clock::now() + timeout;
  while (!bytes.empty()) {
    // With MSG_NOSIGNAL, a peer that has gone away gives an error return rather than a SIGPIPE; a
    // partial send just advances the view.
    const ssize_t count = send(sock, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    if (Clock::now() >= deadline) return;
    pollfd ready{sock, POLLOUT, 0};
    poll(&ready, 1, MillisecondsUntil(deadline));
  }
}

}  // namespace tarvexo::gateway_sim
