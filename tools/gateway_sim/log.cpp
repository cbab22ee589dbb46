/*
 * Turns one request into one log line: each text from the request goes through QuoteForLog, which
 * escapes control bytes and cuts at a byte budget per field, and a request target first passes
 * HidePasswordInTarget so that an accPwd value is replaced by "***" before quoting.
 * FormatSendLogLine and FormatOtherLogLine both begin with FormatLogTime and end with the caller's
 * reply text, which is appended unquoted. The budgets count escaped bytes, so each control byte
 * with no short form uses four bytes of its field's budget.
 */
#include "tools/gateway_sim/log.h"

#include <cstdio>
#include <optional>

#include "text/ascii.h"
#include "tools/gateway_sim/form.h"

namespace tarvexo::gateway_sim {

namespace {

// What each quoted text may take of a line; together with the fixed parts
// they stay under kMaxLogLineBytes.
inline constexpr std::size_t kShortFieldBytes = 256;   // account, numbers, method, problem
inline constexpr std::size_t kLongFieldBytes = 2048;   // content, target

inline constexpr char kPasswordField[] = "accPwd";

// How the byte looks between the quotes.
std::string Escaped(char c) {
  const auto byte = static_cast<unsigned char>(c);
  switch (c) {
    case '\\': return "\\\\";
    case '"': return "\\\"";
    case '\r': return "\\r";
    case '\n': return "\\n";
    case '\t': return "\\t";
    default: break;
  }
  // Bytes 0x00 to 0x1F and 0x7F without a short form become four characters, e.g. 0x01 as \x01,
  // and five bytes hold those four and the terminating NUL.
  if (byte < 0x20 || byte == 0x7F) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    return escaped;
  }
  return std::string(1, c);
}

// UTF-8 continuation bytes have the bit pattern 10xxxxxx, which the mask 0xC0 isolates.
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool IsPasswordName(std::string_view rawName) {
  // Compares the unescaped name when UnescapeFormText succeeds and the raw name otherwise, in any
  // letter case, so an encoded spelling of accPwd is still caught.
  const std::optional<std::string> decoded = UnescapeFormText(rawName);
  const std::string_view name = decoded ? std::string_view(*decoded) : rawName;
  return text::EqualsIgnoringAsciiCase(name, kPasswordField);
}

}  // namespace

std::string QuoteForLog(std::string_view text) { return QuoteForLog(text, std::string::npos); }

std::string QuoteForLog(std::string_view text, std::size_t maxBytes) {
  std::string out = "\"";
  std::size_t quoted = 0;
  std::size_t kept = 0;
  // This first pass only measures: kept stops at the first byte whose escape would push the quoted
  // length past maxBytes, so an escape is never split.
  for (; kept < text.size(); ++kept) {
    const std::string escaped = Escaped(text[kept]);
    if (quoted + escaped.size() > maxBytes) break;
    quoted += escaped.size();
  }
  // Example with maxBytes 2 and text "a" followed by the two-byte é: a and the lead byte of é fit,
  // the continuation byte does not, kept is 2 and points at a continuation byte, so it backs off
  // to 1 and the output is "a"[cut, 3 bytes].
  if (kept < text.size()) {
    // Back off to the start of a character (at most three continuation bytes).
    for (int step = 0; step < 3 && kept > 0 && IsUtf8Continuation(text[kept]); ++step) --kept;
  }
  for (std::size_t i = 0; i < kept; ++i) out += Escaped(text[i]);
  out += '"';
  if (kept < text.size()) out += "[cut, " + std::to_string(text.size()) + " bytes]";
  return out;
}

std::string HidePasswordInTarget(std::string_view target) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, question + 1));
  // A name may begin after any separator a reader of queries might take:
  // "&", ";" or a further "?". A hidden value runs to the next "&".
  constexpr std::string_view kSeparators = "&;?";
  // Trace of /sdk/send?a=1;accPwd=xyz&b=2: "a=1;" is copied up to its separator, the value of
  // accPwd becomes *** and skipping resumes after the &, and b=2 is copied to the end, giving
  // /sdk/send?a=1;accPwd=***&b=2.
  std::size_t at = question + 1;
  while (at < target.size()) {
    // The name ends at '='; stopping also at a separator keeps a name without a value, as in "x&",
    // from reaching into the next field.
    const std::size_t nameEnd = target.find_first_of("=&;?", at);
    if (nameEnd != std::string_view::npos && target[nameEnd] == '=' &&
        IsPasswordName(target.substr(at, nameEnd - at))) {
      out.append(target.substr(at, nameEnd + 1 - at)).append("***");
      at = target.find('&', nameEnd);
      if (at == std::string_view::npos) break;
      out += '&';
      ++at;
      continue;
    }
    const std::size_t next = target.find_first_of(kSeparators, at);
    if (next == std::string_view::npos) {
      out.append(target.substr(at));
      break;
    }
    out.append(target.substr(at, next + 1 - at));
    at = next + 1;
  }
  return out;
}

std::string FormatLogTime(const std::tm& localTime) {
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &localTime);
  return text;
}

std::string FormatSendLogLine(const std::tm& localTime, const SendVerdict& verdict,
                              std::string_view reply) {
  std::string line = FormatLogTime(localTime);
  line += " account=" + QuoteForLog(verdict.Account, kShortFieldBytes);
  line += " numbers=" + QuoteForLog(verdict.Numbers, kShortFieldBytes);
  line += " content=" + QuoteForLog(verdict.Content, kLongFieldBytes);
  line += " result=" + QuoteForLog(ReplyBody(verdict.Result));
  if (!verdict.Problem.empty()) {
    line += " problem=" + QuoteForLog(verdict.Problem, kShortFieldBytes);
  }
  line += " reply=";
  line += reply;
  return line;
}

std::string FormatOtherLogLine(const std::tm& localTime, std::string_view method,
                               std::string_view target, std::string_view reply,
                               std::string_view problem) {
  std::string line = FormatLogTime(localTime);
  line += " method=" + QuoteForLog(method, kShortFieldBytes);
  line += " target=" + QuoteForLog(HidePasswordInTarget(target), kLongFieldBytes);
  if (!problem.empty()) line += " problem=" + QuoteForLog(problem, kShortFieldBytes);
  line += " reply=";
  line += reply;
  return line;
}

}  // namespace tarvexo::gateway_sim
