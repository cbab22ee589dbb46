// What replies leave behind for later posts of the run: the Basic
// authorizations they asked for and the keep-alive values last seen.
#pragma once

#include <string>

namespace tarvexo {

struct ReplyMemory {
  bool AuthorizationBasic = false;       // a 401 named Basic
  bool ProxyAuthorizationBasic = false;  // a 407 named Basic
  // Of the last header block that was read to its end (or to the gateway's
  // close inside it); a failure before a block ends tests these.
  std::string LastConnection;
  std::string LastProxyConnection;
};

}  // namespace tarvexo
