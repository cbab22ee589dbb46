/*
 * Tests the setting checks against tables: each row pairs an input with the reason its check
 * should give, or "" when the value is usable. The first two tables go through ExpectReason, which
 * needs only a telling part of the reason, so rows stay short. The rest check how values are
 * quoted in messages and which texts the non-negative parser accepts.
 */
#include "core/setting_checks.h"

#include <gtest/gtest.h>

#include <string>

#include "core/code_page.h"

namespace tarvexo {
namespace {

// A check's answer: "" for a usable value, or a reason holding `expected`.
void ExpectReason(const std::string& why, const char* expected, const std::string& value) {
  // An empty expectation needs an answer that is exactly empty; any other expectation passes when
  // the answer contains it. The value is printed when a check fails.
  if (*expected == '\0')
    EXPECT_EQ(why, "") << value;
  else
    EXPECT_NE(why.find(expected), std::string::npos) << value << ": " << why;
}

TEST(SettingChecks, GatewayUrlsThatCanNeverWork) {
  const struct {
    const char* url;
    const char* why;  // "" for a usable address
  } rows[] = {
      {"http://127.0.0.1:18086/sdk/send", ""},
      {"HTTP://gateway.example/sdk/send", ""},
      {"http://user@gateway.example:80/sdk/send", ""},
      {"htp://127.0.0.1:8080/sdk/send", ""},  // the client posts http to the port it names
      {"", "is empty"},
      {"127.0.0.1:18086/sdk/send", "does not start with a scheme"},
      {"://host/sdk/send", "does not start with a scheme"},
      {"https://gateway.example/sdk/send", "plain http only"},
      {"HTTPS://gateway.example:443/sdk/send", "plain http only"},
      {"htp://gateway.example/sdk/send", "scheme \"htp\" and no port"},
      {"ftp://gateway.example/sdk/send", "scheme \"ftp\" and no port"},
      {"http://gateway.example:http/sdk/send", "port that is not a number from 1 to 65535"},
      {"http://gateway.example:65536/sdk/send", "port that is not a number from 1 to 65535"},
      {"http://gateway.example:0/sdk/send", "port that is not a number from 1 to 65535"},
      {"http:///sdk/send", "names no host"},
  };
  // Each URL doubles as the failure message, so a failing row names itself.
  for (const auto& row : rows) ExpectReason(GatewayUrlProblem(row.url), row.why, row.url);
}

// Usable code pages are those the tests expect to keep ASCII bytes as they are; 437 passes even
// though it swaps three control bytes. A number that has no converter gets its own reason.
TEST(SettingChecks, CodePagesMustKeepAsciiAsAscii) {
  const struct {
    int number;
    const char* why;
  } rows[] = {
      {936, ""},   {54936, ""}, {65001, ""}, {1252, ""},
      {437, ""},  // swaps 0x1A, 0x1C and 0x7F only, which nothing relies on
      {1200, "does not keep ASCII"},  {1201, "does not keep ASCII"},
      {37, "does not keep ASCII"},    {65000, "does not keep ASCII"},  // UTF-7: "+" is "+-"
      {12345, "has no converter"},
  };
  // The number is printed as text so that a failing row shows which code page it was.
  for (const auto& row : rows)
    ExpectReason(CodePageProblem(row.number), row.why, std::to_string(row.number));
}

// Up to 80 bytes are quoted whole. Past that the value is cut, an ellipsis follows inside the
// quotes, and the full byte count is added after them.
TEST(SettingChecks, QuotedValuesAreCutToEightyCharacters) {
  EXPECT_EQ(QuotedValue(""), "\"\"");
  const std::string eighty(80, '9');
  EXPECT_EQ(QuotedValue(eighty), "\"" + eighty + "\"");
  // 81 bytes is the first length that is cut, so the message reports "(81 bytes)".
  EXPECT_EQ(QuotedValue(eighty + "x"), "\"" + eighty + "…\" (81 bytes)");
  // Whole characters only: 81 three-byte characters keep 80 of them.
  std::string wide;
  for (int i = 0; i < 81; ++i) wide += "码";
  // 81 three-byte characters make 243 bytes; keeping 80 whole characters gives 240 bytes, so the
  // cut never splits a character.
  EXPECT_EQ(QuotedValue(wide), "\"" + wide.substr(0, 240) + "…\" (243 bytes)");
}

TEST(SettingChecks, ParseNonNegativeTakesDigitsThatFitAnInt) {
  EXPECT_EQ(ParseNonNegative("0"), 0);
  EXPECT_EQ(ParseNonNegative("2147483647"), 2147483647);
  // Refused inputs cover empty text, either sign, a fraction, a leading space, an exponent, and
  // values just past and far past 2147483647.
  for (const char* bad : {"", "-1", "+1", "1.5", " 1", "2147483648", "99999999999", "1e3"})
    EXPECT_EQ(ParseNonNegative(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace tarvexo
