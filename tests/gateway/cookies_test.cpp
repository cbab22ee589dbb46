// The cookie store: parsing, the domain fit, replacement, expiry and which
// cookies go out in what order.
#include "gateway/cookies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/cookie_date.h"

namespace tarvexo {
namespace {

using namespace std::chrono;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// One fixed instant serves as the current time throughout, so Max-Age results such as kNow + 60s
// are exact.
const system_clock::time_point kNow = sys_days{2024y / 3 / 15} + 9h;

// sys_days counts whole days in UTC, so the result is that calendar date at the given time, with
// no time zone applied.
system_clock::time_point At(year_month_day date, hours h, minutes m, seconds s) {
  return sys_days{date} + h + m + s;
}

// The first five spellings must all give one instant, whether parts are abbreviated, spelled out,
// lowercase or unpadded, or the year has two digits. Two-digit 69 maps to 2069 and 70 to 1970, and
// year 9999 saturates at time_point::max().
TEST(CookieDate, UsualFormsAndRejects) {
  const auto june9 = At(2021y / 6 / 9, 10h, 18min, 14s);
  struct Case {
    const char* text;
    std::optional<system_clock::time_point> moment;
  };
  const Case cases[] = {
      {"Wed, 09 Jun 2021 10:18:14 GMT", june9},
      {"Wednesday, 09-Jun-21 10:18:14 GMT", june9},
      {"Wed Jun  9 10:18:14 2021", june9},
      {"Wed, 09-Jun-2021 10:18:14 GMT", june9},
      {"wed, 9 JUNE 2021 10:18:14 utc", june9},
      {"Thu, 01 Jan 1970 00:00:00 GMT", system_clock::time_point{}},
      {"Sat, 01 Jan 69 00:00:00 GMT", At(2069y / 1 / 1, 0h, 0min, 0s)},
      {"Sat, 01 Jan 70 00:00:00 GMT", system_clock::time_point{}},
      {"Fri, 31 Dec 9999 23:59:59 GMT", system_clock::time_point::max()},
      {"tomorrow", std::nullopt},
      {"Wed, 09 Jun 2021", std::nullopt},  // no time
      {"Thu, 31 Jun 2021 10:18:14 GMT", std::nullopt},
      {"Wed, 09 Jun 2021 24:00:00 GMT", std::nullopt},
      {"Wed, 09 Foo 2021 10:18:14 GMT", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCookieDate(c.text), c.moment) << c.text;
}

TEST(Cookies, ParsedFromSetCookieText) {
  struct Case {
    const char* text;
    std::optional<Cookie> cookie;
  };
  const auto june9 = At(2021y / 6 / 9, 10h, 18min, 14s);
  // A bare name gets an empty value, and the value runs from the first '=' to the ';'. Attribute
  // names ignore case, quotes around a path are dropped, and Secure becomes a flag while other
  // attributes are kept in order. A valid expires after max-age overrides it, and an unparsable
  // expires or max-age is ignored.
  const Case cases[] = {
      {"a=1", Cookie{"a", "1", "", std::nullopt, false, std::nullopt, {}}},
      {"sid=x=y; Path=/sdk/; DOMAIN=.example.com; secure; HttpOnly; Comment=hi",
       Cookie{"sid", "x=y", ".example.com", "/sdk/", true, std::nullopt,
                 Attributes{{"HttpOnly", ""}, {"Comment", "hi"}}}},
      {"  flag  ", Cookie{"flag", "", "", std::nullopt, false, std::nullopt, {}}},
      {"", std::nullopt},
      {"a=1; path=\"/sdk\"", Cookie{"a", "1", "", "/sdk", false, std::nullopt, {}}},
      {"a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT",
       Cookie{"a", "1", "", std::nullopt, false, june9, {}}},
      {"a=1; Max-Age=60", Cookie{"a", "1", "", std::nullopt, false, kNow + 60s, {}}},
      {"a=1; max-age=60; expires=Wed, 09 Jun 2021 10:18:14 GMT",
       Cookie{"a", "1", "", std::nullopt, false, june9, {}}},
      {"a=1; expires=soon; max-age=60",
       Cookie{"a", "1", "", std::nullopt, false, kNow + 60s, {}}},
      {"a=1; expires=soon", Cookie{"a", "1", "", std::nullopt, false, std::nullopt, {}}},
      {"a=1; max-age=forever", Cookie{"a", "1", "", std::nullopt, false, std::nullopt, {}}},
  };
  for (const Case& c : cases) {
    // kNow is passed in so that a Max-Age is counted from it.
    const auto got = ParseSetCookie(c.text, kNow);
    ASSERT_EQ(got.has_value(), c.cookie.has_value()) << c.text;
    if (!got) continue;
    EXPECT_EQ(got->Name, c.cookie->Name) << c.text;
    EXPECT_EQ(got->Value, c.cookie->Value) << c.text;
    EXPECT_EQ(got->Domain, c.cookie->Domain) << c.text;
    EXPECT_EQ(got->Path, c.cookie->Path) << c.text;
    EXPECT_EQ(got->Secure, c.cookie->Secure) << c.text;
    EXPECT_EQ(got->Expires, c.cookie->Expires) << c.text;
    EXPECT_EQ(got->OtherAttributes, c.cookie->OtherAttributes) << c.text;
  }
  // Commas inside quotes do not split, each item is trimmed, and the empty item after the last
  // comma is dropped.
  EXPECT_EQ(SplitCookie2List("a=1; Version=1, b=\"x,y\"; Path=\"/\" ,"),
            (std::vector<std::string_view>{"a=1; Version=1", "b=\"x,y\"; Path=\"/\""}));
}

TEST(Cookies, DomainMustFitTheHost) {
  struct Case {
    const char* domain;
    const char* host;
    bool fits;
  };
  // A domain fits when it equals the host, or starts with a dot and ends the host as
  // ".example.com" does. The bare parent "example.com", ".com", ".0.0.1" on an address and
  // ".localhost" do not fit.
  const Case cases[] = {
      {"gw.example.com", "gw.example.com", true},
      {".example.com", "gw.example.com", true},
      {"example.com", "gw.example.com", false},
      {".com", "gw.example.com", false},
      {"GW.example.com", "gw.example.com", false},  // case matters here
      {"10.0.0.1", "10.0.0.1", true},
      {".0.0.1", "10.0.0.1", false},
      {"localhost", "localhost", true},
      {".localhost", "localhost", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DomainFitsHost(c.domain, c.host), c.fits) << c.domain << " / " << c.host;
}

// Every Take comes from gw.example.com and every Offered asks for path /sdk/, so tests vary only
// the time, the host and the Set-Cookie lines.
class CookieStoreTest : public ::testing::Test {
 protected:
  void Take(std::vector<std::string> lines, system_clock::time_point now = kNow) {
    store.TakeFromHeaders(lines, "gw.example.com", now);
  }
  std::string Offered(system_clock::time_point now = kNow,
                      const std::string& host = "gw.example.com") {
    return store.CookieHeaderFor(host, "/sdk/", now);
  }
  CookieStore store;
};

TEST_F(CookieStoreTest, OffersMatchingCookiesLongerPathFirst) {
  Take({
      "Set-Cookie: a=1",
      "set-cookie: b=2; Path=/",
      "Set-Cookie: c=3; Path=/sdk/send",  // "/sdk/" does not begin with it
      "Set-Cookie: d=4; Path=/other/",
      "Set-Cookie: e=5; Path=/sdk/",
      "Set-Cookie: f=; Path=/",  // empty value stays home
      "Set-Cookie: g=7; Secure",
      "Set-Cookie: h=8; Domain=other.com",  // does not fit: dropped
      "Set-Cookie: i=9; Domain=.example.com; Path=/sd",
      "Set-Cookie2: j=10; Version=1, k=11; Path=\"/\"",
  });
  // Longest path goes first: e (/sdk/), then i (/sd, a plain prefix), then b and k with "/", then
  // a and j with no Path. The others stay out: c and d miss the path, f has an empty value, g is
  // Secure and h was dropped.
  EXPECT_EQ(Offered(), "e=5; i=9; b=2; k=11; a=1; j=10");
  EXPECT_EQ(Offered(kNow, "GW.EXAMPLE.COM"), "e=5; i=9; b=2; k=11; a=1; j=10");
  EXPECT_EQ(Offered(kNow, "www.example.com"), "i=9");
  EXPECT_EQ(Offered(kNow, "elsewhere.org"), "");
}

TEST_F(CookieStoreTest, SameNameAndDomainReplaces) {
  Take({"Set-Cookie: a=1", "Set-Cookie: b=2", "Set-Cookie: a=3; Domain=.example.com"});
  Take({"Set-Cookie: A=new; Path=/"});
  // "A" replaced "a=1", so names compare without case. a=3 stays apart because its domain differs,
  // and with no Path it comes after A's "/".
  EXPECT_EQ(Offered(), "A=new; b=2; a=3");
}

TEST_F(CookieStoreTest, ExpiredCookiesAreSweptWhenGathered) {
  Take({"Set-Cookie: short=1; Max-Age=60",
        "Set-Cookie: dated=2; expires=Sat, 16 Mar 2024 09:00:00 GMT", "Set-Cookie: kept=3"});
  EXPECT_EQ(Offered(kNow + 59s), "short=1; dated=2; kept=3");
  // Max-Age=60 ends at kNow + 60s. The sweep also removes the cookie from the store itself, hence
  // the size of two.
  EXPECT_EQ(Offered(kNow + 61s), "dated=2; kept=3");
  EXPECT_EQ(store.Cookies().size(), 2u);
  // The dated cookie expires one day after kNow, so 25 hours on only kept remains.
  EXPECT_EQ(Offered(kNow + 25h), "kept=3");
  // A cookie that arrives expired deletes the stored one.
  Take({"Set-Cookie: kept=0; expires=Thu, 01 Jan 1970 00:00:00 GMT"});
  EXPECT_EQ(Offered(), "");
}

TEST_F(CookieStoreTest, KeepsTheNewestThousandCookies) {
  // However many cookies a reply sets, each replaces, deletes and keeps its
  // place as it would alone; then the oldest go until a thousand are left.
  // (Its cost per cookie: bench/cookie_bench.)
  constexpr int kMany = 100000;
  std::vector<std::string> lines;
  for (int i = 0; i < kMany; ++i) lines.push_back("Set-Cookie: c" + std::to_string(i) + "=v");
  lines.push_back("Set-Cookie: C99500=replaced");
  lines.push_back("Set-Cookie: c99600=; expires=Thu, 01 Jan 1970 00:00:00 GMT");
  lines.push_back("Set-Cookie: c99700=gone; Max-Age=0");
  lines.push_back("Set-Cookie: c99600=back");
  Take(lines);
  const std::vector<Cookie>& cookies = store.Cookies();
  const auto text = [&](std::size_t i) { return cookies[i].Name + "=" + cookies[i].Value; };
  ASSERT_EQ(cookies.size(), CookieStore::kMaxCookies);
  // Of 100000 names, c99700 is deleted, and c99600 is deleted and then re-added last, leaving
  // 99999. The newest 1000 are 999 names from c98999 to c99999 without those two, then c99600, so
  // index 501 is 98999 + 501 = 99500.
  EXPECT_EQ(text(0), "c98999=v");  // c99600 and c99700 left, c99600 came back last
  EXPECT_EQ(text(501), "C99500=replaced");
  EXPECT_EQ(text(999), "c99600=back");

  // At the bound, a replacement keeps its place and a new cookie pushes the oldest out.
  Take({"Set-Cookie: c99000=again", "Set-Cookie: new=1"});
  ASSERT_EQ(cookies.size(), CookieStore::kMaxCookies);
  // The replaced c99000 keeps its place, and new=1 pushes c98999 out, moving c99000 to index 0.
  EXPECT_EQ(text(0), "c99000=again");
  EXPECT_EQ(text(999), "new=1");
}

}  // namespace
}  // namespace tarvexo
