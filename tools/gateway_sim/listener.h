// The simulator's listening socket and its connections: each accepted
// connection is served on a thread of its own, up to a cap. At the cap, a
// new connection takes the place of the one that has waited longest without
// sending anything (as busy web servers do with idle connections); when every
// connection is in the middle of a request, the new one is closed at once. So
// a crowd of idle or slow clients costs a bounded number of threads and
// descriptors, and idle ones never shut out a client with a request.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tarvexo::gateway_sim {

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

  // Accepts until Stop. Then stops listening, closes the connections that
  // wait for a request, lets the others end for up to `grace`, shuts down
  // those still open, and returns once every connection's thread has ended.
  // False when accepting failed.
  bool Run(const Handler& handler, std::chrono::milliseconds grace);

  // From any thread, also before Run starts.
  void Stop();

  // From a connection's handler: whether it is waiting for a request that
  // has not begun to arrive. Connections start out waiting.
  void SetWaiting(int socket, bool waiting);

 private:
  struct Entry {
    bool Waiting = true;
    bool Evicted = false;        // shut down to make room; its thread is ending
    std::uint64_t WaitingSince;  // in admissions and changes, for "longest"
  };

  bool Admit(int socket);
  void Release(int socket);
  void ShutDown(bool waitingOnly);
  // True when every connection ended before the deadline.
  bool WaitAllEnded(std::chrono::steady_clock::time_point deadline);

  const std::size_t maxConnections_;
  int listenSocket_ = -1;
  int wakeUp_ = -1;  // an eventfd that Stop signals

  std::mutex mutex_;
  std::condition_variable ended_;
  std::unordered_map<int, Entry> open_;
  std::size_t evicted_ = 0;
  std::uint64_t tick_ = 0;
};

}  // namespace tarvexo::gateway_sim
