// The connection seam over POSIX sockets: one IPv4 TCP connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "connection.h"

namespace tarvexo {

// What a name lookup found: the first IPv4 address of the name (network
// byte order), or a getaddrinfo error code, with errno for EAI_SYSTEM.
struct NameLookupResult {
  int error = 0;
  int savedErrno = 0;
  std::uint32_t address = 0;
};
// Looks up a host name that is neither "localhost" nor a dotted address.
// Tests hand in their own, so that no test needs a name server.
using NameLookup = std::function<NameLookupResult(const std::string& hostName)>;

// The system's resolver (getaddrinfo).
NameLookup SystemNameLookup();

class PosixConnection : public Connection {
 public:
  explicit PosixConnection(NameLookup lookup = SystemNameLookup()) : lookup_(std::move(lookup)) {}
  ~PosixConnection() override;
  PosixConnection(const PosixConnection&) = delete;
  PosixConnection& operator=(const PosixConnection&) = delete;

  void Connect(const std::string& host, std::uint16_t port, int timeoutMs) override;
  void Write(std::string_view bytes, int timeoutMs) override;
  ReadStatus ReadAvailable(std::string& out, std::size_t maxBytes, int timeoutMs) override;
  void ShutdownSend() override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }

 private:
  NameLookup lookup_;
  int fd_ = -1;
  bool sendShutDown_ = false;
  // Reads land here first: sizing the caller's text up front would clear
  // a whole read block on every read, however few bytes arrive.
  std::unique_ptr<char[]> readBlock_;
};

// Real sockets with the given name lookup.
ConnectionFactory PosixConnectionFactory(NameLookup lookup);

}  // namespace tarvexo
