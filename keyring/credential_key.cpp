#include "keyring/credential_store.h"

#include "gateway/ascii_text.h"
#include "gateway/gateway_url.h"

namespace tarvexo {

namespace {

// Schemes and host names do not tell letter case apart.
std::string LowerAsciiText(std::string text) {
  for (char& c : text) c = LowerAscii(c);
  return text;
}

}  // namespace

CredentialKey KeyFor(std::string_view gatewayUrl, std::string_view account) {
  const GatewayUrlParts parts = SplitGatewayUrl(gatewayUrl);
  return {LowerAsciiText(parts.Scheme) + "://" + LowerAsciiText(parts.Host) + ":" +
              std::to_string(parts.Port),
          std::string(account)};
}

}  // namespace tarvexo
