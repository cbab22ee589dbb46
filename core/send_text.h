// The text pieces of the send command, pure functions over code-page bytes
// (the boxes are trimmed of bytes 0x00 to 0x20, text::TrimControlsAndSpaces):
// the refusal rule, the parameter list, the password fingerprint,
// the business id, the reply decoding, the result line, the memo append, and
// the error box's full-stop rule.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"

namespace tarvexo {

// Why a send is refused; the number is tested first, then the message.
enum class Refusal { None, EmptyNumber, EmptyMessage };
Refusal CheckRefusal(std::string_view telText, std::string_view smsConText);

// MD5 hex text of the untrimmed password, upper-cased.
std::string PasswordFingerprint(std::string_view password);

// "yyyymmddhhmmss" of the given local time.
std::string BusinessId(const std::tm& localTime);

// The six lines of SendParamList, from the boxes' texts as they stand.
std::vector<std::string> BuildSendParamList(std::string_view userNameText,
                                            std::string_view passwordText,
                                            std::string_view smsConText,
                                            std::string_view telText, const std::tm& localTime);

// The reply body decoded by the send command's own UTF-8 rule: lenient about
// overlong forms and surrogates, no four-byte forms, values cut to 16 bits,
// and any broken sequence empties the whole text.
std::u16string DecodeReplyUtf8(std::string_view body);

// The decoded reply in UTF-8, up to its first NUL as the memo shows it; lone
// surrogates of the 16-bit decoding become U+FFFD.
std::string ReplyTextUtf8(std::string_view body);

// "错误代码：" + the decoded reply, in the code page.
std::string ResultLine(std::string_view body, const CodePage& codePage);

// The result line before the code page: "错误代码：" + the decoded reply.
inline constexpr std::u16string_view kResultPrefix = u"错误代码：";
std::u16string WideResultLine(std::string_view body);
// The reply in a wide result line, up to its first NUL as the memo shows it.
std::u16string_view ReplyOfResultLine(std::u16string_view wideResultLine);
// A wide text in UTF-8; lone surrogates become U+FFFD.
std::string WideToUtf8(std::u16string_view text);

// The memo's text after the line is appended as its new last line.
std::string AppendMemoLine(std::string_view memoText, std::string_view line);

// The message as the error box shows it: with a full stop added when its last
// character sorts after ".".
std::string ErrorBoxText(std::string_view message, const CodePage& codePage);

}  // namespace tarvexo
