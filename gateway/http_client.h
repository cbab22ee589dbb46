// The HTTP client that carries the form to the gateway: one HTTP/1.0 POST on a
// new connection per send, its request header record kept between posts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection.h"
#include "cookies.h"
#include "reply_memory.h"
#include "request.h"

namespace tarvexo {

// The three operations that the send command uses; tests may fake them.
class HttpFormClient {
 public:
  virtual ~HttpFormClient() = default;
  // Posts the lines as a form and returns the body of a 2xx reply, or throws
  // one of the failures in errors.h. The lines may be rewritten by escaping.
  virtual std::string PostForm(const std::string& url, std::vector<std::string>& lines) = 0;
  virtual void CloseConnection() = 0;
  virtual void ResetRequestHeaders() = 0;
  // Whether the last PostForm began to write its request: once it has, a
  // failure may come after the gateway took the form. A client that cannot
  // tell says yes.
  virtual bool RequestWriteBegun() const { return true; }
};

class TIdHTTP : public HttpFormClient {
 public:
  explicit TIdHTTP(ConnectionFactory factory = PosixConnectionFactory());
  ~TIdHTTP() override;

  std::string PostForm(const std::string& url, std::vector<std::string>& lines) override;
  void CloseConnection() override;
  void ResetRequestHeaders() override;
  bool RequestWriteBegun() const override { return requestWriteBegun_; }

  bool Connected() const;

  // Settings. ReadTimeout bounds, in milliseconds, each wait: for the
  // connection, for room to write the request, and for the next bytes of the
  // reply; 0 means no limit. A gateway that keeps sending is waited for as
  // long as it sends.
  int ReadTimeout = 60000;
  bool AllowCookies = true;
  // The most bytes one reply may bring, header block and body together; 0
  // means no limit. Past it the post fails with "Reply too large". No
  // gateway's answer to a form comes near the default; one that streams
  // without end no longer takes all memory.
  static constexpr std::uint64_t kDefaultMaxReplySize = 64 << 20;
  std::uint64_t MaxReplySize = kDefaultMaxReplySize;

  TIdHTTPRequest Request;
  CookieStore Cookies;
  ReplyMemory Memory;  // what replies leave behind for later posts
  // Dates cookies: read when a request is composed and when a reply's header
  // block has been read.
  std::function<std::chrono::system_clock::time_point()> Now = [] {
    return std::chrono::system_clock::now();
  };

 private:
  ConnectionFactory factory_;
  std::unique_ptr<Connection> connection_;
  bool requestWriteBegun_ = false;
};

}  // namespace tarvexo
