// One press of the window's send button from the command line: the boxes
// filled from UTF-8 texts, and the outcome as sms-send reports it. Pairs and
// every batch client press through this, so a row of a batch behaves exactly
// as a pair does.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/code_page.h"
#include "app/journal_recorder.h"
#include "app/send_command.h"
#include "app/send_text.h"
#include "app/settings.h"
#include "gateway/http_client.h"

namespace tarvexo::sms_send {

// LF and CR LF both become CR LF; a lone CR stays.
std::string WithCrLfBreaks(std::string_view text);

// What sms-send says of a refused send.
const char* RefusalNote(Refusal refusal);

// How a press ended, as far as the gateway can have seen it.
enum class PressEnd {
  Sent,     // a reply came back: Text is the result line
  Refused,  // the number or message is empty after trimming: Text is the note
  Failed,   // the gateway answered with a failure status: Text is the error text
  NotSent,  // nothing of the request went out: Text is the error text
  Unknown,  // the post failed after the request began to go out
};

struct PressOutcome {
  PressEnd End = PressEnd::Refused;
  std::string Text;  // UTF-8
  // The send journal could not record the send, so it was not sent (End is
  // NotSent and Text the journal's message).
  bool NotRecorded = false;
  // The outcome could not be written to the journal (UTF-8), or empty.
  std::string RecordingProblem;
};

// One client: its own HTTP client (connection, cookies, remembered request
// state), code page converters and journal connection, carried over from
// press to press. Used by one thread at a time.
class SendButton {
 public:
  // settings: checked already (the code page has a converter). password: UTF-8.
  SendButton(const AppSettings& settings, const std::string& password,
             ConnectionFactory connections, LocalClock clock);
  ~SendButton();
  SendButton(const SendButton&) = delete;
  SendButton& operator=(const SendButton&) = delete;

  // The batch id and line that the journal records with the next presses.
  void SetBatchLine(const std::string& batchId, std::int64_t line);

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

}  // namespace tarvexo::sms_send
