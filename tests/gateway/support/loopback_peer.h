// A peer on 127.0.0.1 that answers at once and then keeps the connection
// open, silent, for a while: for the waits a client must not outlast. It
// gives up by itself, so a test that never connects cannot hang.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace tarvexo::testing {

class LoopbackPeer {
 public:
  // Accepts one connection on a port the system picks, writes reply, then
  // holds the connection open for holdMs (reading and dropping what comes)
  // before closing it.
  LoopbackPeer(std::string reply, int holdMs);
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  void Serve();

  std::string reply_;
  int holdMs_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tarvexo::testing
