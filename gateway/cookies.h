// The client's cookie store: cookies that replies set, held in memory for the
// run and offered on later requests.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tarvexo {

struct TIdCookie {
  std::string Name;
  std::string Value;
  std::string Domain;
  std::optional<std::string> Path;  // absent: offered on every path
  bool Secure = false;
  std::optional<std::chrono::system_clock::time_point> Expires;
};

class TIdCookieManager {
 public:
  using Clock = std::chrono::system_clock;

  // Takes the cookies of every "Set-cookie" and "Set-cookie2" line of one
  // reply's header block. requestHost is the host of the request (no port).
  void TakeFromHeaders(const std::vector<std::string>& headerLines,
                       const std::string& requestHost, Clock::time_point now);

  // Sweeps expired cookies, then returns the value of the Cookie header for a
  // request to host whose directory path is dirPath ("/sdk/"); empty when no
  // stored cookie goes out.
  std::string CookieHeaderFor(const std::string& host, const std::string& dirPath,
                              Clock::time_point now);

  const std::vector<TIdCookie>& Cookies() const { return cookies_; }

 private:
  std::vector<TIdCookie> cookies_;
};

}  // namespace tarvexo
