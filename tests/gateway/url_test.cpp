/*
 * Checks how SplitGatewayUrl breaks a gateway URL into the pieces an HTTP post is built from:
 * scheme, host, numeric port, the Host header text, the request target and the fragment. A table
 * of URLs runs through the splitter with every field compared. Two more tests check that the path
 * ends at the last slash before the query, and that a port out of range or not a number throws
 * EIdSocketError.
 */
#include "gateway/gateway_url.h"

#include <gtest/gtest.h>

#include "gateway/errors.h"

namespace tarvexo {
namespace {

TEST(GatewayUrl, SplitsIntoWhatThePostNeeds) {
  struct Row {
    const char* url;
    const char* host;
    int port;
    const char* hostHeader;
    const char* target;
    const char* fragment;
  };
  // The rows cover backslashes read as slashes, a user part that ends at the last @ before the
  // host, an empty port that means 80, a fragment that begins before a query and so takes it in,
  // and a bare host whose target becomes /.
  const Row rows[] = {
      {"http://gatewayhost/sdk/send", "gatewayhost", 80, "gatewayhost", "/sdk/send", ""},
      {"http://gatewayhost:8080/sdk/send", "gatewayhost", 8080, "gatewayhost:8080", "/sdk/send", ""},
      // The port text decides the Host line: written-out 80 is dropped, 080 is not.
      {"http://gatewayhost:80/sdk/send", "gatewayhost", 80, "gatewayhost", "/sdk/send", ""},
      {"http://gatewayhost:080/sdk/send", "gatewayhost", 80, "gatewayhost:080", "/sdk/send", ""},
      {"http://gatewayhost:/sdk/send", "gatewayhost", 80, "gatewayhost", "/sdk/send", ""},
      {"http://user:p@ss@gatewayhost:81/sdk/send", "gatewayhost", 81, "gatewayhost:81", "/sdk/send", ""},
      {"http:\\\\gatewayhost\\sdk\\send", "gatewayhost", 80, "gatewayhost", "/sdk/send", ""},
      {"http://gatewayhost/sdk/send?x=1#frag", "gatewayhost", 80, "gatewayhost", "/sdk/send?x=1", "#frag"},
      {"http://gatewayhost/sdk/send#frag?x=1", "gatewayhost", 80, "gatewayhost", "/sdk/send", "#frag?x=1"},
      // Nothing in the target is escaped, nor unescaped.
      {"http://gatewayhost/a b/%41?q=\xC4\xE3", "gatewayhost", 80, "gatewayhost", "/a b/%41?q=\xC4\xE3", ""},
      {"http://gatewayhost", "gatewayhost", 80, "gatewayhost", "/", ""},
      {"http://gatewayhost/sdk/", "gatewayhost", 80, "gatewayhost", "/sdk/", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.url);
    const GatewayUrlParts parts = SplitGatewayUrl(row.url);
    EXPECT_EQ(parts.Scheme, "http");
    EXPECT_EQ(parts.Host, row.host);
    EXPECT_EQ(parts.Port, row.port);
    EXPECT_EQ(parts.HostHeader(), row.hostHeader);
    // RequestTarget never carries the fragment; the fragment is compared on its own on the next
    // line.
    EXPECT_EQ(parts.RequestTarget(), row.target);
    EXPECT_EQ(parts.Fragment, row.fragment);
  }
}

TEST(GatewayUrl, PathEndsAtTheLastSlashBeforeTheQuery) {
  // The slash inside the query value plays no part in the split, so the path is /sdk/ and the
  // document is send.
  const GatewayUrlParts parts = SplitGatewayUrl("http://h/sdk/send?to=a/b");
  EXPECT_EQ(parts.Path, "/sdk/");
  EXPECT_EQ(parts.Document, "send");
  EXPECT_EQ(parts.Query, "?to=a/b");
}

TEST(GatewayUrl, PortThatNoSocketTakesIsAnInvalidArgument) {
  // Three rejected ports: one past 65535, a letter o in place of a zero, and a negative number.
  for (const char* url : {"http://h:65536/x", "http://h:8o/x", "http://h:-1/x"}) {
    SCOPED_TRACE(url);
    try {
      SplitGatewayUrl(url);
      // Reached only when SplitGatewayUrl returns instead of throwing.
      ADD_FAILURE() << "no failure";
    } catch (const EIdSocketError& e) {
      // The error code is checked exactly, not just the type of the exception.
      EXPECT_EQ(e.LastError, 10022);
    }
  }
}

}  // namespace
}  // namespace tarvexo
