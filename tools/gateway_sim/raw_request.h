// Splitting one HTTP request out of the bytes received so far. Used where the
// simulator reads a request itself, to hang up without a reply: it must read
// the whole request first, or the close would reset the connection instead of
// ending it in an orderly way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvexo {

// Limits on what the simulator reads by hand; the client's forms are far
// smaller, so anything beyond is not from it.
inline constexpr std::size_t kMaxRequestHeadBytes = 64 * 1024;
inline constexpr std::size_t kMaxRequestBodyBytes = 1024 * 1024;

enum class RawRequestState { NeedMore, Complete, Malformed };

struct RawRequest {
  std::string Method;
  std::string Target;
  std::string Body;  // Content-Length bytes after the head; none without it
};

// Complete when the head (up to the empty line) and the body announced by
// Content-Length have arrived; Malformed for a request line without method or
// target, a Content-Length that is not a decimal number, or a size over the
// limits.
RawRequestState SplitRawRequest(std::string_view received, RawRequest& request);

}  // namespace tarvexo
