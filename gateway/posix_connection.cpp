#include "posix_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "errors.h"
#include "socket_errors.h"
#include "text/ascii.h"

namespace tarvexo {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One read takes at most this much, whatever the caller allows, so a large
// maxBytes never means a large allocation.
constexpr std::size_t kMaxReadChunk = 64 * 1024;

[[noreturn]] void ThrowErrno(int error) { throw EIdSocketError(WsaErrorFromErrno(error)); }

in_addr ResolveIpv4(const std::string& host, const NameLookup& lookup) {
  in_addr address{};
  if (text::EqualsIgnoringAsciiCase(host, "localhost")) {
    address.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }
  if (inet_pton(AF_INET, host.c_str(), &address) == 1) return address;
  const NameLookupResult found = lookup(host);
  if (found.error != 0) throw EIdSocketError(WsaErrorFromResolver(found.error, found.savedErrno));
  address.s_addr = found.address;
  return address;
}

// The poll timeout left of timeoutMs since start; -1 (no limit) for 0.
int Remaining(int timeoutMs, SteadyClock::time_point start) {
  if (timeoutMs <= 0) return -1;
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
  return spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
}

// Waits for events on fd; false when the time ran out. Interruptions resume
// the wait with what is left of it.
bool WaitFor(int fd, short events, int timeoutMs) {
  const auto start = SteadyClock::now();
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, Remaining(timeoutMs, start));
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) ThrowErrno(errno);
  }
}

void SetNonBlocking(int fd, bool on) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) ThrowErrno(errno);
  if (fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) < 0) ThrowErrno(errno);
}

}  // namespace

NameLookup SystemNameLookup() {
  return [](const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    NameLookupResult result;
    result.error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result.error != 0) {
      result.savedErrno = errno;
      return result;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, freeaddrinfo);
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next)
      if (a->ai_family == AF_INET) {
        result.address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
        return result;
      }
    result.error = EAI_NONAME;
    return result;
  };
}

PosixConnection::~PosixConnection() { Close(); }

void PosixConnection::Connect(const std::string& host, std::uint16_t port, int timeoutMs) {
  Close();
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr = ResolveIpv4(host, lookup_);

  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw EIdInvalidSocket();
  // The head and the body are separate writes: without this, the body would
  // wait for the gateway's delayed acknowledgement of the head.
  const int noDelay = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  try {
    // Non-blocking only for the connect, so the attempt can be bounded.
    SetNonBlocking(fd, true);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
      if (errno != EINPROGRESS && errno != EINTR) ThrowErrno(errno);
      if (!WaitFor(fd, POLLOUT, timeoutMs)) throw EIdSocketError(wsa::kTimedOut);
      int error = 0;
      socklen_t size = sizeof error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) ThrowErrno(errno);
      if (error != 0) ThrowErrno(error);
    }
    SetNonBlocking(fd, false);
  } catch (...) {
    ::close(fd);
    throw;
  }
  fd_ = fd;
}

void PosixConnection::Write(std::string_view bytes, int timeoutMs) {
  if (fd_ < 0) throw EIdNotConnected();
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that has gone away is an error to report, not a
    // signal that ends the program. MSG_DONTWAIT: a peer that takes nothing
    // is waited for only as long as the caller allows.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      if (!WaitFor(fd_, POLLOUT, timeoutMs)) throw EIdSocketError(wsa::kTimedOut);
      continue;
    }
    // Our own side is shut down only when the connection is being closed, so
    // a broken pipe before that means the peer has reset the connection.
    if (error == EPIPE && !sendShutDown_) throw EIdSocketError(wsa::kConnReset);
    ThrowErrno(error);
  }
}

Connection::ReadStatus PosixConnection::ReadAvailable(std::string& out, std::size_t maxBytes,
                                                      int timeoutMs) {
  if (fd_ < 0) throw EIdNotConnected();
  // A caller that allows nothing would wait for ever on bytes it never takes;
  // it gets one byte instead.
  const std::size_t want = std::min(std::max<std::size_t>(maxBytes, 1), kMaxReadChunk);
  if (!readBlock_) readBlock_ = std::make_unique_for_overwrite<char[]>(kMaxReadChunk);
  // Try first and wait only when nothing is there: while a body streams in,
  // bytes are usually waiting, and the wait would be a wasted system call.
  const auto start = SteadyClock::now();
  for (;;) {
    const ssize_t n = ::recv(fd_, readBlock_.get(), want, MSG_DONTWAIT);
    if (n > 0) {
      out.append(readBlock_.get(), static_cast<std::size_t>(n));
      return ReadStatus::Data;
    }
    if (n == 0) return ReadStatus::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowErrno(errno);
    const int left = Remaining(timeoutMs, start);
    if (left == 0 || !WaitFor(fd_, POLLIN, left)) return ReadStatus::TimedOut;
  }
}

void PosixConnection::ShutdownSend() {
  if (fd_ < 0) return;
  ::shutdown(fd_, SHUT_WR);
  sendShutDown_ = true;
}

void PosixConnection::Close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  sendShutDown_ = false;
}

ConnectionFactory PosixConnectionFactory() { return PosixConnectionFactory(SystemNameLookup()); }

ConnectionFactory PosixConnectionFactory(NameLookup lookup) {
  return [lookup = std::move(lookup)] { return std::make_unique<PosixConnection>(lookup); };
}

}  // namespace tarvexo
