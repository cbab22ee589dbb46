// Splitting the gateway's URL into the pieces a post needs: where to connect,
// what to put in the Host line, and the request target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvexo {

struct GatewayUrlParts {
  std::string Scheme;
  std::string Host;      // without the user part and the port
  std::string PortText;  // as written; empty when the URL names no port
  std::uint16_t Port = 80;
  std::string Path;      // up to and including the last "/"; "/" at least
  std::string Document;  // after the path, up to "?" or "#"
  std::string Query;     // from "?" up to "#", the "?" included
  std::string Fragment;  // from "#" on; never sent

  // Path, document and query as they stand: nothing is escaped.
  std::string RequestTarget() const { return Path + Document + Query; }
  // The Host line's value: the port joins the host unless it is written "80".
  std::string HostHeader() const;
};

// Splits an URL of the form scheme "://" authority path. A backslash counts as
// "/". Throws EIdSocketError(10022, "Invalid argument.") when the port is not
// a number from 0 to 65535.
GatewayUrlParts SplitGatewayUrl(std::string_view url);

}  // namespace tarvexo
