/*
 * Parses Set-cookie and Set-cookie2 texts into Cookie records and keeps them in a CookieStore
 * whose vector holds cookies oldest first. TakeFromHeaders runs each header value through
 * ParseSetCookie and DomainFitsHost, then adds, replaces or deletes by a case-insensitive
 * name-and-domain key before trimming to kMaxCookies. CookieHeaderFor sweeps expired cookies,
 * picks those whose domain and path suit the request and joins them longest path first. Expiry is
 * judged only against the time the caller passes in.
 */
#include "cookies.h"

#include <algorithm>
#include <unordered_map>

#include "cookie_date.h"
#include "reply_headers.h"
#include "text/ascii.h"

namespace tarvexo {

namespace {

using Clock = std::chrono::system_clock;

// Only a quote at both ends is removed; a lone quote, or a value of just one quote character, is
// left as it is.
std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

bool IsIPv4Address(std::string_view host) {
  int parts = 0;
  while (true) {
    std::size_t digits = 0;
    int value = 0;
    while (digits < host.size() && host[digits] >= '0' && host[digits] <= '9') {
      value = value * 10 + (host[digits] - '0');
      if (++digits > 3) return false;
    }
    if (digits == 0 || value > 255) return false;
    ++parts;
    host.remove_prefix(digits);
    if (host.empty()) return parts == 4;
    if (host[0] != '.' || parts == 4) return false;
    host.remove_prefix(1);
  }
}

// A max-age far beyond any run must not overflow the clock.
Clock::time_point AddSeconds(Clock::time_point now, std::int64_t seconds) {
  // kLimit is 100 * 366 days, 3,162,240,000 seconds, so a huge max-age lands about a century ahead
  // and a very negative one lands in the past, which counts as expired.
  constexpr std::int64_t kLimit = std::int64_t{100} * 366 * 24 * 3600;
  seconds = std::clamp(seconds, -kLimit, kLimit);
  return now + std::chrono::seconds(seconds);
}

bool IsExpired(const Cookie& cookie, Clock::time_point now) {
  // A cookie without Expires never expires here; one expiring exactly at now already counts as
  // expired.
  return cookie.Expires && *cookie.Expires <= now;
}

// Name and domain, both ignoring case, identify a stored cookie. The name's
// length goes first so that no two pairs make the same key.
std::string KeyOf(const Cookie& cookie) {
  // Name "id" with domain "Example.com" gives the key "2:idexample.com".
  std::string key = std::to_string(cookie.Name.size()) + ':' + cookie.Name + cookie.Domain;
  for (char& c : key) c = text::LowerAscii(c);
  return key;
}

}  // namespace

std::optional<Cookie> ParseSetCookie(std::string_view text, Clock::time_point now) {
  Cookie cookie;
  std::optional<Clock::time_point> expires;
  std::optional<std::int64_t> maxAge;
  bool first = true;
  // Running while start <= size gives a text ending in ";" a final empty piece, which the last
  // branch ignores; an empty text yields one empty first piece and so no cookie.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view piece = text::TrimControlsAndSpaces(text.substr(start, end - start));
    start = end + 1;
    const std::size_t eq = piece.find('=');
    // Without "=" the whole piece is the name and the value is empty.
    const std::string_view name = piece.substr(0, eq);
    const std::string_view value =
        eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    if (first) {
      first = false;
      if (piece.empty()) return std::nullopt;
      cookie.Name = name;
      cookie.Value = value;
    } else if (text::EqualsIgnoringAsciiCase(name, "path")) {
      cookie.Path = std::string(Unquoted(value));
    } else if (text::EqualsIgnoringAsciiCase(name, "domain")) {
      cookie.Domain = Unquoted(value);
    } else if (text::EqualsIgnoringAsciiCase(name, "expires")) {
      // A later expires or max-age overwrites an earlier one; an expires that does not parse
      // leaves nothing, so max-age can then decide.
      expires = ParseCookieDate(Unquoted(value));
    } else if (text::EqualsIgnoringAsciiCase(name, "max-age")) {
      maxAge = ParseWholeNumber(Unquoted(value));
    } else if (text::EqualsIgnoringAsciiCase(name, "secure")) {
      cookie.Secure = true;
    } else if (!piece.empty()) {
      cookie.OtherAttributes.emplace_back(name, value);
    }
  }
  // Expires wins over max-age whatever their order; with neither, the cookie has no expiry.
  if (expires)
    cookie.Expires = expires;
  else if (maxAge)
    cookie.Expires = AddSeconds(now, *maxAge);
  return cookie;
}

std::vector<std::string_view> SplitCookie2List(std::string_view text) {
  std::vector<std::string_view> cookies;
  bool quoted = false;
  std::size_t start = 0;
  // Commas inside double quotes do not split, so a quoted date stays with its cookie; each quote
  // toggles, so an unbalanced one keeps every later comma, and pieces empty after trimming are
  // dropped.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '"') quoted = !quoted;
    if (i == text.size() || (text[i] == ',' && !quoted)) {
      const std::string_view one = text::TrimControlsAndSpaces(text.substr(start, i - start));
      if (!one.empty()) cookies.push_back(one);
      start = i + 1;
    }
  }
  return cookies;
}

bool DomainFitsHost(std::string_view domain, std::string_view host) {
  if (domain == host) return true;
  if (IsIPv4Address(host)) return false;
  const std::size_t dot = host.find('.');
  return dot != std::string_view::npos && domain == host.substr(dot);
}

void CookieStore::TakeFromHeaders(const std::vector<std::string>& headerLines,
                                       const std::string& requestHost, Clock::time_point now) {
  // A reply may set any number of cookies, so the stored ones are found by
  // key rather than by a search of the whole store for each new cookie, and
  // deleted ones leave the store in one sweep at the end.
  std::unordered_map<std::string, std::size_t> index;
  index.reserve(cookies_.size());
  for (std::size_t i = 0; i < cookies_.size(); ++i) index.emplace(KeyOf(cookies_[i]), i);
  std::vector<bool> deleted(cookies_.size(), false);

  const auto store = [&](Cookie cookie) {
    // A cookie without a domain takes the request host and so fits by the exact match.
    if (cookie.Domain.empty()) cookie.Domain = requestHost;
    if (!DomainFitsHost(cookie.Domain, requestHost)) return;
    std::string key = KeyOf(cookie);
    const auto same = index.find(key);
    // A cookie that arrives expired is how a server deletes one.
    if (IsExpired(cookie, now)) {
      if (same != index.end()) {
        deleted[same->second] = true;
        // Dropping the key lets the same reply set the cookie again, appended as the youngest
        // entry while the old slot stays marked.
        index.erase(same);
      }
    } else if (same != index.end()) {
      cookies_[same->second] = std::move(cookie);
    } else {
      index.emplace(std::move(key), cookies_.size());
      cookies_.push_back(std::move(cookie));
      deleted.push_back(false);
    }
  };
  // Set-cookie lines are taken before Set-cookie2 lines, so for one key the latter has the last
  // word.
  for (const std::string& value : HeaderValues(headerLines, "Set-cookie"))
    if (auto cookie = ParseSetCookie(value, now)) store(std::move(*cookie));
  for (const std::string& value : HeaderValues(headerLines, "Set-cookie2"))
    for (std::string_view one : SplitCookie2List(value))
      if (auto cookie = ParseSetCookie(one, now)) store(std::move(*cookie));

  // One pass drops the deleted cookies and, past the bound, the oldest.
  std::size_t left = std::count(deleted.begin(), deleted.end(), false);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < cookies_.size(); ++i) {
    if (deleted[i]) continue;
    // With 1002 survivors and a bound of 1000, left starts at 1002: the first two survivors see
    // 1002 and 1001, above the bound, and are dropped, so the oldest go.
    if (left-- > kMaxCookies) continue;
    if (kept != i) cookies_[kept] = std::move(cookies_[i]);
    ++kept;
  }
  cookies_.resize(kept);
}

void CookieStore::Sweep(Clock::time_point now) {
  std::erase_if(cookies_, [now](const Cookie& c) { return IsExpired(c, now); });
}

std::string CookieStore::CookieHeaderFor(const std::string& host, const std::string& dirPath,
                                              Clock::time_point now) {
  Sweep(now);
  std::vector<const Cookie*> out;
  for (const Cookie& c : cookies_) {
    if (!text::ContainsIgnoringAsciiCase(host, c.Domain)) continue;
    // The path is a plain prefix test: "/sdk" matches both "/sdk/" and "/sdkx/".
    if (c.Path && !std::string_view(dirPath).starts_with(*c.Path)) continue;
    // Cookies with an empty value and Secure cookies are never sent.
    if (c.Value.empty() || c.Secure) continue;
    out.push_back(&c);
  }
  auto pathLength = [](const Cookie* c) { return c->Path ? c->Path->size() : 0; };
  // Longer paths come first; equal lengths keep store order, and a cookie without a path counts as
  // length 0.
  std::stable_sort(out.begin(), out.end(), [&](const Cookie* a, const Cookie* b) {
    return pathLength(a) > pathLength(b);
  });
  std::string header;
  for (const Cookie* c : out) {
    if (!header.empty()) header += "; ";
    header += c->Name;
    header += '=';
    header += c->Value;
  }
  return header;
}

}  // namespace tarvexo
