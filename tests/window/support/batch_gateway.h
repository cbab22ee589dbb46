// A gateway on the loopback for the batch window's tests: it takes any
// number of connections, several at once, reads each request whole and
// answers it by the number it names (one ending in 4 is refused with 400),
// then closes. Gated, it holds every answer until the test lets it go, so a
// test knows which posts are in flight. Every wait ends when the gateway is
// destroyed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvexo::window_test {

class BatchGateway {
 public:
  explicit BatchGateway(bool gated = false);
  ~BatchGateway();
  BatchGateway(const BatchGateway&) = delete;
  BatchGateway& operator=(const BatchGateway&) = delete;

  std::string Url() const;  // "http://127.0.0.1:<port>/sdk/send"
  // Lets `posts` more held answers go; Open lets every one go from now on.
  void Release(int posts);
  void Open();
  // The requests read whole so far (each its body).
  std::vector<std::string> Bodies() const;
  int Posts() const;

 private:
  void Accept();
  void Serve(int fd);

  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool gated_;
  bool stopping_ = false;
  int permits_ = 0;
  std::vector<std::string> bodies_;
  std::thread acceptor_;
  std::vector<std::thread> servers_;
};

}  // namespace tarvexo::window_test
