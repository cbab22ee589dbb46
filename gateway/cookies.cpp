// Placeholder until the cookie store lands.
#include "cookies.h"

namespace tarvexo {

void TIdCookieManager::TakeFromHeaders(const std::vector<std::string>&, const std::string&,
                                       Clock::time_point) {}

std::string TIdCookieManager::CookieHeaderFor(const std::string&, const std::string&,
                                              Clock::time_point) {
  return {};
}

}  // namespace tarvexo
