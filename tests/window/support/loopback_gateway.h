// A gateway on 127.0.0.1 for the window's end-to-end tests: it takes one
// connection on its own thread, reads one request, answers with a canned
// reply and closes. It gives up when destroyed, or by itself after a while.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tarvexo::window_test {

class LoopbackGateway {
 public:
  explicit LoopbackGateway(std::string reply);
  ~LoopbackGateway();
  LoopbackGateway(const LoopbackGateway&) = delete;
  LoopbackGateway& operator=(const LoopbackGateway&) = delete;

  std::string Url() const;  // http://127.0.0.1:<port>/sdk/send
  std::string Request();    // the bytes received so far

 private:
  void Serve();

  int listener_ = -1;
  int stopPipe_[2] = {-1, -1};  // written to when the test is done with the gateway
  std::uint16_t port_ = 0;
  std::string reply_;
  std::mutex mutex_;
  std::string request_;
  std::thread thread_;
};

// A loopback port that refuses connections: bound, never listening, held
// until destroyed so nothing else takes it.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  std::string Url() const;

 private:
  int socket_ = -1;
  std::uint16_t port_ = 0;
};

// A 200 reply with the body and its Content-Length.
std::string OkReply(const std::string& body);

}  // namespace tarvexo::window_test
