/*
 * Records one request on a loopback port and ends the exchange in one of two ways. The constructor
 * listens and starts Serve on a thread. Serve accepts one connection and appends what it reads to
 * received_ until the request is complete or a five-second wait gives up. It then either sends
 * reply_ or closes with a reset. Received joins that thread before returning, so received_ is read
 * only after Serve has finished writing it.
 */
#include "recording_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace tarvexo::testing {

namespace {

// Long enough for any test on a loaded machine, short enough that a broken
// test ends by itself.
constexpr int kGiveUpMs = 5000;

int ListenOnLoopback(std::uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 1) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    throw std::runtime_error("bind/listen");
  }
  port = ntohs(address.sin_port);
  return fd;
}

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, kGiveUpMs) > 0;
}

// A request is complete once its head has ended and as many body bytes as
// its Content-Length announces have followed.
bool RequestComplete(const std::string& bytes) {
  const auto headEnd = bytes.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  // A Content-Length found only after the head is ignored, so the body length stays 0.
  std::size_t length = 0;
  const std::string name = "\r\nContent-Length: ";
  if (const auto at = bytes.find(name); at != std::string::npos && at < headEnd)
    length = std::strtoul(bytes.c_str() + at + name.size(), nullptr, 10);
  return bytes.size() >= headEnd + 4 + length;
}

}  // namespace

RecordingServer::RecordingServer(std::string reply, Ending ending)
    : reply_(std::move(reply)), ending_(ending) {
  listenFd_ = ListenOnLoopback(port_);
  thread_ = std::thread([this] { Serve(); });
}

RecordingServer::~RecordingServer() {
  // Received may already have joined the thread, hence the joinable check.
  if (thread_.joinable()) thread_.join();
  close(listenFd_);
}

std::string RecordingServer::Received() {
  if (thread_.joinable()) thread_.join();
  return received_;
}

void RecordingServer::Serve() {
  if (!Readable(listenFd_)) return;
  const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  char buffer[4096];
  while (!RequestComplete(received_) && Readable(fd)) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received_.append(buffer, static_cast<std::size_t>(n));
  }
  if (ending_ == Ending::Reset) {
    // A zero linger time makes the close send a reset, and reply_ is never sent on this path.
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  } else {
    for (std::size_t at = 0; at < reply_.size();) {
      const ssize_t n = send(fd, reply_.data() + at, reply_.size() - at, MSG_NOSIGNAL);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
  }
  close(fd);
}

std::uint16_t UnusedLoopbackPort() {
  std::uint16_t port = 0;
  // The listener is closed before returning, so the port comes back with nothing of this process
  // bound to it.
  close(ListenOnLoopback(port));
  return port;
}

}  // namespace tarvexo::testing
