/*
 * Cuts one request out of a growing receive buffer without copying anything until it is whole. It
 * finds the blank line that ends the head, takes the method and target from the request line,
 * reads the last Content-Length among the headers, and reports NeedMore until that many body bytes
 * follow. The fields of request are written only on Complete.
 */
#include "tools/gateway_sim/raw_request.h"

#include <strings.h>

namespace tarvexo {

namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

bool IsContentLengthName(std::string_view name) {
  return name.size() == 14 && strncasecmp(name.data(), "Content-Length", 14) == 0;
}

// -1 when the value is not a decimal number within the body limit.
long long ParseLength(std::string_view value) {
  // At most ten digits keeps the number far inside long long before the limit check; leading zeros
  // pass, so "0000001024" is 1024.
  if (value.empty() || value.size() > 10) return -1;
  long long number = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number <= static_cast<long long>(kMaxRequestBodyBytes) ? number : -1;
}

}  // namespace

RawRequestState SplitRawRequest(std::string_view received, RawRequest& request) {
  const std::size_t headEnd = received.find("\r\n\r\n");
  if (headEnd == std::string_view::npos) {
    return received.size() > kMaxRequestHeadBytes ? RawRequestState::Malformed
                                                  : RawRequestState::NeedMore;
  }
  if (headEnd + 4 > kMaxRequestHeadBytes) return RawRequestState::Malformed;
  // The head keeps the CRLF of its last header, so every header line below finds its own CRLF.
  const std::string_view head = received.substr(0, headEnd + 2);

  std::size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = head.substr(0, lineEnd);
  const std::size_t firstBlank = requestLine.find(' ');
  if (firstBlank == 0 || firstBlank == std::string_view::npos) return RawRequestState::Malformed;
  const std::size_t secondBlank = requestLine.find(' ', firstBlank + 1);
  const std::string_view target = requestLine.substr(
      firstBlank + 1,
      secondBlank == std::string_view::npos ? std::string_view::npos : secondBlank - firstBlank - 1);
  if (target.empty()) return RawRequestState::Malformed;

  long long length = 0;
  // Every Content-Length header is parsed and the last one decides; a single bad one makes the
  // request Malformed.
  for (std::size_t start = lineEnd + 2; start < head.size(); start = lineEnd + 2) {
    lineEnd = head.find("\r\n", start);
    const std::string_view line = head.substr(start, lineEnd - start);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsContentLengthName(line.substr(0, colon))) continue;
    length = ParseLength(Trim(line.substr(colon + 1)));
    if (length < 0) return RawRequestState::Malformed;
  }

  const std::size_t bodyStart = headEnd + 4;
  // Example: "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab" has headEnd 34 and bodyStart 38; 40
  // bytes leave 2 of the 5 announced, so it is NeedMore.
  if (received.size() - bodyStart < static_cast<std::size_t>(length)) {
    return RawRequestState::NeedMore;
  }
  request.Method = std::string(requestLine.substr(0, firstBlank));
  request.Target = std::string(target);
  request.Body = std::string(received.substr(bodyStart, static_cast<std::size_t>(length)));
  return RawRequestState::Complete;
}

}  // namespace tarvexo
