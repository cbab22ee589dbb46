/*
 * Serves loopback HTTP from an acceptor thread that starts one server thread per connection. Each
 * server reads a request up to its Content-Length and stores the body. It then waits on released_
 * until the gateway stops, is ungated or holds a permit, and only then answers. mutex_ guards
 * gated_, permits_, stopping_ and bodies_. Only the acceptor appends to servers_, and the
 * destructor joins it before touching that list.
 */
#include "batch_gateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace tarvexo::window_test {

namespace {

// Long enough for any test on a loaded machine.
constexpr int kGiveUpMs = 30000;

// The stop pipe is never read, so once the destructor writes its byte, every later call returns
// false at once.
bool WaitReadable(int fd, int stopFd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  return poll(fds, 2, kGiveUpMs) > 0 && (fds[0].revents & (POLLIN | POLLHUP)) != 0 &&
         (fds[1].revents & POLLIN) == 0;
}

// The number field of a form body: "...&aimcodes=13800138000&...".
std::string NumberOf(const std::string& body) {
  const std::string key = "aimcodes=";
  const std::size_t at = body.find(key);
  if (at == std::string::npos) return {};
  const std::size_t from = at + key.size();
  // With no '&' after the number, find gives npos and substr stops at the end:
  // "aimcodes=13800138004" yields "13800138004".
  return body.substr(from, body.find('&', from) - from);
}

}  // namespace

BatchGateway::BatchGateway(bool gated) : gated_(gated) {
  // Port 0 in the zeroed address lets the kernel pick one, and getsockname reads it back.
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listenFd_ < 0 ||
      bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listenFd_, 64) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(stopPipe_, O_CLOEXEC) != 0)
    std::abort();
  port_ = ntohs(address.sin_port);
  // Started last, because Accept reads listenFd_ and stopPipe_.
  acceptor_ = std::thread([this] { Accept(); });
}

BatchGateway::~BatchGateway() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock so a server's wait predicate cannot miss it between its check and its
    // sleep.
    stopping_ = true;
  }
  released_.notify_all();
  if (write(stopPipe_[1], "x", 1) != 1) std::abort();
  // Once the acceptor is joined, nothing can append to servers_, so iterating it is stable.
  acceptor_.join();
  for (std::thread& server : servers_) server.join();
  close(listenFd_);
  close(stopPipe_[0]);
  close(stopPipe_[1]);
}

std::string BatchGateway::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/sdk/send";
}

void BatchGateway::Release(int posts) {
  {
    const std::lock_guard lock(mutex_);
    // Permits add up: Release(2) with three answers held lets two go, and the third waits.
    permits_ += posts;
  }
  released_.notify_all();
}

void BatchGateway::Open() {
  {
    const std::lock_guard lock(mutex_);
    gated_ = false;
  }
  released_.notify_all();
}

std::vector<std::string> BatchGateway::Bodies() const {
  const std::lock_guard lock(mutex_);
  return bodies_;
}

int BatchGateway::Posts() const {
  const std::lock_guard lock(mutex_);
  return static_cast<int>(bodies_.size());
}

void BatchGateway::Accept() {
  while (WaitReadable(listenFd_, stopPipe_[0])) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // servers_ takes no lock, because only this thread writes it while the gateway lives.
    servers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void BatchGateway::Serve(int fd) {
  std::string request;
  std::size_t wanted = std::string::npos;
  char buffer[4096];
  while (request.size() < wanted && WaitReadable(fd, stopPipe_[0])) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
    const std::size_t headEnd = request.find("\r\n\r\n");
    if (wanted == std::string::npos && headEnd != std::string::npos) {
      std::size_t length = 0;
      if (const std::size_t at = request.find("Content-Length: "); at != std::string::npos)
        length = std::strtoul(request.c_str() + at + 16, nullptr, 10);
      // For example, a head ending at index 100 with Content-Length 58 gives wanted = 162; with no
      // length header, only the head is awaited.
      wanted = headEnd + 4 + length;
    }
  }
  // A request cut short by a closed peer, the stop pipe or the time-out is dropped without being
  // recorded.
  if (wanted == std::string::npos || request.size() < wanted) {
    close(fd);
    return;
  }
  const std::string body = request.substr(request.find("\r\n\r\n") + 4);
  std::unique_lock lock(mutex_);
  // Recorded before the wait, so Posts counts answers that are still held.
  bodies_.push_back(body);
  released_.wait(lock, [this] { return stopping_ || !gated_ || permits_ > 0; });
  // A permit is used only while gated; permits left over when Open is called stay unused.
  if (gated_ && permits_ > 0) --permits_;
  const bool stopping = stopping_;
  lock.unlock();
  if (!stopping) {
    const std::string number = NumberOf(body);
    // An empty or missing number is answered 200.
    const bool refused = !number.empty() && number.back() == '4';
    const std::string text = refused ? "-1" : "0";
    const std::string reply =
        std::string(refused ? "HTTP/1.1 400 Bad Request" : "HTTP/1.1 200 OK") +
        "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
        "\r\nConnection: close\r\n\r\n" + text;
    if (write(fd, reply.data(), reply.size()) < 0) {
      // The client went away: nothing more to answer.
    }
  }
  close(fd);
}

}  // namespace tarvexo::window_test
