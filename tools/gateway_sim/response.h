// The simulator's replies as bytes on the wire: a status line, a few headers
// and a short body, composed in memory and written at once.
#pragma once

#include <string>
#include <string_view>

namespace tarvexo::gateway_sim {

// The reason phrase of a status code; codes without a registered phrase get
// the name of their class ("Server Error"...).
std::string_view ReasonPhrase(int status);

// A whole reply. The body is UTF-8 text; an empty body goes without a
// Content-Type. "Connection: close" is sent whenever the connection will
// not be kept.
std::string ComposeResponse(int status, std::string_view body, bool keepAlive);

// The interim reply to "Expect: 100-continue".
inline constexpr std::string_view kContinueResponse = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace tarvexo::gateway_sim
