// The send command's texts: the trimming and refusal rule, the parameter list,
// the reply's UTF-8 rule and the result line in the code page, the memo
// append and the error box's full stop, and one whole press of the button
// with a client that answers with the fuzzer's body.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"
#include "core/send_command.h"
#include "core/send_text.h"
#include "support/fixed_time.h"

namespace {

using namespace tarvexo;

// The reply rule written out once more, independently: three-byte sequences
// for leads with bit 0x20, two-byte otherwise, any broken sequence empties
// the whole text.
std::u16string ModelDecode(std::string_view body) {
  // Leads are told apart only by bit 0x20, so 80 to BF also start two-byte sequences. For example,
  // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  std::u16string out;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(body[i])); };
  const auto trail = [&](std::size_t i) { return i < body.size() && (byte(i) & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < body.size();) {
    const unsigned b = byte(i);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      i += 1;
    } else if ((b & 0x20) == 0) {
      // A missing trail byte, or one not of the form 10xxxxxx, empties the whole result.
      if (!trail(i + 1)) return {};
      out += static_cast<char16_t>(((b & 0x3F) << 6) | (byte(i + 1) & 0x3F));
      i += 2;
    } else {
      if (!trail(i + 1) || !trail(i + 2)) return {};
      // The & 0xFFFF drops bits above 16, which appear for leads of F0 and above.
      out += static_cast<char16_t>((((b & 0x3F) << 12) | ((byte(i + 1) & 0x3F) << 6) |
                                    (byte(i + 2) & 0x3F)) & 0xFFFF);
      i += 3;
    }
  }
  return out;
}

class AnsweringClient : public HttpFormClient {
 public:
  std::string body;
  std::vector<std::string> posted;
  // Records the posted list and answers with `body` whatever the URL.
  std::string PostForm(const std::string&, std::vector<std::string>& lines) override {
    posted = lines;
    return body;
  }
  void CloseConnection() override {}
  void ResetRequestHeaders() override {}
};

// The form lives in plain fields, so the checks can read what the command cleared and displayed.
class PlainForm : public SendForm {
 public:
  std::string userName, password, tel, smsCon, display;
  bool enabled = true, busy = false;
  std::string UserNameText() const override { return userName; }
  std::string PasswordText() const override { return password; }
  std::string TelText() const override { return tel; }
  std::string SmsConText() const override { return smsCon; }
  void ClearTel() override { tel.clear(); }
  void ClearSmsCon() override { smsCon.clear(); }
  std::string DisplayText() const override { return display; }
  void SetDisplayText(const std::string& text) override { display = text; }
  void SetSendEnabled(bool on) override { enabled = on; }
  void SetBusyCursor(bool on) override { busy = on; }
};

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckTexts(const CodePage& codePage, const std::string& body, const std::string& memo,
                const std::string& message) {
  Require(DecodeReplyUtf8(body) == ModelDecode(body));
  const std::string line = ResultLine(body, codePage);
  // Any result line starts with the line made for an empty body.
  Require(line.starts_with(ResultLine("", codePage)));

  const std::string appended = AppendMemoLine(memo, line);
  Require(appended.starts_with(memo));
  // Appending keeps the memo as a prefix and adds at most two bytes beyond the line, and no NUL.
  Require(appended.size() <= memo.size() + line.size() + 2);
  Require(appended.find('\0', memo.size()) == std::string::npos);

  const std::string boxText = ErrorBoxText(message, codePage);
  // At most a full stop is added.
  Require(boxText == message || boxText == message + ".");

  // The conversions must take any bytes without harm.
  codePage.ToUtf8(message);
  codePage.FromUtf8(message);
  codePage.FromUnicode(codePage.ToUnicode(body));
}

// The refusal is worked out before Run, because Run clears the number and message fields.
void CheckPress(const CodePage& codePage, PlainForm form, const std::string& body) {
  AnsweringClient client;
  client.body = body;
  const std::tm when = tarvexo::testing::SampleSendTime();
  SendCommand command(client, form, codePage, "http://127.0.0.1/sdk/send", [when] { return when; });
  const std::string displayBefore = form.display;
  const Refusal refusal = CheckRefusal(form.tel, form.smsCon);
  const SendOutcome outcome = command.Run();
  // Whatever the outcome, the button is enabled again and the cursor is no longer busy.
  Require(form.enabled && !form.busy);
  if (refusal != Refusal::None) {
    Require(outcome.End == SendEnd::Refused && client.posted.empty());
    return;
  }
  Require(outcome.Replied && form.tel.empty() && form.smsCon.empty());
  const std::string line = ResultLine(body, codePage);
  Require(form.display == AppendMemoLine(displayBefore, line));
  // The outcome's result line is the displayed line cut at its first NUL.
  Require(outcome.ResultLine == line.substr(0, line.find('\0')));
  // The password parameter is "accPwd=", 7 characters, then 32 uppercase hex digits. The bizId
  // comes from the fixed sample time.
  Require(client.posted.size() == 6 && client.posted[1].size() == 7 + 32 &&
          client.posted[4] == "bizId=20240301130509" && client.posted[5] == "dataTypestring");
  for (char c : std::string_view(client.posted[1]).substr(7))
    Require((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Both code pages are built once, static across inputs; one drawn bool picks which one an input
  // uses.
  static const CodePage chinese(936);
  static const CodePage western(1252);
  FuzzedDataProvider input(data, size);
  const CodePage& codePage = input.ConsumeBool() ? western : chinese;

  PlainForm form;
  form.userName = input.ConsumeRandomLengthString(64);
  form.password = input.ConsumeRandomLengthString(64);
  form.tel = input.ConsumeRandomLengthString(64);
  form.smsCon = input.ConsumeRandomLengthString(512);
  form.display = input.ConsumeRandomLengthString(256);
  const std::string message = input.ConsumeRandomLengthString(256);
  // The reply body takes every byte left after the drawn fields.
  const std::string body = input.ConsumeRemainingBytesAsString();

  CheckTexts(codePage, body, form.display, message);
  CheckPress(codePage, form, body);
  return 0;
}
