// Every failure the HTTP client raises, with its exact message text. The
// window shows the message as it stands, so the texts are part of the product.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace tarvexo {

// Messages are 8-bit texts (bytes), like everything on the wire. A status
// line may hold a NUL, where what() would end the text: whoever shows a
// message takes Message() (or MessageOf), which keeps every byte.
class EIdException : public std::exception {
 public:
  explicit EIdException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

 private:
  std::string message_;
};

// A reply the client does not accept; the message is its status line.
class EIdHTTPProtocolException : public EIdException {
 public:
  EIdHTTPProtocolException(const std::string& statusLine, int errorCode, std::string body)
      : EIdException(statusLine), ErrorCode(errorCode), ErrorMessage(std::move(body)) {}
  int ErrorCode;             // the status code, -1 when there was none
  std::string ErrorMessage;  // what could be read of the reply body
};

// An error reported by the sockets, carrying its Windows Sockets number.
class EIdSocketError : public EIdException {
 public:
  explicit EIdSocketError(int lastError);
  int LastError;
};

class EIdConnClosedGracefully : public EIdException {
 public:
  EIdConnClosedGracefully() : EIdException("Connection Closed Gracefully.") {}
};

class EIdReadTimeout : public EIdException {
 public:
  EIdReadTimeout() : EIdException("Read Timeout") {}
};

class EIdReadLnMaxLineLengthExceeded : public EIdException {
 public:
  EIdReadLnMaxLineLengthExceeded() : EIdException("Max line length exceeded.") {}
};

class EIdNotConnected : public EIdException {
 public:
  EIdNotConnected() : EIdException("Not Connected") {}
};

class EIdInvalidSocket : public EIdException {
 public:
  EIdInvalidSocket() : EIdException("Cannot allocate socket.") {}
};

class EIdCouldNotBindSocket : public EIdException {
 public:
  EIdCouldNotBindSocket()
      : EIdException("Could not bind socket. Address and port are already in use.") {}
};

// The reply passed the client's limit on the bytes of one reply.
class ReplyTooLargeError : public EIdException {
 public:
  ReplyTooLargeError() : EIdException("Reply too large") {}
};

// The whole message of any failure: Message() of ours, what() of the rest.
std::string MessageOf(const std::exception& failure);

// Windows Sockets numbers used by name in the client.
namespace wsa {
inline constexpr int kInterrupted = 10004;
inline constexpr int kConnAborted = 10053;
inline constexpr int kConnReset = 10054;
inline constexpr int kShutdown = 10058;
inline constexpr int kTimedOut = 10060;
inline constexpr int kConnRefused = 10061;
inline constexpr int kHostNotFound = 11001;
}  // namespace wsa

// The text of a Windows Sockets error number; empty for a number it does not know.
std::string SocketErrorText(int lastError);

}  // namespace tarvexo
