// The simulator's listening socket and its connections: each accepted
// connection is served on a thread of its own, up to a cap; past the cap a
// new connection is closed at once, so a crowd of idle or slow clients costs
// a bounded number of threads and descriptors, and never delays the others.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

namespace tarvexo {

class Listener {
 public:
  // Serves one connection; the listener closes the socket afterwards.
  using Handler = std::function<void(int socket)>;

  explicit Listener(int maxConnections);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds and listens (SO_REUSEADDR only, so a second simulator cannot share
  // a taken port); returns the port, or -1.
  int Bind(const std::string& host, int port);

  // Accepts until Stop. Then stops listening, lets the open connections end
  // for up to `grace`, shuts down those still open, and returns once every
  // connection's thread has ended. False when accepting failed.
  bool Run(const Handler& handler, std::chrono::milliseconds grace);

  // From any thread, also before Run starts.
  void Stop();

 private:
  bool Admit(int socket);
  void Release(int socket);
  void ShutDownAll();
  // True when every connection ended before the deadline.
  bool WaitAllEnded(std::chrono::steady_clock::time_point deadline);

  const std::size_t maxConnections_;
  int listenSocket_ = -1;
  int wakeUp_ = -1;  // an eventfd that Stop signals

  std::mutex mutex_;
  std::condition_variable ended_;
  std::unordered_set<int> open_;
};

}  // namespace tarvexo
