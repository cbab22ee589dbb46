/*
 * Accepts on one thread and hands each admitted socket to a detached thread that runs the handler
 * and then Release. open_, guarded by mutex_, holds every socket from Admit to Release, and ended_
 * wakes Run as entries leave. The eventfd that Stop signals is polled alongside the listening
 * socket and never read, so once signalled it stays readable.
 */
#include "tools/gateway_sim/listener.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace tarvexo::gateway_sim {

namespace {

// After running out of descriptors, wait this long before accepting again,
// rather than spinning on the waiting connection.
inline constexpr int kAcceptBackoffMs = 100;

}  // namespace

Listener::Listener(int maxConnections)
    : maxConnections_(static_cast<std::size_t>(maxConnections)),
      wakeUp_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeUp_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

Listener::~Listener() {
  if (listenSocket_ >= 0) close(listenSocket_);
  close(wakeUp_);
}

int Listener::Bind(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int bound = -1;
  // The first resolved address that both binds and listens is kept; the others are closed.
  for (addrinfo* at = found; at && bound < 0; at = at->ai_next) {
    const int sock = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (sock < 0) continue;
    const int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(sock, at->ai_addr, at->ai_addrlen) == 0 && listen(sock, SOMAXCONN) == 0) {
      bound = sock;
    } else {
      close(sock);
    }
  }
  freeaddrinfo(found);
  if (bound < 0) return -1;

  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // The port is read back from the bound socket, so a requested port 0 returns the one the system
  // chose.
  getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length);
  char service[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, nullptr, 0, service,
                  sizeof service, NI_NUMERICSERV) != 0) {
    close(bound);
    return -1;
  }
  listenSocket_ = bound;
  return std::stoi(service);
}

bool Listener::Run(const Handler& handler, std::chrono::milliseconds grace) {
  bool ok = listenSocket_ >= 0;
  pollfd watched[2] = {{listenSocket_, POLLIN, 0}, {wakeUp_, POLLIN, 0}};
  while (ok) {
    // An interrupted poll retries; any other failure ends the loop with ok false.
    if (poll(watched, 2, -1) < 0) {
      ok = errno == EINTR;
      continue;
    }
    if (watched[1].revents != 0) break;
    const int sock = accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
    if (sock < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // When out of descriptors or memory, it waits up to 100 ms on the eventfd alone, so a Stop
        // still ends the wait early. Other accept errors retry at once.
        poll(&watched[1], 1, kAcceptBackoffMs);
      }
      continue;
    }
    if (!Admit(sock)) {
      close(sock);
      continue;
    }
    try {
      // Run waits for every such thread before it returns, so `this` and
      // `handler` outlive them.
      std::thread([this, &handler, sock] {
        handler(sock);
        Release(sock);
      }).detach();
    } catch (const std::system_error&) {
      // No thread could start, so Release erases the entry and closes the socket.
      Release(sock);
    }
  }

  if (listenSocket_ >= 0) close(listenSocket_);
  listenSocket_ = -1;
  // Connections waiting for a request have nothing to finish.
  ShutDown(/*waitingOnly=*/true);
  // Sockets still in a request get up to grace to finish. After that they are shut down too, and
  // Run waits with no limit for their threads to release them.
  if (!WaitAllEnded(std::chrono::steady_clock::now() + grace)) {
    ShutDown(/*waitingOnly=*/false);
    std::unique_lock<std::mutex> lock(mutex_);
    ended_.wait(lock, [this] { return open_.empty(); });
  }
  return ok;
}

void Listener::Stop() {
  const eventfd_t one = 1;
  eventfd_write(wakeUp_, one);
}

bool Listener::Admit(int socket) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Evicted sockets stay in open_ until their threads call Release, so they are subtracted: with a
  // cap of 2, entries A, B and an evicted C count as 2.
  if (open_.size() - evicted_ >= maxConnections_) {
    // Only at the cap, so the search costs nothing in ordinary use.
    auto longest = open_.end();
    for (auto at = open_.begin(); at != open_.end(); ++at) {
      const Entry& entry = at->second;
      if (entry.Waiting && !entry.Evicted &&
          (longest == open_.end() || entry.WaitingSince < longest->second.WaitingSince)) {
        longest = at;
      }
    }
    if (longest == open_.end()) return false;
    longest->second.Evicted = true;
    ++evicted_;
    // shutdown rather than close leaves the descriptor number owned by its thread until that
    // thread's Release.
    shutdown(longest->first, SHUT_RDWR);
  }
  // A new entry counts as waiting from a fresh tick, so it is the newest candidate for eviction.
  open_[socket] = Entry{true, false, ++tick_};
  return true;
}

void Listener::SetWaiting(int socket, bool waiting) {
  std::lock_guard<std::mutex> lock(mutex_);
  // at throws std::out_of_range for a socket that Admit did not register.
  Entry& entry = open_.at(socket);
  entry.Waiting = waiting;
  if (waiting) entry.WaitingSince = ++tick_;
}

void Listener::Release(int socket) {
  // Closed under the lock, so no shutdown here ever reaches a number that a
  // new connection has taken over.
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = open_.find(socket);
  if (found->second.Evicted) --evicted_;
  open_.erase(found);
  close(socket);
  ended_.notify_all();
}

void Listener::ShutDown(bool waitingOnly) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& [socket, entry] : open_) {
    if (entry.Waiting || !waitingOnly) shutdown(socket, SHUT_RDWR);
  }
}

bool Listener::WaitAllEnded(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  return ended_.wait_until(lock, deadline, [this] { return open_.empty(); });
}

}  // namespace tarvexo::gateway_sim
