// A loopback HTTP peer for the gateway benchmarks: on its own thread it takes
// one connection after another, reads a whole request (head and counted
// body), writes the reply it is set to, and closes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tarvexo::bench {

class ReplyServer {
 public:
  enum class Framing { Length, Chunked, ToClose };

  ReplyServer();
  ~ReplyServer();
  ReplyServer(const ReplyServer&) = delete;
  ReplyServer& operator=(const ReplyServer&) = delete;

  std::uint16_t Port() const { return port_; }

  // Every later connection gets a 200 reply with bodySize bytes so framed.
  void SetReply(Framing framing, std::size_t bodySize);

 private:
  void Serve();
  void Answer(int fd);

  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  Framing framing_ = Framing::Length;
  std::size_t bodySize_ = 2;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tarvexo::bench
