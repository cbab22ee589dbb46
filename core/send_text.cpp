/*
 * Turns the boxes' texts and the gateway's reply into what the send command posts, shows and
 * records. The refusal check and the six-line parameter list work on trimmed code-page bytes. The
 * reply body is decoded to UTF-16 behind kResultPrefix. That wide line then either goes to the
 * code page for the memo, or is cut at its first NUL and re-encoded to UTF-8 for the journal.
 * AppendMemoLine and ErrorBoxText shape what the window shows, and no function keeps state between
 * calls.
 */
#include "core/send_text.h"

#include <unicode/ustring.h>

#include <cstdio>

#include "digest/md5.h"
#include "text/ascii.h"

namespace tarvexo {

namespace {

constexpr char kCrLf[] = "\r\n";

// Only continuation bytes are tested; a lead byte is sorted into two or three bytes by its 0x20
// bit alone.
bool IsContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

}  // namespace

// A form with both boxes blank reports EmptyNumber, since the number is tested first.
Refusal CheckRefusal(std::string_view telText, std::string_view smsConText) {
  if (text::TrimControlsAndSpaces(telText).empty()) return Refusal::EmptyNumber;
  if (text::TrimControlsAndSpaces(smsConText).empty()) return Refusal::EmptyMessage;
  return Refusal::None;
}

std::string PasswordFingerprint(std::string_view password) {
  return text::UpperAsciiText(Md5HexOfText(password));
}

std::string BusinessId(const std::tm& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

std::vector<std::string> BuildSendParamList(std::string_view userNameText,
                                            std::string_view passwordText,
                                            std::string_view smsConText,
                                            std::string_view telText, const std::tm& localTime) {
  std::vector<std::string> lines;
  lines.reserve(6);
  const auto trimmed = [](std::string_view box) {
    return std::string(text::TrimControlsAndSpaces(box));
  };
  // The password is fingerprinted untrimmed while the other boxes are trimmed; the last line has
  // no "=" and goes as it stands.
  lines.push_back("accName=" + trimmed(userNameText));
  lines.push_back("accPwd=" + PasswordFingerprint(passwordText));
  lines.push_back("content=" + trimmed(smsConText));
  lines.push_back("aimcodes=" + trimmed(telText));
  lines.push_back("bizId=" + BusinessId(localTime));
  lines.push_back("dataTypestring");
  return lines;
}

namespace {

// Appends the decoded body to out; a broken sequence takes back all it
// appended.
void AppendDecodedReply(std::string_view body, std::u16string& out) {
  // start marks where this call's text begins, so broken() drops only what was appended here and
  // keeps a prefix already in out.
  const std::size_t start = out.size();
  const auto broken = [&out, start] { out.resize(start); };
  out.reserve(start + body.size());
  const std::size_t n = body.size();
  std::size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(body[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // A byte of 0x80 or more needs a follower; one at the very end empties the appended text.
    if (i + 1 >= n) return broken();
    const auto second = static_cast<unsigned char>(body[i + 1]);
    if (!IsContinuation(second)) return broken();
    // Any lead from 0x80 to 0xDF takes two bytes, overlong forms included; C3 A9 gives (0x03 << 6)
    // | 0x29 = 0xE9.
    if ((lead & 0x20) == 0) {
      out.push_back(static_cast<char16_t>(((lead & 0x3F) << 6) | (second & 0x3F)));
      i += 2;
      continue;
    }
    // Every other lead takes three bytes, four-byte leads too; E2 82 AC gives 0x220AC, and cutting
    // to 16 bits leaves 0x20AC.
    if (i + 2 >= n) return broken();
    const auto third = static_cast<unsigned char>(body[i + 2]);
    if (!IsContinuation(third)) return broken();
    const unsigned value = ((lead & 0x3Fu) << 12) | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
    out.push_back(static_cast<char16_t>(value & 0xFFFF));
    i += 3;
  }
}

}  // namespace

std::u16string DecodeReplyUtf8(std::string_view body) {
  std::u16string out;
  AppendDecodedReply(body, out);
  return out;
}

std::string WideToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  // Measured first, so a long reply takes its own size and not three times it.
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD,
                     nullptr, &status);
  // Measuring with no buffer reports U_BUFFER_OVERFLOW_ERROR, which is expected; any other failure
  // yields an empty text.
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(utf8.data(), length, &length, text.data(), static_cast<int32_t>(text.size()),
                     0xFFFD, nullptr, &status);
  // The second pass fills exactly length bytes; ICU's not-terminated warning is no failure, and
  // std::string keeps its own terminator.
  if (U_FAILURE(status)) return {};
  return utf8;
}

// Goes through the wide result line, so the text matches what PostAndRecord gives the journal.
std::string ReplyTextUtf8(std::string_view body) {
  const std::u16string line = WideResultLine(body);
  return WideToUtf8(ReplyOfResultLine(line));
}

std::u16string WideResultLine(std::string_view body) {
  // Decoded straight after the prefix: a long reply is held once, not twice.
  std::u16string line(kResultPrefix);
  AppendDecodedReply(body, line);
  return line;
}

std::u16string_view ReplyOfResultLine(std::u16string_view wideResultLine) {
  // The input must hold at least the prefix, as WideResultLine's output does; a broken body leaves
  // an empty reply.
  std::u16string_view reply = wideResultLine.substr(kResultPrefix.size());
  if (const auto nul = reply.find(u'\0'); nul != std::u16string_view::npos) reply = reply.substr(0, nul);
  return reply;
}

std::string ResultLine(std::string_view body, const CodePage& codePage) {
  return codePage.FromUnicode(WideResultLine(body));
}

std::string AppendMemoLine(std::string_view memoText, std::string_view line) {
  // An empty memo, or one ending in CR LF, has an empty last line to fill, so the line goes there
  // with its own CR LF; otherwise a CR LF opens a new line. "a" and "b" give "a\r\nb"; "" and "b"
  // give "b\r\n".
  const bool endsInEmptyLine = memoText.empty() || memoText.ends_with(kCrLf);
  std::string out;
  out.reserve(memoText.size() + line.size() + sizeof kCrLf - 1);
  out.append(memoText);
  // The NUL search starts here, so a NUL already in the memo's text is left alone.
  const std::size_t inserted = out.size();
  if (endsInEmptyLine) {
    out.append(line).append(kCrLf);
  } else {
    out.append(kCrLf).append(line);
  }
  // The memo takes the insertion as a NUL-terminated text.
  if (const auto nul = out.find('\0', inserted); nul != std::string::npos) out.resize(nul);
  return out;
}

std::string ErrorBoxText(std::string_view message, const CodePage& codePage) {
  std::string out(message);
  if (message.empty()) return out;
  // A trail byte may look like a lone character, so the characters are found
  // by walking from the start.
  std::size_t last = 0;
  // last ends at the start of the final character; a lead byte that ends the text counts as one
  // byte.
  for (std::size_t i = 0; i < message.size();) {
    last = i;
    const bool doubleByte =
        codePage.IsLeadByte(static_cast<unsigned char>(message[i])) && i + 1 < message.size();
    i += doubleByte ? 2 : 1;
  }
  // The final character's bytes are compared as a string with "."; char_traits compares them as
  // unsigned, so "abc" and bytes from 0x80 up gain a full stop, while a text ending in ".", " " or
  // "!" keeps its end.
  if (message.substr(last) > std::string_view(".")) out += '.';
  return out;
}

}  // namespace tarvexo
