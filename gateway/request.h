// The request header record: the source of every post's header lines, kept
// from one post to the next.
#pragma once

#include <cstdint>
#include <string>

namespace tarvexo {

struct TIdHTTPRequest {
  std::string ContentType = "text/html";
  std::int32_t ContentLength = -1;
  std::string Connection;
  std::string Host;
  std::string Accept = "text/html, */*";
  std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
  std::string AcceptCharSet;
  bool BasicAuthentication = false;
  std::uint32_t ContentRangeStart = 0;
  std::uint32_t ContentRangeEnd = 0;
};

}  // namespace tarvexo
