#include "socket_errors.h"

#include <netdb.h>

#include <cerrno>

namespace tarvexo {

namespace {

struct ErrnoToWsa {
  int error;
  int wsa;
};

// Several POSIX names share a value on some systems (EAGAIN and EWOULDBLOCK,
// EOPNOTSUPP and ENOTSUP), so this is a table searched in order, not a switch.
constexpr ErrnoToWsa kErrnoToWsa[] = {
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EPERM, 10013},  // a firewall rule refusing the connection
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EWOULDBLOCK, 10035},
    {EAGAIN, 10035},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {ENOTSUP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {EPIPE, 10058},
    {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
    {ENOTEMPTY, 10066},
};

constexpr int kHostNotFound = 11001;
constexpr int kTryAgain = 11002;
constexpr int kNoRecovery = 11003;

}  // namespace

int WsaErrorFromErrno(int error) {
  for (const auto& row : kErrnoToWsa)
    if (row.error == error) return row.wsa;
  return error;
}

int WsaErrorFromResolver(int eaiError, int savedErrno) {
  switch (eaiError) {
    case EAI_NONAME:
    case EAI_FAIL:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:  // the name exists, but has no IPv4 address
#endif
      return kHostNotFound;
    case EAI_AGAIN:
      return kTryAgain;
    case EAI_MEMORY:
      return 10055;
    case EAI_SYSTEM:
      return WsaErrorFromErrno(savedErrno);
    default:
      return kNoRecovery;
  }
}

}  // namespace tarvexo
