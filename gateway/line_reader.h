// Buffered reading of a reply over a Connection: lines (with their length
// limit and close rules), counted runs of bytes, and everything up to the
// peer's close. Bytes that arrive but are not yet consumed wait in a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "connection.h"
#include "reply_body.h"

namespace tarvexo {

class LineReader {
 public:
  // Bytes allowed before a line's LF, a CR before it included; also the most
  // that may wait in the buffer without an LF. Longer lines are refused,
  // never split, so a peer cannot make the client buffer without end.
  static constexpr std::size_t kMaxLineLength = 16384;
  // The most one read asks of the connection.
  static constexpr std::size_t kReadBlock = 64 * 1024;

  // timeoutMs bounds every wait for data (0: no limit). maxBytes bounds the
  // bytes taken from the connection, header block and body together (0: no
  // limit): past it, reads throw ReplyTooLargeError.
  LineReader(Connection& connection, int timeoutMs, std::uint64_t maxBytes = 0);

  void SetTimeout(int timeoutMs) { timeoutMs_ = timeoutMs; }
  int Timeout() const { return timeoutMs_; }

  // The next line without its LF (and a CR right before it). When the peer
  // has closed with part of a line waiting, returns an empty line once and
  // leaves those bytes in the buffer. Throws EIdReadLnMaxLineLengthExceeded,
  // EIdConnClosedGracefully, EIdReadTimeout or EIdSocketError.
  std::string ReadLn();

  // Appends count bytes to out, or fewer when the peer closes first (returns
  // false then). out grows as data arrives; nothing is sized by count.
  bool ReadBytes(std::uint64_t count, ReplyBody& out);

  // Appends everything up to the peer's close to out.
  void ReadToClose(ReplyBody& out);

  // Whether the peer's close has been seen (an abort or shutdown reported
  // while reading counts too).
  bool PeerClosed() const { return peerClosed_; }

  std::size_t Buffered() const { return buffer_.size() - pos_; }

 private:
  // Waits for more bytes and appends at most maxBytes of them to the buffer;
  // false once the peer has closed. received: bytes of the current read
  // that have already been handed over, besides those in the buffer.
  bool Fill(std::size_t maxBytes, std::uint64_t received = 0);
  // Hands the buffered bytes, at most count of them, over to out.
  std::size_t HandOver(std::uint64_t count, ReplyBody& out);
  // Drops consumed bytes from the front of the buffer when that pays.
  void Compact();
  std::string TakeLine(std::size_t lfAt);

  Connection& connection_;
  int timeoutMs_;
  std::uint64_t maxBytes_;
  std::uint64_t taken_ = 0;  // bytes taken from the connection
  std::string buffer_;
  std::size_t pos_ = 0;      // first unconsumed byte
  std::size_t scanned_ = 0;  // bytes after pos_ already known to hold no LF
  bool peerClosed_ = false;
  bool partialLineReturned_ = false;
};

}  // namespace tarvexo
