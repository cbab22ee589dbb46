// The parts of a reply's head: the status code of its status line, header
// lookup over the raw header lines, and the fields the client acts on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvexo {

// Drops the first word (up to the first space), trims, and reads the next
// word as a decimal number; -1 when there is none or it is not one.
int StatusCodeOf(std::string_view statusLine);

// A whole decimal number with an optional sign, or nothing.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text);

// Header lookup. A line's name is the text before its first colon, compared
// ignoring case and untrimmed. The value is the rest, continued by every
// following line that starts with a blank or tab (joined by one space after
// trimming both parts), and trimmed.
std::optional<std::string> HeaderValue(const std::vector<std::string>& lines,
                                       std::string_view name);  // first line
std::vector<std::string> HeaderValues(const std::vector<std::string>& lines,
                                      std::string_view name);  // every line, in order

struct ReplyHeaders {
  std::string Location;
  std::string Connection;
  std::string ProxyConnection;
  std::string TransferEncoding;
  std::int64_t ContentLength = -1;  // -1: missing or not a whole number
  bool HasContentLength() const { return ContentLength >= 0; }
  std::vector<std::string> WwwAuthenticate;
  std::vector<std::string> ProxyAuthenticate;
};

ReplyHeaders ParseReplyHeaders(const std::vector<std::string>& lines);

// Whether one of the challenges names Basic as its first word, ignoring case.
bool NamesBasicScheme(const std::vector<std::string>& challenges);

}  // namespace tarvexo
