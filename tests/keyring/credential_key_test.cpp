#include <gtest/gtest.h>

#include "gateway/errors.h"
#include "keyring/credential_store.h"

namespace tarvexo {
namespace {

// One gateway, one entry per account: the path does not count, the port is
// always written, scheme and host are compared without letter case, and the
// account is kept exactly as typed.
TEST(KeyFor, NamesTheGatewayBySchemeHostAndPortAndKeepsTheAccount) {
  const struct {
    const char* url;
    const char* account;
    const char* text;
  } rows[] = {
      {"http://127.0.0.1:18086/sdk/send", "demo@example.com",
       "http://127.0.0.1:18086 demo@example.com"},
      {"http://GW.Example.NET/sdk/send", "Ops", "http://gw.example.net:80 Ops"},
      {"HTTP://gw.example.net:80/other/path?x=1", "ops", "http://gw.example.net:80 ops"},
      {"http://user:pw@gw.example.net:8080/sdk/send", "张三", "http://gw.example.net:8080 张三"},
      {"tcp://10.0.0.5:9000/sdk/send", "a b", "tcp://10.0.0.5:9000 a b"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(KeyFor(row.url, row.account).Text(), row.text) << row.url;
}

TEST(KeyFor, RefusesAPortThatIsNotANumber) {
  EXPECT_THROW(KeyFor("http://gw:http/sdk/send", "ops"), EIdSocketError);
}

}  // namespace
}  // namespace tarvexo
