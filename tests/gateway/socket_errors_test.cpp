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
  };
  const Row rows[] = {
      {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060},    {ENETUNREACH, 10051}, {EHOSTUNREACH, 10065},
      {ECONNRESET, 10054},   {ECONNABORTED, 10053}, {EPIPE, 10058},       {ESHUTDOWN, 10058},
      {EINTR, 10004},        {EBADF, 10009},        {EACCES, 10013},      {EFAULT, 10014},
      {EINVAL, 10022},       {EMFILE, 10024},       {EWOULDBLOCK, 10035}, {EAGAIN, 10035},
      {EINPROGRESS, 10036},  {EALREADY, 10037},     {ENOTSOCK, 10038},    {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},    {ENOBUFS, 10055},     {ENOTCONN, 10057},
      {EHOSTDOWN, 10064},    {ENOTEMPTY, 10066},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    const int wsa = WsaErrorFromErrno(row.error);
    EXPECT_EQ(wsa, row.wsa);
    EXPECT_FALSE(SocketErrorText(wsa).empty());
  }
  // No counterpart: the number passes through and its message has no text.
  EXPECT_EQ(WsaErrorFromErrno(ENOENT), ENOENT);
}

TEST(SocketErrors, ResolverFailuresBecomeHostNotFoundOrTryAgain) {
  struct Row {
    int eai;
    int wsa;
  };
  const Row rows[] = {
      {EAI_NONAME, 11001}, {EAI_NODATA, 11001}, {EAI_FAIL, 11001},
      {EAI_AGAIN, 11002},  {EAI_FAMILY, 11003},
  };
  for (const auto& row : rows) EXPECT_EQ(WsaErrorFromResolver(row.eai, 0), row.wsa) << row.eai;
  EXPECT_EQ(WsaErrorFromResolver(EAI_SYSTEM, ECONNREFUSED), 10061);
  EXPECT_EQ(EIdSocketError(11002).Message(), "Socket Error # 11002\r\n");
}

}  // namespace
}  // namespace tarvexo
