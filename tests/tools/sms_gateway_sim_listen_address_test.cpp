/*
 * Table tests for three things: parsing a listen address written as host:port into its host and
 * port, deciding whether a host is a loopback one, and turning a host into the host to bind and
 * into display text. ParseListenAddress returns an empty optional for any text it rejects, so each
 * case checks presence before it reads fields.
 */
#include <gtest/gtest.h>

#include "tools/gateway_sim/listen_address.h"

namespace tarvexo::gateway_sim {
namespace {

TEST(SimListenAddress, ParseTable) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  // Ports are accepted from 0 to 65535 inclusive. An IPv6 host must be in brackets, which the
  // parse strips, and a bracketed name that is not an IPv6 literal is refused.
  const Case cases[] = {
      {"127.0.0.1:18086", true, "127.0.0.1", 18086},
      {"127.0.0.1:0", true, "127.0.0.1", 0},
      {"localhost:65535", true, "localhost", 65535},
      {"[::1]:8080", true, "::1", 8080},
      {"0.0.0.0:80", true, "0.0.0.0", 80},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"127.0.0.1", false, "", 0},
      {":18086", false, "", 0},
      {"127.0.0.1:-1", false, "", 0},
      {"127.0.0.1:80x", false, "", 0},
      {"::1:8080", false, "", 0},
      {"[nothost]:8080", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<ListenAddress> address = ParseListenAddress(c.text);
    // ASSERT rather than EXPECT: if presence is wrong, the test stops here instead of
    // dereferencing an empty optional below.
    ASSERT_EQ(address.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(address->Host, c.host);
    EXPECT_EQ(address->Port, c.port);
  }
}

TEST(SimListenAddress, LoopbackTable) {
  struct Case {
    const char* host;
    bool loopback;
  };
  // Any host in the 127 block counts as loopback, as do the IPv6 loopback and the name localhost
  // in any case. The IPv4-mapped form, the unspecified addresses, other blocks and names that only
  // begin with localhost do not.
  const Case cases[] = {
      {"127.0.0.1", true},    {"127.255.0.9", true}, {"::1", true},
      {"localhost", true},    {"LocalHost", true},   {"0.0.0.0", false},
      {"128.0.0.1", false},   {"192.168.1.2", false}, {"::", false},
      {"::ffff:127.0.0.1", false}, {"localhost.example.com", false}, {"example.com", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLoopbackHost(c.host), c.loopback) << c.host;
}

TEST(SimListenAddress, BindHostAndDisplay) {
  // The name localhost, in any case, is bound as the IPv4 loopback. An IPv6 host is bound bare and
  // gets brackets only in display form.
  EXPECT_EQ(BindHostFor("LOCALHOST"), "127.0.0.1");
  EXPECT_EQ(BindHostFor("::1"), "::1");
  EXPECT_EQ(FormatHostPort("127.0.0.1", 18086), "127.0.0.1:18086");
  EXPECT_EQ(FormatHostPort("::1", 80), "[::1]:80");
}

}  // namespace
}  // namespace tarvexo::gateway_sim
