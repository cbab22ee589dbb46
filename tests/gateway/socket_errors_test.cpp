/*
 * Checks the mapping from POSIX errno values and getaddrinfo failure codes to 100xx and 110xx
 * socket error numbers, and the message text kept for each number. The errno table goes row by row
 * through WsaErrorFromErrno and then SocketErrorText. Resolver codes go through
 * WsaErrorFromResolver, where EAI_SYSTEM defers to the errno passed beside it.
 */
#include "gateway/socket_errors.h"

#include <netdb.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "gateway/errors.h"

namespace tarvexo {
namespace {

TEST(SocketErrors, ErrnoBecomesTheNumberOfTheSameCondition) {
  struct Row {
    int error;
    int wsa;
    const char* text;
  };
  // Some errno pairs share a number (EPIPE and ESHUTDOWN, EWOULDBLOCK and EAGAIN), and texts are
  // compared exactly, trailing space and missing full stop included.
  const Row rows[] = {
      {ECONNREFUSED, 10061, "Connection refused."},
      {ETIMEDOUT, 10060, "Connection timed out."},
      {ENETUNREACH, 10051, "Network is unreachable."},
      {EHOSTUNREACH, 10065, "No route to host."},
      {ECONNRESET, 10054, "Connection reset by peer."},
      {ECONNABORTED, 10053, "Software caused connection abort."},
      {EPIPE, 10058, "Cannot send or receive after socket is closed."},
      {ESHUTDOWN, 10058, "Cannot send or receive after socket is closed."},
      {EINTR, 10004, "Interrupted system call."},
      {EBADF, 10009, "Bad file number."},
      {EACCES, 10013, "Access denied."},
      {EFAULT, 10014, "Bad address."},
      {EINVAL, 10022, "Invalid argument."},
      {EMFILE, 10024, "Too many open files."},
      {EWOULDBLOCK, 10035, "Operation would block. "},
      {EAGAIN, 10035, "Operation would block. "},
      {EINPROGRESS, 10036, "Operation now in progress."},
      {EALREADY, 10037, "Operation already in progress."},
      {ENOTSOCK, 10038, "Socket operation on non-socket."},
      {EADDRINUSE, 10048, "Address already in use."},
      {EADDRNOTAVAIL, 10049, "Cannot assign requested address."},
      {ENETDOWN, 10050, "Network is down."},
      {ENOBUFS, 10055, "No buffer space available."},
      {ENOTCONN, 10057, "Socket is not connected."},
      {EHOSTDOWN, 10064, "Host is down."},
      {ENOTEMPTY, 10066, "Directory not empty"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    const int wsa = WsaErrorFromErrno(row.error);
    EXPECT_EQ(wsa, row.wsa);
    EXPECT_EQ(SocketErrorText(wsa), row.text);
  }
  // No counterpart: the number passes through and its message has no text.
  EXPECT_EQ(WsaErrorFromErrno(ENOENT), ENOENT);
  EXPECT_EQ(SocketErrorText(ENOENT), "");
}

TEST(SocketErrors, ResolverFailuresBecomeHostNotFoundOrTryAgain) {
  struct Row {
    int eai;
    int wsa;
  };
  // The name-not-found codes share 11001; EAI_AGAIN gives 11002 and EAI_FAMILY 11003.
  const Row rows[] = {
      {EAI_NONAME, 11001}, {EAI_NODATA, 11001}, {EAI_FAIL, 11001},
      {EAI_AGAIN, 11002},  {EAI_FAMILY, 11003},
  };
  for (const auto& row : rows) EXPECT_EQ(WsaErrorFromResolver(row.eai, 0), row.wsa) << row.eai;
  // EAI_SYSTEM maps the errno given with it, here through the same table as ECONNREFUSED.
  EXPECT_EQ(WsaErrorFromResolver(EAI_SYSTEM, ECONNREFUSED), 10061);
  // A number with no text still gets the CRLF after it.
  EXPECT_EQ(EIdSocketError(11002).Message(), "Socket Error # 11002\r\n");
}

}  // namespace
}  // namespace tarvexo
