/*
 * Parses one HTTP/1.x request incrementally: Feed passes each byte range to the handler of the
 * current phase, moving from the head through either a Content-Length body or chunk-size,
 * chunk-data and trailer lines until Done, which Feed turns into Complete. Partial input is
 * carried between calls in head_, line_ and bodyLeft_, so the bytes may be split anywhere. Any
 * failure goes through Fail, which sets the final state and the logged problem, after which Feed
 * consumes nothing.
 */
#include "tools/gateway_sim/request_parser.h"

#include <algorithm>
#include <cstring>

#include "text/ascii.h"
#include "text/hex.h"

namespace tarvexo::gateway_sim {

namespace {

// The HTTP token characters, used for methods and header names.
bool IsTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// Whether the comma-separated list holds the token, ignoring case.
bool ListHas(std::string_view list, std::string_view token) {
  // Example: "keep-alive, Close" holds close, since each item is trimmed and compared ignoring
  // case.
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (text::EqualsIgnoringAsciiCase(text::TrimSpacesAndTabs(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// The next CRLF-ended line of the head, without its CRLF.
std::string_view NextLine(std::string_view& rest) {
  // Without a CRLF the whole rest is the line and rest becomes empty; the head given to ParseHead
  // always ends in a blank line, so its loop stops there first.
  const std::size_t end = rest.find("\r\n");
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 2);
  return line;
}

}  // namespace

RequestParser::RequestParser(std::size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

void RequestParser::Fail(ParseState state, std::string problem) {
  state_ = state;
  problem_ = std::move(problem);
}

std::size_t RequestParser::Feed(std::string_view bytes) {
  if (state_ != ParseState::NeedMore) return 0;
  if (!bytes.empty()) started_ = true;
  std::size_t used = 0;
  // Loops while bytes remain, or once more after the phase became Done, so that the state turns
  // Complete even when the last byte ended the body.
  while (state_ == ParseState::NeedMore && (used < bytes.size() || phase_ == Phase::Done)) {
    const std::string_view rest = bytes.substr(used);
    switch (phase_) {
      case Phase::Head:
        used += FeedHead(rest);
        break;
      case Phase::FixedBody:
      case Phase::ChunkData: {
        const std::size_t take = std::min(bodyLeft_, rest.size());
        request_.Body.append(rest.substr(0, take));
        bodyLeft_ -= take;
        used += take;
        // A fixed body ends the request; a chunk still owes its CRLF.
        if (bodyLeft_ == 0) phase_ = phase_ == Phase::FixedBody ? Phase::Done : Phase::ChunkDataEnd;
        break;
      }
      case Phase::ChunkSize:
        if (TakeLine(bytes, used)) ParseChunkSize();
        break;
      case Phase::ChunkDataEnd:
        if (!TakeLine(bytes, used)) break;
        if (line_.empty()) {
          phase_ = Phase::ChunkSize;
        } else {
          Fail(ParseState::Malformed, "chunk longer than its size");
        }
        break;
      case Phase::Trailer:
        if (!TakeLine(bytes, used)) break;
        // Trailer lines are counted with their CRLF but not parsed; only the blank line ends them.
        trailerBytes_ += line_.size() + 2;
        if (line_.empty()) {
          phase_ = Phase::Done;
        } else if (trailerBytes_ > kMaxRequestHeadBytes) {
          Fail(ParseState::Malformed, "trailer over 64 KiB");
        }
        break;
      case Phase::Done:
        state_ = ParseState::Complete;
        break;
    }
  }
  return used;
}

std::size_t RequestParser::FeedHead(std::string_view bytes) {
  const std::size_t before = head_.size();
  // Appending only up to the limit bounds memory; when no blank line is found every fed byte
  // counts as used, and once the limit is reached the request fails.
  head_.append(bytes.substr(0, kMaxRequestHeadBytes - before));
  // The end of the head may straddle the previous feed.
  const std::size_t end = head_.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
  if (end == std::string::npos) {
    if (head_.size() >= kMaxRequestHeadBytes) Fail(ParseState::Malformed, "head over 64 KiB");
    return bytes.size();
  }
  head_.resize(end + 4);
  ParseHead(head_);
  // The bytes of this feed that belonged to the head; example: 10 bytes held, 20 fed, blank line
  // found at 12 so the head ends at 16, hence 6 used and the other 14 left for the body.
  return head_.size() - before;
}

void RequestParser::ParseHead(std::string_view head) {
  const std::string_view requestLine = NextLine(head);
  const std::size_t firstBlank = requestLine.find(' ');
  const std::size_t secondBlank = requestLine.find(' ', firstBlank + 1);
  if (firstBlank == std::string_view::npos || secondBlank == std::string_view::npos) {
    return Fail(ParseState::Malformed, "bad request line");
  }
  const std::string_view method = requestLine.substr(0, firstBlank);
  const std::string_view target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
  const std::string_view version = requestLine.substr(secondBlank + 1);
  // Only HTTP/1.0 to HTTP/1.9, in exactly eight characters, pass; the last digit also decides
  // keep-alive below.
  const bool goodVersion = version.size() == 8 && version.substr(0, 7) == "HTTP/1." &&
                           version[7] >= '0' && version[7] <= '9';
  if (!IsToken(method) || target.empty() ||
      std::any_of(target.begin(), target.end(), [](char c) { return c == ' ' || IsControl(c); }) ||
      !goodVersion) {
    return Fail(ParseState::Malformed, "bad request line");
  }
  request_.Method = std::string(method);
  request_.Target = std::string(target);
  bool close = false;

  std::string_view contentLength;
  bool chunked = false;
  for (std::string_view line = NextLine(head); !line.empty(); line = NextLine(head)) {
    const std::size_t colon = line.find(':');
    // A blank before the colon or a folded line is refused: readers that
    // disagree on such lines disagree on where a request ends.
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
      return Fail(ParseState::Malformed, "bad header line");
    }
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = text::TrimSpacesAndTabs(line.substr(colon + 1));
    if (std::any_of(value.begin(), value.end(), [](char c) { return c != '\t' && IsControl(c); })) {
      return Fail(ParseState::Malformed, "bad header line");
    }
    if (text::EqualsIgnoringAsciiCase(name, "Content-Length")) {
      if (value.empty() || !std::all_of(value.begin(), value.end(),
                                        [](char c) { return c >= '0' && c <= '9'; })) {
        return Fail(ParseState::Malformed, "bad Content-Length");
      }
      // Repeated Content-Length headers are accepted only with the same text, and
      // Transfer-Encoding only once and only as chunked, so the end of the body cannot be read in
      // two ways.
      if (!contentLength.empty() && contentLength != value) {
        return Fail(ParseState::Malformed, "two Content-Lengths");
      }
      contentLength = value;
    } else if (text::EqualsIgnoringAsciiCase(name, "Transfer-Encoding")) {
      if (chunked || !text::EqualsIgnoringAsciiCase(value, "chunked")) {
        return Fail(ParseState::Malformed, "transfer coding other than chunked");
      }
      chunked = true;
    } else if (text::EqualsIgnoringAsciiCase(name, "Connection")) {
      close = close || ListHas(value, "close");
    } else if (text::EqualsIgnoringAsciiCase(name, "Expect")) {
      // The last Expect header decides.
      request_.ExpectsContinue = text::EqualsIgnoringAsciiCase(value, "100-continue");
    }
  }
  if (chunked && !contentLength.empty()) {
    return Fail(ParseState::Malformed, "both Content-Length and chunked");
  }
  request_.KeepAlive = version[7] >= '1' && !close;

  if (chunked) {
    phase_ = Phase::ChunkSize;
    return;
  }
  // Leading zeros are skipped, and an all-zero or absent length means no body; the remaining
  // digits are checked against the limit one by one, so with a limit of 1000 "00012345" fails at
  // 1234.
  const std::size_t digits = contentLength.find_first_not_of('0');
  if (digits == std::string_view::npos) {
    phase_ = Phase::Done;
    return;
  }
  std::size_t length = 0;
  for (const char c : contentLength.substr(digits)) {
    length = length * 10 + static_cast<std::size_t>(c - '0');
    if (length > maxBodyBytes_) return Fail(ParseState::TooLarge, "body over the limit");
  }
  bodyLeft_ = length;
  phase_ = Phase::FixedBody;
}

void RequestParser::ParseChunkSize() {
  // Checked digit by digit against what the body may still take, so no size
  // overflows.
  const std::size_t room = maxBodyBytes_ - request_.Body.size();
  std::size_t size = 0;
  std::size_t digits = 0;
  for (; digits < line_.size() && text::HexDigitValue(line_[digits]) >= 0; ++digits) {
    size = size * 16 + static_cast<std::size_t>(text::HexDigitValue(line_[digits]));
    if (size > room) return Fail(ParseState::TooLarge, "body over the limit");
  }
  const std::string_view rest = text::TrimSpacesAndTabs(std::string_view(line_).substr(digits));
  if (digits == 0 || !(rest.empty() || rest.front() == ';')) {
    return Fail(ParseState::Malformed, "bad chunk size");
  }
  bodyLeft_ = size;
  // A zero-size chunk is the last one and leads to the trailer.
  phase_ = size == 0 ? Phase::Trailer : Phase::ChunkData;
}

bool RequestParser::TakeLine(std::string_view bytes, std::size_t& used) {
  // line_ may hold the start of a line from an earlier feed; it is cleared only after a whole line
  // was handed out.
  if (lineDone_) {
    line_.clear();
    lineDone_ = false;
  }
  const std::string_view rest = bytes.substr(used);
  const std::size_t newline = rest.find('\n');
  const std::string_view piece = rest.substr(0, newline);
  // The cap counts the CR but not the LF.
  if (line_.size() + piece.size() > kMaxChunkLineBytes) {
    Fail(ParseState::Malformed, "chunk line over 4 KiB");
    return false;
  }
  line_.append(piece);
  if (newline == std::string_view::npos) {
    used = bytes.size();
    return false;
  }
  used += newline + 1;
  if (line_.empty() || line_.back() != '\r') {
    Fail(ParseState::Malformed, "line ends without CR");
    return false;
  }
  line_.pop_back();
  lineDone_ = true;
  return true;
}

}  // namespace tarvexo::gateway_sim
