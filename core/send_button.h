// One press of the send button without a window: the boxes filled from UTF-8
// texts, and the outcome with its texts in UTF-8. sms-send's pairs and every
// client of a batch run press through this, so a row of a batch behaves
// exactly as a pair does.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_page.h"
#include "core/journal_recorder.h"
#include "core/send_command.h"
#include "core/send_text.h"
#include "core/settings.h"
#include "gateway/http_client.h"

namespace tarvexo {

// LF and CR LF both become CR LF; a lone CR stays.
std::string WithCrLfBreaks(std::string_view text);

// What sms-send says of a refused send.
const char* RefusalNote(Refusal refusal);

// A press as sms-send reports it: the send's outcome, and its texts in UTF-8.
struct PressOutcome {
  SendOutcome Send;
  // The result line when a reply came back, else the error box's text, or
  // the refusal note.
  std::string Text;
  // Why a reply counts as refused or unknown, or empty.
  std::string ReplyNote;
  // What opening the journal changed that the user should hear of.
  std::vector<std::string> Notices;
  // Why the journal could not record the send: its file and reason.
  std::string JournalFault;
  SendEnd End() const { return Send.End; }
};

// One client: its own HTTP client (connection, cookies, remembered request
// state), code page converters and journal connection, carried over from
// press to press. Used by one thread at a time.
class SendButton {
 public:
  // settings: checked already (the code page has a converter, the reply
  // expressions compile). password: UTF-8.
  SendButton(const AppSettings& settings, const std::string& password,
             ConnectionFactory connections, LocalClock clock);
  ~SendButton();
  SendButton(const SendButton&) = delete;
  SendButton& operator=(const SendButton&) = delete;

  // The batch id and line that the journal records with the next presses.
  void SetBatchLine(const std::string& batchId, std::int64_t line);

  // Called when a post begins, after the journal recorded it as posting.
  void OnPostStart(std::function<void()> hook);

  // number and message: UTF-8 as given; the message's line breaks go out as CR LF.
  PressOutcome Press(std::string_view number, std::string_view message);

 private:
  class Form;
  CodePage codePage_;
  std::unique_ptr<Form> form_;
  TIdHTTP http_;
  std::optional<JournalRecorder> recorder_;
  std::unique_ptr<SendCommand> command_;
};

}  // namespace tarvexo
