/*
 * Checks setting values before any send. Two number parsers take plain digits only, and each
 * problem function returns empty when its value passes. GatewayUrlProblem runs its own scheme test
 * before SplitGatewayUrl, then tests the parts that come back. QuotedValue shortens a value for
 * quoting in these messages.
 */
#include "core/setting_checks.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <climits>
#include <memory>
#include <stdexcept>

#include "core/code_page.h"
#include "gateway/errors.h"
#include "gateway/gateway_url.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace tarvexo {

namespace {

// "http://...": a scheme of letters, digits, "+", "-" or "." after a letter.
bool StartsWithScheme(std::string_view url) {
  const auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0 || !text::IsAsciiLetter(url[0])) return false;
  for (std::size_t i = 1; i < sep; ++i) {
    const char c = url[i];
    if (!text::IsAsciiLetter(c) && !text::IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> ParseByteCount(std::string_view text) {
  // At most 18 digits keep the value below 10^18, so the uint64_t cannot overflow; leading zeros
  // count toward the 18.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<int> ParseNonNegative(std::string_view text) {
  // Ten digits fit a long long without overflow; the INT_MAX test then turns down values such as
  // 9999999999, and "-1" fails on its sign.
  if (text.empty() || text.size() > 10) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

std::string GatewayUrlProblem(std::string_view url) {
  if (url.empty()) return "is empty";
  if (!StartsWithScheme(url)) return "does not start with a scheme and \"://\"";
  GatewayUrlParts parts;
  try {
    parts = SplitGatewayUrl(url);
  } catch (const EIdSocketError&) {
    return "has a port that is not a number from 1 to 65535";
  }
  if (text::EqualsIgnoringAsciiCase(parts.Scheme, "https"))
    return "uses \"https\", but this client speaks plain http only";
  if (!text::EqualsIgnoringAsciiCase(parts.Scheme, "http") && parts.PortText.empty())
    return "has the scheme \"" + parts.Scheme + "\" and no port; only http may leave the port out";
  if (!parts.PortText.empty() && parts.Port == 0)
    return "has a port that is not a number from 1 to 65535";
  if (parts.Host.empty()) return "names no host";
  return {};
}

std::string CodePageProblem(int number) {
  try {
    // A number without a converter throws std::invalid_argument from the constructor.
    if (!CodePage(number).KeepsAscii())
      return "names a code page that does not keep ASCII characters as single bytes of their "
             "own (such as UTF-16 or EBCDIC)";
  } catch (const std::invalid_argument&) {
    return "names a code page that has no converter";
  }
  return {};
}

std::string ReplyPatternProblem(std::string_view utf8) {
  if (utf8.empty()) return "is empty, and would match every reply";
  if (!text::IsValidUtf8(utf8)) return "is not valid UTF-8";
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  const std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size()))),
      0, where, status));
  if (U_SUCCESS(status)) return {};
  std::string why = std::string("is not a regular expression (") + u_errorName(status);
  // A negative offset is left out; otherwise the offset is shown counting from 1.
  if (where.offset >= 0) why += " at character " + std::to_string(where.offset + 1);
  return why + ")";
}

std::string QuotedValue(std::string_view utf8) {
  std::size_t characters = 0;
  std::size_t cut = 0;
  for (; cut < utf8.size(); ++cut) {
    const bool continuation = (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80;
    // characters counts lead bytes before this one, so the loop stops at the 81st character's
    // first byte: 81 characters are cut after 80, and 80 are quoted whole.
    if (!continuation && characters++ == kQuotedCharacters) break;
  }
  if (cut == utf8.size()) return "\"" + std::string(utf8) + "\"";
  return "\"" + std::string(utf8.substr(0, cut)) + "…\" (" + std::to_string(utf8.size()) +
         " bytes)";
}

}  // namespace tarvexo
