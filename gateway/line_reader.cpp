#include "line_reader.h"

#include <algorithm>

#include "errors.h"

namespace tarvexo {

LineReader::LineReader(Connection& connection, int timeoutMs, std::uint64_t maxBytes)
    : connection_(connection), timeoutMs_(timeoutMs), maxBytes_(maxBytes) {}

std::string LineReader::ReadLn() {
  for (;;) {
    // Only the bytes that arrived since the last look are searched, so a long
    // line arriving in small pieces costs no more than a short one.
    const std::size_t lf = buffer_.find('\n', pos_ + scanned_);
    if (lf != std::string::npos) {
      if (lf - pos_ > kMaxLineLength) throw EIdReadLnMaxLineLengthExceeded();
      return TakeLine(lf);
    }
    scanned_ = Buffered();
    if (scanned_ > kMaxLineLength) throw EIdReadLnMaxLineLengthExceeded();
    if (peerClosed_) {
      if (scanned_ == 0 || partialLineReturned_) throw EIdConnClosedGracefully();
      partialLineReturned_ = true;
      return {};
    }
    Compact();
    Fill(kReadBlock);
  }
}

std::string LineReader::TakeLine(std::size_t lfAt) {
  std::size_t end = lfAt;
  if (end > pos_ && buffer_[end - 1] == '\r') --end;
  std::string line(buffer_, pos_, end - pos_);
  pos_ = lfAt + 1;
  scanned_ = 0;
  return line;
}

std::size_t LineReader::HandOver(std::uint64_t count, ReplyBody& out) {
  const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(count, Buffered()));
  out.Append(std::string_view(buffer_).substr(pos_, take));
  pos_ += take;
  scanned_ = scanned_ > take ? scanned_ - take : 0;
  return take;
}

// Body bytes pass through the buffer in read blocks, so the buffer stays
// small and the body alone decides how its memory grows.
bool LineReader::ReadBytes(std::uint64_t count, ReplyBody& out) {
  std::uint64_t handed = HandOver(count, out);
  while (handed < count) {
    Compact();
    if (!Fill(static_cast<std::size_t>(std::min<std::uint64_t>(count - handed, kReadBlock)),
              handed))
      return false;
    handed += HandOver(count - handed, out);
  }
  return true;
}

void LineReader::ReadToClose(ReplyBody& out) {
  std::uint64_t handed = HandOver(Buffered(), out);
  for (;;) {
    Compact();
    if (!Fill(kReadBlock, handed)) return;
    handed += HandOver(Buffered(), out);
  }
}

void LineReader::Compact() {
  if (pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
  } else if (pos_ >= kReadBlock) {
    buffer_.erase(0, pos_);
    pos_ = 0;
  }
}

bool LineReader::Fill(std::size_t maxBytes, std::uint64_t received) {
  if (peerClosed_) return false;
  const std::size_t before = buffer_.size();
  Connection::ReadStatus status;
  try {
    status = connection_.ReadAvailable(buffer_, maxBytes, timeoutMs_);
  } catch (const EIdSocketError& e) {
    // An abort or shutdown is the end of the connection either way; with
    // received bytes still waiting it counts as the peer's close.
    if (e.LastError == wsa::kConnAborted || e.LastError == wsa::kShutdown) {
      peerClosed_ = true;
      if (Buffered() + received > 0) return false;
    }
    throw;
  }
  switch (status) {
    case Connection::ReadStatus::Data:
      taken_ += buffer_.size() - before;
      if (maxBytes_ != 0 && taken_ > maxBytes_) throw ReplyTooLargeError();
      return true;
    case Connection::ReadStatus::Closed:
      peerClosed_ = true;
      return false;
    case Connection::ReadStatus::TimedOut:
      break;
  }
  throw EIdReadTimeout();
}

}  // namespace tarvexo
