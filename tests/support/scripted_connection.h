// A connection whose peer follows a script: for tests and fuzzers. Each read
// takes the next step of the script (bytes, a close, a reset, a silent wait),
// so short reads and every way a peer can end are easy to stage.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gateway/connection.h"
#include "gateway/errors.h"

namespace tarvexo {

class ScriptedConnection : public Connection {
 public:
  struct Step {
    enum class Kind {
      Bytes,    // the peer sends these bytes (a read takes at most maxBytes of them)
      Close,    // the peer closes: every later read reports Closed
      Error,    // the read fails with EIdSocketError(error)
      Timeout,  // the wait runs out with nothing
    };
    Kind kind = Kind::Bytes;
    std::string bytes;
    int error = 0;
  };

  // The script and what the client did, shared with the test so it can look
  // after the client has taken (and perhaps destroyed) the connection.
  struct Script {
    std::vector<Step> steps;
    int connectError = 0;  // Connect fails with EIdSocketError(connectError) when set
    int failOnCall = 0;    // 1-based: that call of any operation fails with failError
    int failError = wsa::kConnReset;

    std::string host;
    std::uint16_t port = 0;
    int connectTimeout = -1;
    int writeTimeout = -1;            // of the last Write call
    std::vector<std::string> writes;  // one entry per Write call
    bool connected = false;
    bool shutdownSend = false;
    bool closed = false;
    int calls = 0;
    std::size_t nextStep = 0;

    // Builders for the common cases.
    Script& Send(std::string bytes);
    // The bytes in pieces of at most pieceSize, one per read.
    Script& SendInPieces(const std::string& bytes, std::size_t pieceSize);
    Script& PeerCloses();
    Script& PeerResets();
    Script& Fail(int error);
    Script& StaySilent();
    std::string Written() const;  // every write joined
  };

  explicit ScriptedConnection(std::shared_ptr<Script> script);

  void Connect(const std::string& host, std::uint16_t port, int timeoutMs) override;
  void Write(std::string_view bytes, int timeoutMs) override;
  ReadStatus ReadAvailable(std::string& out, std::size_t maxBytes, int timeoutMs) override;
  void ShutdownSend() override;
  void Close() override;
  bool IsOpen() const override;

 private:
  void CountCall();
  std::shared_ptr<Script> script_;
  bool peerClosed_ = false;
};

// Hands out one scripted connection per script, in order; past the last one
// each new connection's Connect fails with "Connection refused".
ConnectionFactory ScriptedConnectionFactory(
    std::vector<std::shared_ptr<ScriptedConnection::Script>> scripts);

}  // namespace tarvexo
