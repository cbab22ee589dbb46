// The operating system's socket and resolver errors as the Windows Sockets
// numbers that the failure messages carry, matched by the condition each
// number's text names.
#pragma once

namespace tarvexo {

// errno of a failed socket call -> Windows Sockets number. An errno that has
// no counterpart is returned unchanged (its message then has an empty text).
int WsaErrorFromErrno(int error);

// A getaddrinfo result (and the errno it left, for EAI_SYSTEM) -> Windows
// Sockets number: 11001 for a name that does not exist, 11002 for a resolver
// that could not answer now.
int WsaErrorFromResolver(int eaiError, int savedErrno);

}  // namespace tarvexo
