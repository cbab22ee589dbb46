// The HTTP client as the window uses it. A post may wait up to the read
// time-out for the gateway; meanwhile the window must still repaint, show its
// busy state and answer the window manager, yet take no input. So each post
// runs on a thread of its own while the window's thread waits in its event
// loop for everything but user input, which the platform keeps queued until
// the post has ended.
//
// The wrapped client is touched by one thread at a time: by the post's thread
// from its start to its join, by the window's thread otherwise. The other
// operations pass straight through on the caller's thread.
#pragma once

#include <string>
#include <vector>

#include "gateway/http_client.h"

namespace tarvexo {

class WindowHttpClient final : public HttpFormClient {
 public:
  explicit WindowHttpClient(HttpFormClient& client) : client_(client) {}
  WindowHttpClient(const WindowHttpClient&) = delete;
  WindowHttpClient& operator=(const WindowHttpClient&) = delete;

  // Returns or throws what the wrapped client's PostForm does, on the calling
  // thread. Needs the application object; throws std::logic_error when called
  // again while a post is waiting (an event handler run by the wait).
  std::string PostForm(const std::string& url, std::vector<std::string>& lines) override;
  void CloseConnection() override { client_.CloseConnection(); }
  void ResetRequestHeaders() override { client_.ResetRequestHeaders(); }
  bool RequestWriteBegun() const override { return client_.RequestWriteBegun(); }

 private:
  HttpFormClient& client_;
  bool posting_ = false;
};

}  // namespace tarvexo
