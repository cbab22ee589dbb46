/*
 * Parses a reply's head. The status code comes from the status line, header values are looked up
 * by name across raw lines with folded continuations joined, and the fields the client acts on are
 * gathered into ReplyHeaders. ParseReplyHeaders takes the first matching line for each
 * single-valued field but keeps every challenge line, and all numbers pass through
 * ParseWholeNumber.
 */
#include "reply_headers.h"

#include <limits>

#include "text/ascii.h"

namespace tarvexo {

namespace {

// An empty line is never a continuation, so it ends the joining in ValueAt.
bool IsContinuation(const std::string& line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// The value of the named line at index, with its continuation lines; nothing
// when the line has another name or none.
std::optional<std::string> ValueAt(const std::vector<std::string>& lines, std::size_t index,
                                   std::string_view name) {
  const std::string_view line = lines[index];
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos ||
      !text::EqualsIgnoringAsciiCase(line.substr(0, colon), name))
    return std::nullopt;
  std::string value(text::TrimControlsAndSpaces(line.substr(colon + 1)));
  for (std::size_t next = index + 1; next < lines.size() && IsContinuation(lines[next]); ++next) {
    // Both parts trimmed, then one space: a continuation of blanks only adds
    // nothing that a later one would have to join past.
    value.resize(text::TrimControlsAndSpaces(value).size());
    value += ' ';
    value += text::TrimControlsAndSpaces(lines[next]);
  }
  // The last trim drops the space that a trailing blank-only continuation leaves: "a" then " "
  // gives "a ", returned as "a".
  return std::string(text::TrimControlsAndSpaces(value));
}

}  // namespace

std::optional<std::int64_t> ParseWholeNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // This rejects before value * 10 + digit could pass kMax. With value 922337203685477580, digit
    // 7 gives exactly kMax, while digit 8 fails because (kMax - 8) / 10 is 922337203685477579. The
    // lowest int64 therefore never parses.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // "-0" and "+0" both give 0.
  return negative ? -value : value;
}

int StatusCodeOf(std::string_view statusLine) {
  const std::size_t space = statusLine.find(' ');
  if (space == std::string_view::npos) return -1;
  // "HTTP/1.1 404 Not Found" leaves "404 Not Found", cut to "404", which gives 404; "HTTP/1.1 OK"
  // gives -1.
  std::string_view rest = text::TrimControlsAndSpaces(statusLine.substr(space + 1));
  rest = rest.substr(0, rest.find(' '));
  const auto number = ParseWholeNumber(rest);
  // A number that fits int64 but not int, such as "99999999999", also gives -1.
  if (!number || *number < std::numeric_limits<int>::min() ||
      *number > std::numeric_limits<int>::max())
    return -1;
  return static_cast<int>(*number);
}

std::optional<std::string> HeaderValue(const std::vector<std::string>& lines,
                                       std::string_view name) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (auto value = ValueAt(lines, i, name)) return value;
  return std::nullopt;
}

std::vector<std::string> HeaderValues(const std::vector<std::string>& lines,
                                      std::string_view name) {
  std::vector<std::string> values;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (auto value = ValueAt(lines, i, name)) values.push_back(std::move(*value));
  return values;
}

ReplyHeaders ParseReplyHeaders(const std::vector<std::string>& lines) {
  ReplyHeaders h;
  h.Location = HeaderValue(lines, "Location").value_or("");
  h.Connection = HeaderValue(lines, "Connection").value_or("");
  h.ProxyConnection = HeaderValue(lines, "Proxy-Connection").value_or("");
  h.TransferEncoding = HeaderValue(lines, "Transfer-Encoding").value_or("");
  // A malformed value leaves -1, as if missing. "-5" parses to -5, which HasContentLength also
  // treats as absent.
  if (auto length = HeaderValue(lines, "Content-Length"))
    h.ContentLength = ParseWholeNumber(*length).value_or(-1);
  h.WwwAuthenticate = HeaderValues(lines, "WWW-Authenticate");
  h.ProxyAuthenticate = HeaderValues(lines, "Proxy-Authenticate");
  return h;
}

bool NamesBasicScheme(const std::vector<std::string>& challenges) {
  for (const std::string& challenge : challenges) {
    const std::string_view value = text::TrimControlsAndSpaces(challenge);
    // Without a space the whole trimmed value is the scheme word, so a bare "basic" matches too.
    if (text::EqualsIgnoringAsciiCase(value.substr(0, value.find(' ')), "Basic")) return true;
  }
  return false;
}

}  // namespace tarvexo
