// The connection seam over POSIX sockets: one IPv4 TCP connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "connection.h"

namespace tarvexo {

class PosixConnection : public Connection {
 public:
  PosixConnection() = default;
  ~PosixConnection() override;
  PosixConnection(const PosixConnection&) = delete;
  PosixConnection& operator=(const PosixConnection&) = delete;

  void Connect(const std::string& host, std::uint16_t port, int timeoutMs) override;
  void Write(std::string_view bytes) override;
  ReadStatus ReadAvailable(std::string& out, std::size_t maxBytes, int timeoutMs) override;
  void ShutdownSend() override;
  void Close() override;
  bool IsOpen() const override { return fd_ >= 0; }

 private:
  int fd_ = -1;
  // Reads land here first: sizing the caller's text up front would clear
  // a whole read block on every read, however few bytes arrive.
  std::unique_ptr<char[]> readBlock_;
};

}  // namespace tarvexo
