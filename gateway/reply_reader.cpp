#include "reply_reader.h"

#include <algorithm>
#include <vector>

#include "chunked.h"
#include "errors.h"
#include "line_reader.h"
#include "reply_headers.h"
#include "text/ascii.h"

namespace tarvexo {

namespace {

struct Reply {
  std::string statusLine;
  int statusCode = -1;
  std::vector<std::string> lines;
  ReplyHeaders headers;
};

// Reads header lines up to the empty line. A close once the block has begun
// ends it with what was read; a close before that is a failure.
std::vector<std::string> ReadHeaderBlock(LineReader& reader) {
  std::vector<std::string> lines;
  for (;;) {
    std::string line;
    try {
      line = reader.ReadLn();
    } catch (const EIdConnClosedGracefully&) {
      if (lines.empty()) throw;
      break;
    }
    if (line.empty()) break;
    lines.push_back(std::move(line));
  }
  return lines;
}

// Reads status lines and header blocks, taking the cookies of each, until a
// reply other than the interim 100.
Reply ReadFinalHead(LineReader& reader, const ReplyContext& context, ReplyMemory& memory) {
  Reply reply;
  do {
    reply.statusLine = reader.ReadLn();
    reply.statusCode = StatusCodeOf(reply.statusLine);
    reply.lines = ReadHeaderBlock(reader);
    reply.headers = ParseReplyHeaders(reply.lines);
    memory.LastConnection = reply.headers.Connection;
    memory.LastProxyConnection = reply.headers.ProxyConnection;
    if (context.Cookies != nullptr) {
      const auto receivedAt = context.Now ? context.Now() : std::chrono::system_clock::now();
      context.Cookies->TakeFromHeaders(reply.lines, context.RequestHost, receivedAt);
    }
  } while (reply.statusCode == 100);
  return reply;
}

// The announced length is the gateway's word, not a size to allocate: the
// body grows as its bytes come.
ReplyBody ReadBody(LineReader& reader, const ReplyHeaders& headers) {
  ReplyBody body;
  if (headers.ContentLength > 0) {
    reader.ReadBytes(static_cast<std::uint64_t>(headers.ContentLength), body);
  } else if (headers.TransferEncoding.find("chunked") != std::string::npos) {
    ReadChunkedBody(reader, body);
  } else if (!headers.HasContentLength()) {
    reader.ReadToClose(body);
  }
  return body;
}

bool IsRedirect(const Reply& reply) {
  const int code = reply.statusCode;
  return (code >= 300 && code <= 399 && code != 304) || !reply.headers.Location.empty();
}

std::string Judge(LineReader& reader, const Reply& reply, ReplyMemory& memory) {
  const int code = reply.statusCode;
  const bool redirect = IsRedirect(reply);
  if (!redirect && code >= 200 && code <= 299) {
    if (reader.PeerClosed()) throw EIdException("Undefined situation");
    return code == 204 ? std::string() : ReadBody(reader, reply.headers).Take();
  }
  if (!redirect && code == 401 && NamesBasicScheme(reply.headers.WwwAuthenticate))
    memory.AuthorizationBasic = true;
  if (!redirect && code == 407 && NamesBasicScheme(reply.headers.ProxyAuthenticate))
    memory.ProxyAuthorizationBasic = true;

  // A failure to read this body replaces the protocol failure.
  const int mainWait = reader.Timeout();
  reader.SetTimeout(kFailureBodyWaitMs);
  std::string body = ReadBody(reader, reply.headers).Take();
  reader.SetTimeout(mainWait);
  throw EIdHTTPProtocolException(reply.statusLine, code, std::move(body));
}

// Posts go out as HTTP/1.0: the connection stays open only when the gateway
// asked for it and has not closed.
void CloseQuietly(Connection& connection) noexcept {
  if (!connection.IsOpen()) return;
  try {
    connection.Close();
  } catch (...) {
    // Closing is best effort; the reply's own outcome is what counts.
  }
}

void SettleConnection(Connection& connection, const LineReader& reader,
                      const ReplyMemory& memory) noexcept {
  if (reader.PeerClosed() || !KeepsAlive(memory)) CloseQuietly(connection);
}

}  // namespace

bool KeepsAlive(const ReplyMemory& memory) {
  const auto isKeepAlive = [](std::string_view value) {
    return text::EqualsIgnoringAsciiCase(text::TrimControlsAndSpaces(value), "keep-alive");
  };
  return isKeepAlive(memory.LastConnection) || isKeepAlive(memory.LastProxyConnection);
}

std::string ReadReply(Connection& connection, const ReplyContext& context, ReplyMemory& memory) {
  LineReader reader(connection, context.ReadTimeout, context.MaxReplySize);
  try {
    const Reply reply = ReadFinalHead(reader, context, memory);
    std::string body = Judge(reader, reply, memory);
    SettleConnection(connection, reader, memory);
    return body;
  } catch (const ReplyTooLargeError&) {
    // The rest of the reply may still be coming: the connection is of no
    // more use, whatever the reply asked.
    CloseQuietly(connection);
    throw;
  } catch (...) {
    SettleConnection(connection, reader, memory);
    throw;
  }
}

}  // namespace tarvexo
