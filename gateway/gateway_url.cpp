#include "gateway_url.h"

#include <algorithm>
#include <charconv>

#include "errors.h"

namespace tarvexo {

namespace {

constexpr int kInvalidArgument = 10022;

std::uint16_t PortNumber(const std::string& text) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // A port the socket could never take is a bad argument, not port 0 or a
  // silently truncated number.
  if (error != std::errc() || stop != end || value > 65535) throw EIdSocketError(kInvalidArgument);
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::string GatewayUrlParts::HostHeader() const {
  if (PortText.empty() || PortText == "80") return Host;
  return Host + ":" + PortText;
}

GatewayUrlParts SplitGatewayUrl(std::string_view url) {
  std::string text(url);
  std::replace(text.begin(), text.end(), '\\', '/');

  GatewayUrlParts parts;
  std::string rest = text;
  if (const auto sep = text.find("://"); sep != std::string::npos) {
    parts.Scheme = text.substr(0, sep);
    rest = text.substr(sep + 3);
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);

    // Host names hold no "@", so everything up to the last one is the user part.
    if (const auto at = authority.rfind('@'); at != std::string::npos)
      authority.erase(0, at + 1);
    if (const auto colon = authority.rfind(':'); colon != std::string::npos) {
      parts.PortText = authority.substr(colon + 1);
      authority.erase(colon);
      if (!parts.PortText.empty()) parts.Port = PortNumber(parts.PortText);
    }
    parts.Host = authority;
  }

  if (const auto hash = rest.find('#'); hash != std::string::npos) {
    parts.Fragment = rest.substr(hash);
    rest.erase(hash);
  }
  if (const auto question = rest.find('?'); question != std::string::npos) {
    parts.Query = rest.substr(question);
    rest.erase(question);
  }
  // No path at all ("http://host"): a request target must still begin with "/".
  if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
  const auto lastSlash = rest.rfind('/');
  parts.Path = rest.substr(0, lastSlash + 1);
  parts.Document = rest.substr(lastSlash + 1);
  return parts;
}

}  // namespace tarvexo
