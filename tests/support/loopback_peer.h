// A peer on 127.0.0.1 for tests over real sockets: it listens on a port the
// system picks, accepts one connection on its own thread, reads the request
// (keeping its exact bytes) and then runs an act on the connection: answer and
// close, reset, hold it open and silent, drip bytes, ... Every wait ends when
// the peer is destroyed or after a give-up time, so no test can hang.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace tarvexo::testing {

// The accepted connection as an act sees it. It is closed after the act.
class PeerConnection {
 public:
  // Writes all the bytes; false once the client has gone away.
  bool Send(std::string_view bytes);
  // Keeps the connection open and silent, dropping whatever the client sends,
  // until the client closes, holdMs pass or the peer is destroyed.
  void HoldOpen(int holdMs);
  // Makes the close after the act a reset (SO_LINGER with time 0).
  void ResetOnClose();
  // Keeps the connection open and takes nothing from it until holdMs pass or
  // the peer is destroyed.
  void HoldWithoutReading(int holdMs);

 private:
  friend class LoopbackPeer;
  PeerConnection(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) {}

  int fd_;
  int stopFd_;
};

class LoopbackPeer {
 public:
  using Act = std::function<void(PeerConnection&)>;

  // Long enough for any test on a loaded machine, short enough that a broken
  // test ends by itself.
  static constexpr int kGiveUpMs = 5000;

  // Whether the peer reads the request before its act. One that ignores it
  // takes nothing at all, and its receive buffer is as small as the system
  // allows, so that a client's request soon fills what lies between them.
  enum class Request { Read, Ignore };

  // Each wait (for the connection, for a piece of the request, for a send to
  // go out) gives up after giveUpMs.
  explicit LoopbackPeer(Act act, int giveUpMs = kGiveUpMs, Request request = Request::Read);
  // Ends any wait at once.
  ~LoopbackPeer();
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::uint16_t Port() const { return port_; }
  std::string Url() const;  // "http://127.0.0.1:<port>/sdk/send"

  // Waits until the session is over; every byte of the request received.
  std::string Received();

 private:
  void Serve();
  bool WaitReadable(int fd, int ms) const;

  Act act_;
  int giveUpMs_;
  Request request_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};  // written to by the destructor
  std::uint16_t port_ = 0;
  std::string received_;
  std::thread thread_;
};

// Ready-made acts.
// Writes the reply (perhaps empty), then closes.
LoopbackPeer::Act ReplyThenClose(std::string reply);
// Writes the reply (perhaps empty), then closes with a reset.
LoopbackPeer::Act ReplyThenReset(std::string reply);
// Writes the reply, then holds the connection open and silent for holdMs.
LoopbackPeer::Act ReplyThenHold(std::string reply, int holdMs);

// A loopback port that refuses connections: bound, never listening, and held
// until destroyed so nothing else takes it.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;

  std::uint16_t Port() const { return port_; }
  std::string Url() const;  // "http://127.0.0.1:<port>/sdk/send"

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace tarvexo::testing
