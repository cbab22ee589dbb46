// A misbehaving gateway on 127.0.0.1 for tests: accepts one connection on a
// port the system picks, reads the whole request, then hands the socket to a
// scripted act (send a lying length, drip bytes, stay silent, reset, ...).
// Every wait gives up by itself after a few seconds, so no test can hang.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace tarvexo::testing {

class HostilePeer {
 public:
  // Runs on the peer's thread once the request has been read; the socket is
  // closed after it returns.
  using Act = std::function<void(int fd)>;

  explicit HostilePeer(Act act);
  ~HostilePeer();
  HostilePeer(const HostilePeer&) = delete;
  HostilePeer& operator=(const HostilePeer&) = delete;

  // "http://127.0.0.1:<port>/sdk/send"
  std::string Url() const;

 private:
  void Serve();

  Act act_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// Pieces of acts.
// Writes the bytes; false once the client has gone away.
bool SendBytes(int fd, std::string_view bytes);
// Waits until the client closes its side, or gives up after a few seconds.
void WaitForClientClose(int fd);
// Makes the close that follows the act a reset (SO_LINGER with time 0).
void ResetOnClose(int fd);

}  // namespace tarvexo::testing
