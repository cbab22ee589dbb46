/*
 * Serves one loopback connection on its own thread. Serve waits for it in 50 ms slices, sends the
 * whole reply, then reads and drops input until holdMs pass, the client closes, or stop_ is set.
 * The destructor sets stop_ before joining, so a Serve that is waiting or holding returns within
 * about one slice.
 */
#include "loopback_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace tarvexo::testing {

namespace {

constexpr int kAcceptLimitMs = 5000;
constexpr int kSliceMs = 50;

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

}  // namespace

LoopbackPeer::LoopbackPeer(std::string reply, int holdMs)
    : reply_(std::move(reply)), holdMs_(holdMs) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listenFd_, 1) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("loopback peer: cannot listen");
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackPeer::~LoopbackPeer() {
  stop_ = true;
  thread_.join();
  ::close(listenFd_);
}

void LoopbackPeer::Serve() {
  // Gives up after 100 quiet slices of 50 ms, 5000 ms in all, with no connection.
  int waited = 0;
  while (!stop_ && waited < kAcceptLimitMs && !Readable(listenFd_, kSliceMs)) waited += kSliceMs;
  if (stop_ || waited >= kAcceptLimitMs) return;
  const int fd = ::accept(listenFd_, nullptr, nullptr);
  if (fd < 0) return;
  for (std::size_t sent = 0; sent < reply_.size();) {
    const ssize_t n = ::send(fd, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(holdMs_);
  char sink[4096];
  while (!stop_ && std::chrono::steady_clock::now() < until) {
    // Only a readable socket whose recv returns 0 or an error ends the hold early; a quiet slice
    // just loops.
    if (Readable(fd, kSliceMs) && ::recv(fd, sink, sizeof sink, 0) <= 0) break;
  }
  ::close(fd);
}

}  // namespace tarvexo::testing
