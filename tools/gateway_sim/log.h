// The simulator's log: one line per request on stdout. Texts from the request
// are quoted and escaped so that a message with line breaks or quotes still
// makes exactly one line, and cut so that no line passes 4 KiB. The password
// and its fingerprint never appear.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "tools/gateway_sim/judge.h"

namespace tarvexo::gateway_sim {

// No line is longer; a long message or target is cut to fit, and marked.
inline constexpr std::size_t kMaxLogLineBytes = 4 * 1024;

// The text in double quotes; backslash, double quote and every control byte
// (below 0x20, and 0x7F) escaped as \\, \", \r, \n, \t or \xNN. Bytes from
// 0x80 up pass unchanged, so UTF-8 stays readable.
std::string QuoteForLog(std::string_view text);

// The same, at most `maxBytes` long between the quotes; a longer text is cut
// (never inside an escape or a UTF-8 character) and the quotes are followed
// by "[cut, N bytes]", N being the length of the whole text.
std::string QuoteForLog(std::string_view text, std::size_t maxBytes);

// The request target with the value of every accPwd field of its query
// replaced by "***": the name in any letter case and any position, also
// when it is percent-encoded or follows ";" or a second "?", since the value
// is a password's fingerprint.
std::string HidePasswordInTarget(std::string_view target);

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
// The target is logged with its password hidden; a problem (why the request
// was refused or not complete) goes before the reply, as in a send's line.
std::string FormatOtherLogLine(const std::tm& localTime, std::string_view method,
                               std::string_view target, std::string_view reply,
                               std::string_view problem = {});

}  // namespace tarvexo::gateway_sim
