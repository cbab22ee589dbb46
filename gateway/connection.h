// The seam between the HTTP client and the network: one TCP connection to the
// gateway. PosixConnection speaks to real sockets; tests script the peer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarvexo {

class Connection {
 public:
  enum class ReadStatus {
    Data,      // at least one byte was appended
    Closed,    // the peer has closed its sending side; nothing more will come
    TimedOut,  // the wait ran out with no byte
  };

  virtual ~Connection() = default;

  // Resolves the host ("LOCALHOST" in any case is 127.0.0.1, a dotted IPv4
  // address is used unchanged, any other name is its first IPv4 address) and
  // connects. timeoutMs 0 leaves the limit to the operating system.
  // Failures: EIdSocketError with the Windows Sockets number.
  virtual void Connect(const std::string& host, std::uint16_t port, int timeoutMs) = 0;

  // Writes every byte or throws EIdSocketError. timeoutMs bounds each wait
  // for room to write (0: no limit): a peer that takes nothing for that long
  // fails the write with 10060.
  virtual void Write(std::string_view bytes, int timeoutMs) = 0;

  // Waits up to timeoutMs (0: no limit) for bytes and appends at most maxBytes
  // of those available to out. Socket errors throw EIdSocketError.
  virtual ReadStatus ReadAvailable(std::string& out, std::size_t maxBytes, int timeoutMs) = 0;

  // Shuts down the sending side; nothing is written.
  virtual void ShutdownSend() = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
};

// Every post asks the factory for a new connection.
using ConnectionFactory = std::function<std::unique_ptr<Connection>()>;

// Real sockets (implemented in posix_connection.cpp).
ConnectionFactory PosixConnectionFactory();

}  // namespace tarvexo
