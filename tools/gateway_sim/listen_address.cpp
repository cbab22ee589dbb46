/*
 * Splits ADDR:PORT at its last colon, so a bracketed IPv6 host keeps its inner colons, and checks
 * both halves by hand before any socket is made. The loopback test and IPv6 detection go through
 * inet_pton, not name lookup.
 */
#include "tools/gateway_sim/listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "text/ascii.h"

namespace tarvexo::gateway_sim {

namespace {

inline constexpr int kMaxPort = 65535;

bool IsLocalhostName(std::string_view host) {
  return text::EqualsIgnoringAsciiCase(host, "localhost");
}

bool IsIpv6Literal(std::string_view host) {
  in6_addr address{};
  return inet_pton(AF_INET6, std::string(host).c_str(), &address) == 1;
}

}  // namespace

std::optional<ListenAddress> ParseListenAddress(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);

  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    if (!IsIpv6Literal(host)) return std::nullopt;
  } else if (host.empty() || host.find_first_of(":[]") != std::string_view::npos) {
    return std::nullopt;
  }

  // At most five digits keeps the sum below 100000, within int, before the 65535 check. Leading
  // zeros pass, so "00080" is port 80.
  if (port.empty() || port.size() > 5) return std::nullopt;
  int number = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number > kMaxPort) return std::nullopt;
  return ListenAddress{std::string(host), number};
}

bool IsLoopbackHost(std::string_view host) {
  if (IsLocalhostName(host)) return true;
  const std::string text(host);
  in_addr v4{};
  if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return (ntohl(v4.s_addr) >> 24) == 127;
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
    // Only the exact ::1 address matches.
    return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  }
  return false;
}

std::string BindHostFor(std::string_view host) {
  return IsLocalhostName(host) ? std::string("127.0.0.1") : std::string(host);
}

std::string FormatHostPort(std::string_view host, int port) {
  const bool bracketed = IsIpv6Literal(host);
  std::string text;
  if (bracketed) text += '[';
  text.append(host);
  if (bracketed) text += ']';
  return text.append(":").append(std::to_string(port));
}

}  // namespace tarvexo::gateway_sim
