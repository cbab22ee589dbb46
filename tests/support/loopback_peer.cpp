#include "loopback_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace tarvexo::testing {

namespace {

// A TCP socket bound to 127.0.0.1 on a port the system picks.
int BoundLoopbackSocket(std::uint16_t& port) {
  // SOCK_CLOEXEC keeps the socket out of any program the test process later execs.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The zeroed address has port 0, so bind picks a free port; getsockname then writes the chosen
  // port back into address.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    throw std::runtime_error("bind");
  }
  // sin_port is in network byte order and is turned into host order for callers.
  port = ntohs(address.sin_port);
  return fd;
}

std::string SendUrl(std::uint16_t port) {
  return "http://127.0.0.1:" + std::to_string(port) + "/sdk/send";
}

// Whether fd became readable within ms, before the stop pipe did.
bool ReadableBeforeStop(int fd, int stopFd, int ms) {
  pollfd entries[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  // A stop byte wins even when fd is readable too; a timeout (poll returns 0) or a poll error also
  // gives false.
  return poll(entries, 2, ms) > 0 && entries[1].revents == 0;
}

// A request is complete once its head has ended and as many body bytes as
// its Content-Length announces have followed.
bool RequestComplete(const std::string& bytes) {
  // For "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello" the head ends at headEnd, and
  // completion needs at least headEnd + 4 + 5 bytes.
  const auto headEnd = bytes.find("\r\n\r\n");
  if (headEnd == std::string::npos) return false;
  std::size_t length = 0;
  // The leading CRLF makes the match start a header line; a match at or past headEnd lies in the
  // body and is ignored, leaving length 0.
  const std::string name = "\r\nContent-Length: ";
  if (const auto at = bytes.find(name); at != std::string::npos && at < headEnd)
    length = std::strtoul(bytes.c_str() + at + name.size(), nullptr, 10);
  return bytes.size() >= headEnd + 4 + length;
}

}  // namespace

bool PeerConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed client into an error instead of SIGPIPE; a partial
    // send loops on the rest.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void PeerConnection::HoldOpen(int holdMs) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(holdMs);
  char sink[4096];
  for (auto now = Clock::now(); now < until; now = Clock::now()) {
    // Rounding up keeps a remainder below one millisecond from becoming a poll of 0, which would
    // spin until the time is up.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    // Ends at the stop, when the time is up, or at the client's close.
    if (!ReadableBeforeStop(fd_, stopFd_, static_cast<int>(left)) ||
        recv(fd_, sink, sizeof sink, 0) <= 0)
      return;
  }
}

void PeerConnection::ResetOnClose() {
  // With linger on and a time of 0, the close in Serve drops unsent data and sends a reset.
  linger hard{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

void PeerConnection::HoldWithoutReading(int holdMs) {
  pollfd stop{stopFd_, POLLIN, 0};
  // Nothing is read from fd_, so the client's bytes stay queued; only the time or the stop byte
  // ends this.
  poll(&stop, 1, holdMs);
}

LoopbackPeer::LoopbackPeer(Act act, int giveUpMs, Request request)
    : act_(std::move(act)), giveUpMs_(giveUpMs), request_(request) {
  listenFd_ = BoundLoopbackSocket(port_);
  if (request_ == Request::Ignore) {
    // Set before listening, so the accepted connection starts with it.
    const int smallest = 1;
    // Set on the listening socket, the size carries over to the accepted one; the system raises 1
    // to its own minimum.
    setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
  }
  // A backlog of 1 suits the single connection Serve accepts.
  if (listen(listenFd_, 1) != 0 || pipe2(stopPipe_, O_CLOEXEC) != 0) {
    close(listenFd_);
    throw std::runtime_error("listen/pipe");
  }
  // Started last, once the socket and the pipe exist, since Serve uses both.
  thread_ = std::thread([this] { Serve(); });
}

LoopbackPeer::~LoopbackPeer() {
  const char stop = 1;
  // Nothing ever reads the pipe, so the byte leaves it readable for every later wait in Serve and
  // in the act.
  [[maybe_unused]] const ssize_t written = write(stopPipe_[1], &stop, 1);
  // Not joinable if Received already joined the thread.
  if (thread_.joinable()) thread_.join();
  for (int fd : {listenFd_, stopPipe_[0], stopPipe_[1]}) close(fd);
}

std::string LoopbackPeer::Url() const { return SendUrl(port_); }

std::string LoopbackPeer::Received() {
  if (thread_.joinable()) thread_.join();
  return received_;
}

bool LoopbackPeer::WaitReadable(int fd, int ms) const {
  return ReadableBeforeStop(fd, stopPipe_[0], ms);
}

void LoopbackPeer::Serve() {
  if (!WaitReadable(listenFd_, giveUpMs_)) return;
  const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  // A client that stops reading must not hold a sending peer for ever.
  const timeval giveUp{giveUpMs_ / 1000, (giveUpMs_ % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &giveUp, sizeof giveUp);
  char buffer[4096];
  // In Ignore mode nothing is read; otherwise reading ends at a complete request, a wait that
  // times out or is stopped, or a closed or failed recv.
  while (request_ == Request::Read && !RequestComplete(received_) && WaitReadable(fd, giveUpMs_)) {
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received_.append(buffer, static_cast<std::size_t>(n));
  }
  // The act runs even when reading ended early, and the socket is closed after it whatever it did.
  PeerConnection connection(fd, stopPipe_[0]);
  act_(connection);
  close(fd);
}

LoopbackPeer::Act ReplyThenClose(std::string reply) {
  // Send's result is dropped: a client that left early just ends the act.
  return [reply = std::move(reply)](PeerConnection& connection) { connection.Send(reply); };
}

LoopbackPeer::Act ReplyThenReset(std::string reply) {
  return [reply = std::move(reply)](PeerConnection& connection) {
    connection.Send(reply);
    connection.ResetOnClose();
  };
}

LoopbackPeer::Act ReplyThenHold(std::string reply, int holdMs) {
  return [reply = std::move(reply), holdMs](PeerConnection& connection) {
    connection.Send(reply);
    connection.HoldOpen(holdMs);
  };
}

// Never listening, the bound port answers connection attempts with a refusal.
RefusingPort::RefusingPort() { fd_ = BoundLoopbackSocket(port_); }

RefusingPort::~RefusingPort() { close(fd_); }

std::string RefusingPort::Url() const { return SendUrl(port_); }

}  // namespace tarvexo::testing
