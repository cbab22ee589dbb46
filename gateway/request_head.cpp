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
  // The text still to place: a blank when it continues a folded line, then
  // rest. It is viewed, never copied, so a header of any length folds in
  // time that grows with its length, not with its square.
  bool continued = false;
  std::string_view rest = line;
  const auto size = [&] { return rest.size() + (continued ? 1 : 0); };
  const auto at = [&](std::size_t i) { return continued ? (i == 0 ? ' ' : rest[i - 1]) : rest[i]; };
  const auto first = [&](std::size_t n) {
    std::string text(continued ? " " : "");
    text += rest.substr(0, continued ? n - 1 : n);
    return text;
  };
  while (size() > kMaxHeaderLineLength) {
    // Index 0 is never a break point: the piece before it would be empty (and
    // on a continuation line it is the leading blank).
    std::size_t lastWithin = std::string::npos;
    std::size_t firstBeyond = std::string::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < size(); ++i) {
      const char c = at(i);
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

    std::string piece = first(cut + 1);
    while (!piece.empty() && IsBlankOrTab(piece.back())) piece.pop_back();
    std::size_t restStart = cut + 1;
    while (restStart < size() && IsBlankOrTab(at(restStart))) ++restStart;
    lines.push_back(std::move(piece));
    if (restStart == size()) return lines;
    rest.remove_prefix(continued ? restStart - 1 : restStart);
    continued = true;
  }
  lines.push_back(first(size()));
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
