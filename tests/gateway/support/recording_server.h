// A one-shot HTTP peer on 127.0.0.1 for tests: accepts one connection on a port
// the system picks, records the exact bytes of the request it receives, then
// answers a canned reply, closes, or resets. It gives up by itself after a few
// seconds, so a test that never connects cannot hang.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

namespace tarvexo::testing {

class RecordingServer {
 public:
  enum class Ending {
    ReplyThenClose,  // write the reply (perhaps empty), then close
    Reset,           // close with a reset instead of an orderly close
  };

  explicit RecordingServer(std::string reply = {}, Ending ending = Ending::ReplyThenClose);
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  std::uint16_t Port() const { return port_; }

  // Waits until the session is over and returns every byte received.
  std::string Received();

 private:
  void Serve();

  std::string reply_;
  Ending ending_;
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::string received_;
  std::thread thread_;
};

// A loopback port that nobody listens on (bound, then released at once).
std::uint16_t UnusedLoopbackPort();

}  // namespace tarvexo::testing
