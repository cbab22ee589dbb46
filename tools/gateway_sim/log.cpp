#include "tools/gateway_sim/log.h"

#include <cstdio>

namespace tarvexo {

std::string QuoteForLog(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[5];
          std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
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
  line += " account=" + QuoteForLog(verdict.Account);
  line += " numbers=" + QuoteForLog(verdict.Numbers);
  line += " content=" + QuoteForLog(verdict.Content);
  line += " result=" + QuoteForLog(ReplyBody(verdict.Result));
  if (!verdict.Problem.empty()) line += " problem=" + QuoteForLog(verdict.Problem);
  line += " reply=";
  line += reply;
  return line;
}

std::string FormatOtherLogLine(const std::tm& localTime, std::string_view method,
                               std::string_view target, std::string_view reply) {
  std::string line = FormatLogTime(localTime);
  line += " method=" + QuoteForLog(method);
  line += " target=" + QuoteForLog(target);
  line += " reply=";
  line += reply;
  return line;
}

}  // namespace tarvexo
