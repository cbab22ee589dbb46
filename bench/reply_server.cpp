/*
 * Serves replies on a loopback port that the kernel picks. The constructor binds to port zero,
 * reads back the chosen port and starts a thread that runs Serve, which handles one connection at
 * a time. Answer reads the request head and its counted body, copies the framing and size that
 * SetReply set under the mutex, writes the head, writes the body in 64 KiB blocks, and
 * half-closes. The destructor stops the loop by setting stop_ and then shutting down the listening
 * socket.
 */
#include "reply_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace tarvexo::bench {

namespace {

constexpr std::size_t kBlock = 64 * 1024;

// send may write fewer bytes than asked, so this loops until all are sent; MSG_NOSIGNAL turns a
// closed peer into an error instead of SIGPIPE.
bool SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Lowercasing matches the header name regardless of case. 17 is the length of
// "\r\ncontent-length:". A request without the header counts as having no body.
std::size_t ContentLengthOf(std::string head) {
  std::transform(head.begin(), head.end(), head.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::size_t at = head.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
}

}  // namespace

ReplyServer::ReplyServer() {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // sin_port was left zero, so getsockname after bind gives the port the kernel chose.
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      ::listen(listenFd_, 16) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("reply server: cannot listen");
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

ReplyServer::~ReplyServer() {
  stop_ = true;
  ::shutdown(listenFd_, SHUT_RDWR);  // wakes the blocked accept
  thread_.join();
  ::close(listenFd_);
}

void ReplyServer::SetReply(Framing framing, std::size_t bodySize) {
  std::lock_guard lock(mutex_);
  framing_ = framing;
  bodySize_ = bodySize;
}

void ReplyServer::Serve() {
  while (!stop_) {
    const int fd = ::accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Answer(fd);
    ::close(fd);
  }
}

void ReplyServer::Answer(int fd) {
  std::string request;
  char buffer[8192];
  std::size_t headEnd;
  // A peer that closes before the blank line gets no reply.
  while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // With headEnd 100 and Content-Length 9, total is 113. The head passed on keeps its last CRLF so
  // the search can match a header on the first line.
  const std::size_t total = headEnd + 4 + ContentLengthOf(request.substr(0, headEnd + 2));
  while (request.size() < total) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }

  // Copied once under the lock, so a SetReply during the reply cannot mix framing and size.
  Framing framing;
  std::size_t size;
  {
    std::lock_guard lock(mutex_);
    framing = framing_;
    size = bodySize_;
  }
  std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  if (framing == Framing::Length) head += "Content-Length: " + std::to_string(size) + "\r\n";
  if (framing == Framing::Chunked) head += "Transfer-Encoding: chunked\r\n";
  head += "\r\n";
  if (!SendAll(fd, head)) return;

  static const std::string block(kBlock, 'x');
  char sizeLine[32];
  for (std::size_t left = size; left > 0;) {
    const std::size_t n = std::min(left, kBlock);
    if (framing == Framing::Chunked) {
      // The chunk size is in hex: 65536 becomes "10000".
      const int len = std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", n);
      if (!SendAll(fd, std::string_view(sizeLine, static_cast<std::size_t>(len)))) return;
    }
    if (!SendAll(fd, std::string_view(block).substr(0, n))) return;
    if (framing == Framing::Chunked && !SendAll(fd, "\r\n")) return;
    left -= n;
  }
  // The zero-size chunk ends a chunked body; the SHUT_WR that follows is what ends a ToClose body.
  if (framing == Framing::Chunked) SendAll(fd, "0\r\n\r\n");
  ::shutdown(fd, SHUT_WR);
}

}  // namespace tarvexo::bench
