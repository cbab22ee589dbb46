// Reading one HTTP request from the bytes of a connection, as they arrive.
// The parser never touches a socket: it is fed bytes and says how many it
// used, so a test can split a request anywhere. It holds at most the head and
// the body within their limits, however the body is framed, so a hostile
// client cannot make the simulator grow.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvexo::gateway_sim {

// The request line and headers together; the client's head is a few hundred
// bytes, so anything near this is not from it.
inline constexpr std::size_t kMaxRequestHeadBytes = 64 * 1024;
// A chunk-size line with its extensions, and each trailer line.
inline constexpr std::size_t kMaxChunkLineBytes = 4 * 1024;

enum class ParseState {
  NeedMore,
  Complete,
  Malformed,  // answer 400 and close
  TooLarge,   // the body passes the limit: answer 413 and close
};

struct HttpRequest {
  std::string Method;
  std::string Target;  // as sent, query included
  std::string Body;    // decoded from its framing
  // HTTP/1.1 without "Connection: close". A HTTP/1.0 client's keep-alive is
  // not taken up: the client this simulator stands in for posts once per
  // connection anyway.
  bool KeepAlive = false;
  bool ExpectsContinue = false;  // "Expect: 100-continue"
};

class RequestParser {
 public:
  explicit RequestParser(std::size_t maxBodyBytes);

  // Takes the next bytes and returns how many were used: all of them while
  // more is needed, fewer once the request is complete (the rest belongs to
  // the next request), none after the request failed.
  std::size_t Feed(std::string_view bytes);

  ParseState State() const { return state_; }
  bool Started() const { return started_; }
  // The head has been read; Request() has its method, target and flags.
  bool HeadDone() const { return phase_ != Phase::Head; }
  const HttpRequest& Request() const { return request_; }
  // Why the request is malformed or too large, for the log.
  const std::string& Problem() const { return problem_; }

 private:
  enum class Phase { Head, FixedBody, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Done };

  std::size_t FeedHead(std::string_view bytes);
  void ParseHead(std::string_view head);
  void ParseChunkSize();
  // Collects one CRLF-ended line of the body's framing into line_, from
  // bytes[used...]; true when it is whole.
  bool TakeLine(std::string_view bytes, std::size_t& used);
  void Fail(ParseState state, std::string problem);

  std::size_t maxBodyBytes_;
  ParseState state_ = ParseState::NeedMore;
  Phase phase_ = Phase::Head;
  bool started_ = false;
  std::string head_;
  std::string line_;
  bool lineDone_ = false;  // line_ was handed out; the next line starts afresh
  std::size_t bodyLeft_ = 0;  // of the fixed body or the current chunk
  std::size_t trailerBytes_ = 0;
  HttpRequest request_;
  std::string problem_;
};

}  // namespace tarvexo::gateway_sim
