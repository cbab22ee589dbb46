// Reading and judging the gateway's reply on the connection a post wrote to.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "connection.h"
#include "cookies.h"
#include "reply_memory.h"

namespace tarvexo {

struct ReplyContext {
  int ReadTimeout = 0;             // ms, 0: no limit
  CookieStore* Cookies = nullptr;  // null when cookies are off
  std::string RequestHost;         // for cookies without a domain
  // Read once each header block has been read, so that a cookie's max-age
  // counts from its receipt. Empty: the system clock.
  std::function<std::chrono::system_clock::time_point()> Now;
  std::uint64_t MaxReplySize = 0;  // bytes of the reply, head and body; 0: no limit
};

// Each wait for data while the body of a reply that is about to fail is read.
inline constexpr int kFailureBodyWaitMs = 2000;

// Reads the reply, takes its cookies, judges it, and returns the body of a
// success or throws. On every way out decides whether the connection stays
// open, and closes it when not; a reply past MaxReplySize always closes it.
std::string ReadReply(Connection& connection, const ReplyContext& context, ReplyMemory& memory);

// Whether the last complete header block asked to keep the connection open
// ("keep-alive" in Connection or Proxy-Connection, ignoring case).
bool KeepsAlive(const ReplyMemory& memory);

}  // namespace tarvexo
