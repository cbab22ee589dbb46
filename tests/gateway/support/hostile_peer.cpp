/*
 * Runs a one-connection loopback server on its own thread. The constructor listens on a port the
 * system picks and starts Serve, which waits for a connection, reads until the request is complete
 * or a wait gives up, hands the socket to the act, and then closes it. The destructor joins that
 * thread, so it blocks until Serve returns, at worst after its five-second waits run out. The free
 * helpers are building blocks for acts, and each bounds its waits the same way.
 */
#include "hostile_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tarvexo::testing {

namespace {

// Long enough for any row on a loaded machine, short enough that a broken
// test ends by itself.
constexpr int kGiveUpMs = 5000;

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, kGiveUpMs) > 0;
}

// The request ends after its head and as many body bytes as it announces.
bool RequestComplete(const std::string& bytes) {
  const auto headEnd = bytes.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  const std::string name = "\r\nContent-Length: ";
  const auto at = bytes.find(name);
  // at < headEnd ignores a Content-Length in the body and also covers npos; with the head ending
  // at index 40 and a length of 3, 47 bytes complete the request.
  const std::size_t length =
      at < headEnd ? std::strtoul(bytes.c_str() + at + name.size(), nullptr, 10) : 0;
  return bytes.size() >= headEnd + 4 + length;
}

}  // namespace

HostilePeer::HostilePeer(Act act) : act_(std::move(act)) {
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed sin_port asks for any free port, and getsockname then reads back the one chosen.
  socklen_t size = sizeof address;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listenFd_, 1) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(listenFd_);
    throw std::runtime_error("bind/listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

HostilePeer::~HostilePeer() {
  thread_.join();
  close(listenFd_);
}

std::string HostilePeer::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/sdk/send";
}

void HostilePeer::Serve() {
  if (!Readable(listenFd_)) return;
  const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  // A client that stops reading must not hold a sending peer for ever.
  timeval giveUp{kGiveUpMs / 1000, 0};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &giveUp, sizeof giveUp);
  std::string request;
  char buffer[4096];
  // The act runs even when the request stopped short, after a wait gave up or the client closed.
  while (!RequestComplete(request) && Readable(fd)) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  act_(fd);
  close(fd);
}

bool SendBytes(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void WaitForClientClose(int fd) {
  char buffer[4096];
  while (Readable(fd) && recv(fd, buffer, sizeof buffer, 0) > 0) {
  }
}

void ResetOnClose(int fd) {
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

}  // namespace tarvexo::testing
