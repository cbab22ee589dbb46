// The simulator's log: one line per request on stdout. Texts from the request
// are quoted and escaped so that a message with line breaks or quotes still
// makes exactly one line. The password and its fingerprint never appear.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "tools/gateway_sim/judge.h"

namespace tarvexo {

// The text in double quotes; backslash, double quote and every control byte
// (below 0x20, and 0x7F) escaped as \\, \", \r, \n, \t or \xNN. Bytes from
// 0x80 up pass unchanged, so UTF-8 stays readable.
std::string QuoteForLog(std::string_view text);

// "YYYY-MM-DD HH:MM:SS" of the given local time.
std::string FormatLogTime(const std::tm& localTime);

// For a post to /sdk/send, e.g.
//   2024-03-15 09:30:00 account="demo@example.com" numbers="13800138000"
//   content="你好" result="0 发送成功" reply=200
// `reply` says what the client got: "200", "500", "none (closed early)".
std::string FormatSendLogLine(const std::tm& localTime, const SendVerdict& verdict,
                              std::string_view reply);

// For any other request, e.g.
//   2024-03-15 09:30:00 method="GET" target="/" reply=404
std::string FormatOtherLogLine(const std::tm& localTime, std::string_view method,
                               std::string_view target, std::string_view reply);

}  // namespace tarvexo
