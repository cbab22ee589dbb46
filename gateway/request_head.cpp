#include "request_head.h"

#include <algorithm>

namespace tarvexo {

namespace {

// "Basic " and the Base64 form of ":", an empty user name and password: the
// only credentials the client ever has.
constexpr char kBasicEmptyCredentials[] = "Basic Og==";

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }
bool IsBreakPoint(char c) { return c == ' ' || c == '\t' || c == ','; }

void AddHeader(std::string& head, std::string_view name, std::string_view value) {
  std::string line(name);
  line += ": ";
  line += CleanHeaderValue(value);
  for (const auto& piece : FoldHeaderLine(line)) {
    head += piece;
    head += "\r\n";
  }
}

}  // namespace

std::string CleanHeaderValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value)
    if (c != '\r' && c != '\n') out += c;
  while (!out.empty() && static_cast<unsigned char>(out.back()) <= 0x20) out.pop_back();
  return out;
}

std::vector<std::string> FoldHeaderLine(std::string_view line) {
  std::vector<std::string> lines;
  std::string current(line);
  while (current.size() > kMaxHeaderLineLength) {
    // Index 0 is never a break point: the piece before it would be empty (and
    // on a continuation line it is the leading blank).
    std::size_t lastWithin = std::string::npos;
    std::size_t firstBeyond = std::string::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < current.size(); ++i) {
      const char c = current[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && i > 0 && IsBreakPoint(c)) {
        if (i < kMaxHeaderLineLength) {
          lastWithin = i;  // the piece up to here has at most the limit's length
        } else {
          firstBeyond = i;
          break;
        }
      }
    }
    const std::size_t cut = lastWithin != std::string::npos ? lastWithin : firstBeyond;
    if (cut == std::string::npos) break;  // nowhere to cut: the line goes out whole

    std::string piece = current.substr(0, cut + 1);
    while (!piece.empty() && IsBlankOrTab(piece.back())) piece.pop_back();
    std::size_t restStart = cut + 1;
    while (restStart < current.size() && IsBlankOrTab(current[restStart])) ++restStart;
    if (restStart == current.size()) {
      current = piece;
      break;
    }
    lines.push_back(std::move(piece));
    current = " " + current.substr(restStart);
  }
  lines.push_back(std::move(current));
  return lines;
}

std::string ComposeRequestHead(const std::string& target, const TIdHTTPRequest& request,
                               const ReplyMemory& memory, const std::string& cookie) {
  std::string head = "POST " + target + " HTTP/1.0\r\n";
  AddHeader(head, "Connection", request.Connection);
  AddHeader(head, "Content-Type", request.ContentType);
  AddHeader(head, "Content-Length", std::to_string(request.ContentLength));
  AddHeader(head, "Host", request.Host);
  AddHeader(head, "Accept", request.Accept);
  AddHeader(head, "User-Agent", request.UserAgent);
  if (memory.AuthorizationBasic) AddHeader(head, "Authorization", kBasicEmptyCredentials);
  if (memory.ProxyAuthorizationBasic)
    AddHeader(head, "Proxy-Authorization", kBasicEmptyCredentials);
  if (!cookie.empty()) AddHeader(head, "Cookie", cookie);
  head += "\r\n";
  return head;
}

}  // namespace tarvexo
