// The simulator's --listen address: parsing "ADDR:PORT" and telling loopback
// addresses from the rest, since the simulator accepts any password it was
// given and must not be reachable from other machines by accident.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvexo::gateway_sim {

struct ListenAddress {
  std::string Host;  // as written, without the brackets of an IPv6 address
  int Port = 0;      // 0: the system picks a free port
};

// "127.0.0.1:18086", "localhost:0", "[::1]:8080". The port is 0 to 65535 in
// decimal; an IPv6 address needs its brackets. Empty result when malformed.
std::optional<ListenAddress> ParseListenAddress(std::string_view text);

// 127.0.0.0/8 in dotted form, ::1, or "localhost" in any letter case.
bool IsLoopbackHost(std::string_view host);

// The address to bind: "localhost" becomes 127.0.0.1, because the client
// takes that name to mean 127.0.0.1 and a resolver might answer ::1 first.
std::string BindHostFor(std::string_view host);

// "127.0.0.1:18086", or "[::1]:18086" for an IPv6 address.
std::string FormatHostPort(std::string_view host, int port);

}  // namespace tarvexo::gateway_sim
