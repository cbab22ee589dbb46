// The client's cookie store: cookies that replies set, held in memory for the
// run and offered on later requests.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvexo {

struct Cookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::optional<std::string> Path;  // absent: offered on every path
  bool Secure = false;
  std::optional<std::chrono::system_clock::time_point> Expires;
  // Attributes that play no part in offering the cookie, as received.
  std::vector<std::pair<std::string, std::string>> OtherAttributes;
};

// One cookie of a Set-cookie (Netscape, RFC 2109) or Set-cookie2 (RFC 2965)
// text; domain and expiry as received (expiry from "expires", else from
// "max-age" counted from now). Nothing when the text names no cookie.
std::optional<Cookie> ParseSetCookie(std::string_view text,
                                        std::chrono::system_clock::time_point now);

// A Set-cookie2 value may hold several cookies separated by commas.
std::vector<std::string_view> SplitCookie2List(std::string_view text);

// Whether a cookie's domain may be set by a reply from host.
bool DomainFitsHost(std::string_view domain, std::string_view host);

class CookieStore {
 public:
  using Clock = std::chrono::system_clock;

  // The most cookies the store keeps, as browsers bound theirs: past it the
  // oldest go first, so a reply that sets cookies without end costs no more.
  static constexpr std::size_t kMaxCookies = 1000;

  // Takes the cookies of every "Set-cookie" and "Set-cookie2" line of one
  // reply's header block. requestHost is the host of the request (no port).
  // A cookie that replaces a stored one takes its place, and so its age.
  void TakeFromHeaders(const std::vector<std::string>& headerLines, const std::string& requestHost,
                       Clock::time_point now);

  // Sweeps expired cookies, then returns the value of the Cookie header for a
  // request to host whose directory path is dirPath ("/sdk/"); empty when no
  // stored cookie goes out.
  std::string CookieHeaderFor(const std::string& host, const std::string& dirPath,
                              Clock::time_point now);

  const std::vector<Cookie>& Cookies() const { return cookies_; }  // oldest first

 private:
  void Sweep(Clock::time_point now);

  std::vector<Cookie> cookies_;
};

}  // namespace tarvexo
