// Checks of setting values that would make every send fail, shared by the
// window's start-up and sms-send so that both refuse the same values with the
// same words. Each check returns why a value is unusable, or "" when it is fine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvexo {

// A decimal number of digits only that fits an int; nothing else.
std::optional<int> ParseNonNegative(std::string_view text);

// A number of bytes: digits only, at most 18 of them, far beyond any limit
// worth setting; nothing else.
std::optional<std::uint64_t> ParseByteCount(std::string_view text);

// The gateway's address: empty, without a scheme, "https" (there is no TLS
// layer), another scheme but "http" without a port, a port that no socket
// takes, or no host. The client itself still accepts such addresses.
std::string GatewayUrlProblem(std::string_view url);

// A code page without a converter, or one that does not keep ASCII as ASCII.
std::string CodePageProblem(int number);

// An expression for AcceptedReply or RefusedReply: empty (it would match
// every reply), or not a regular expression in ICU's syntax.
std::string ReplyPatternProblem(std::string_view utf8);

// A value as messages quote it: in double quotes, cut to its first
// kQuotedCharacters characters (UTF-8), with its size when cut.
inline constexpr std::size_t kQuotedCharacters = 80;
std::string QuotedValue(std::string_view utf8);

}  // namespace tarvexo
