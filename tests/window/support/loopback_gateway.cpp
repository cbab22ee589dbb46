/*
 * Runs a one-shot HTTP server on an ephemeral loopback port. The constructor binds, listens and
 * makes the stop pipe, then starts Serve on its own thread. Serve accepts a single connection and
 * reads until RequestComplete, publishing each partial read to request_ under mutex_. It then
 * sends reply_ and closes. The destructor writes the stop byte and joins before closing anything.
 * RefusingPort reuses the same binding but never listens.
 */
#include "loopback_gateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tarvexo::window_test {

namespace {

// Long enough for a slow run (under valgrind the window takes seconds to
// show); a finished test stops the gateway at once through its pipe.
constexpr int kGiveUpMs = 60000;

// A TCP socket bound to 127.0.0.1 on a port the system picks.
int BoundLoopbackSocket(std::uint16_t& port) {
  // Failures throw rather than abort, so the test that builds the gateway sees the error.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding port 0 makes the kernel choose one, and getsockname reads the choice back.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Whether fd became readable before the stop pipe did or the time ran out.
bool WaitReadable(int fd, int stop) {
  pollfd entries[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
  // Any event on the stop pipe counts as a stop, even if fd is ready too.
  return ::poll(entries, 2, kGiveUpMs) > 0 && entries[1].revents == 0;
}

std::string SendUrl(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/sdk/send";
}

// Whether the request's head and as many body bytes as it announces are in.
bool RequestComplete(const std::string& request) {
  const auto headEnd = request.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  const auto lengthAt = request.find("Content-Length: ");
  // A Content-Length that appears only after the head is ignored, so the request is complete at
  // the head's end.
  if (lengthAt == std::string::npos || lengthAt > headEnd) return true;
  const std::size_t length = std::strtoul(request.c_str() + lengthAt + 16, nullptr, 10);
  // For example, a head ending at 120 with Content-Length: 30 needs 154 bytes.
  return request.size() >= headEnd + 4 + length;
}

}  // namespace

LoopbackGateway::LoopbackGateway(std::string reply) : reply_(std::move(reply)) {
  listener_ = BoundLoopbackSocket(port_);
  if (::listen(listener_, 1) != 0) {
    ::close(listener_);
    throw std::runtime_error("listen");
  }
  // The destructor does not run for a throwing constructor, so the listener is closed here by
  // hand.
  if (::pipe(stopPipe_) != 0) {
    ::close(listener_);
    throw std::runtime_error("pipe");
  }
  thread_ = std::thread([this] { Serve(); });
}

LoopbackGateway::~LoopbackGateway() {
  const char stop = 1;
  [[maybe_unused]] const ssize_t written = ::write(stopPipe_[1], &stop, 1);
  thread_.join();
  for (int fd : {listener_, stopPipe_[0], stopPipe_[1]}) ::close(fd);
}

std::string LoopbackGateway::Url() const { return SendUrl(port_); }

std::string LoopbackGateway::Request() {
  std::lock_guard lock(mutex_);
  return request_;
}

void LoopbackGateway::Serve() {
  // A stop or time-out before any client connects ends the thread without accepting.
  if (!WaitReadable(listener_, stopPipe_[0])) return;
  const int peer = ::accept(listener_, nullptr, nullptr);
  if (peer < 0) return;
  std::string received;
  char buffer[4096];
  while (!RequestComplete(received) && WaitReadable(peer, stopPipe_[0])) {
    const ssize_t count = ::recv(peer, buffer, sizeof buffer, 0);
    if (count <= 0) break;
    received.append(buffer, static_cast<std::size_t>(count));
    std::lock_guard lock(mutex_);
    // Updated after every chunk, so Request shows a request that is still arriving.
    request_ = received;
  }
  for (std::size_t sent = 0; sent < reply_.size();) {
    // The loop resends after partial sends, and MSG_NOSIGNAL turns a vanished peer into an error
    // return instead of SIGPIPE.
    const ssize_t count = ::send(peer, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) break;
    sent += static_cast<std::size_t>(count);
  }
  ::close(peer);
}

// Bound but never listening, so a connect to this port is refused for as long as the object holds
// it.
RefusingPort::RefusingPort() { socket_ = BoundLoopbackSocket(port_); }

RefusingPort::~RefusingPort() { ::close(socket_); }

std::string RefusingPort::Url() const { return SendUrl(port_); }

std::string OkReply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace tarvexo::window_test
