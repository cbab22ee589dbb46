#include "keyring/credential_store.h"

#include "gateway/gateway_url.h"
#include "text/ascii.h"

namespace tarvexo {

CredentialKey KeyFor(std::string_view gatewayUrl, std::string_view account) {
  const GatewayUrlParts parts = SplitGatewayUrl(gatewayUrl);
  // Schemes and host names do not tell letter case apart.
  return {text::LowerAsciiText(parts.Scheme) + "://" + text::LowerAsciiText(parts.Host) + ":" +
              std::to_string(parts.Port),
          std::string(account)};
}

}  // namespace tarvexo
