// The send command: the one behaviour of the main window. Free of any toolkit:
// it sees the window only through SendForm and the gateway through the client.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "code_page.h"
#include "gateway/http_client.h"

namespace tarvexo {

// The parts of the window that the command uses. Texts are code-page bytes;
// a memo's text is its lines joined by CR LF.
class SendForm {
 public:
  virtual ~SendForm() = default;
  virtual std::string UserNameText() const = 0;  // edtUserName
  virtual std::string PasswordText() const = 0;  // edtPassword
  virtual std::string TelText() const = 0;       // edtTel
  virtual std::string SmsConText() const = 0;    // mmoSmsCon
  virtual void ClearTel() = 0;
  virtual void ClearSmsCon() = 0;
  virtual std::string DisplayText() const = 0;   // mmoDisplay
  virtual void SetDisplayText(const std::string& text) = 0;
  virtual void SetSendEnabled(bool enabled) = 0;  // btnSendSms
  virtual void SetBusyCursor(bool busy) = 0;      // application-wide cursor

  // The boxes' texts as typed, in UTF-8, before the code page's conversion:
  // the journal keeps what the code page cannot show. A form that does not
  // have them returns nothing, and the code-page bytes are converted back.
  enum class Box { UserName, Tel, SmsCon };
  virtual std::optional<std::string> TypedText(Box /*box*/) const { return std::nullopt; }
};

// A send as the journal records it: texts in UTF-8, trimmed as sent.
struct SendRecord {
  std::string GatewayUrl;
  std::string Account;
  std::string Number;
  std::string Message;
  std::string BusinessId;
};

// How a post ended, as far as the gateway can have seen it.
enum class PostEnd {
  Sent,     // a reply body came back
  Failed,   // the gateway answered with a failure status line
  NotSent,  // the post failed before any byte of the request was written
  Unknown,  // the post failed after the request began to go out
};

// Records every send that passed the refusal checks. Both calls return an
// empty text when all went well, or else what to tell the user (UTF-8).
class SendRecorder {
 public:
  virtual ~SendRecorder() = default;
  // Before the post; a problem stops the send before anything goes out.
  virtual std::string Posting(const SendRecord& send) = 0;
  // After the post, with the result text (UTF-8).
  virtual std::string Finished(PostEnd end, const std::string& result) = 0;
};

// The send could not be recorded, so it was not sent. The message is in the
// code page, like every failure the window shows.
class SendNotRecorded : public std::runtime_error {
 public:
  explicit SendNotRecorded(const std::string& message) : std::runtime_error(message) {}
};

// The local wall-clock time, read once per send.
using LocalClock = std::function<std::tm()>;
LocalClock SystemLocalClock();

enum class SendOutcome { Refused, Done };

class SendCommand {
 public:
  SendCommand(HttpFormClient& http, SendForm& form, const CodePage& codePage,
              std::string gatewayUrl, LocalClock clock = SystemLocalClock());

  // btnSendSmsClick. A failure of the post leaves as the client's exception,
  // after the busy state has ended; a send the recorder could not record
  // leaves as SendNotRecorded before anything was sent.
  SendOutcome Run();

  // Every later send is recorded there; nullptr records nothing.
  void SetRecorder(SendRecorder* recorder) { recorder_ = recorder; }
  // What went wrong recording the outcome of the last run (UTF-8), or empty.
  // The send itself ended as Run said.
  const std::string& RecordingProblem() const { return recordingProblem_; }

 private:
  HttpFormClient& http_;
  SendForm& form_;
  const CodePage& codePage_;
  std::string gatewayUrl_;
  LocalClock clock_;
  SendRecorder* recorder_ = nullptr;
  std::string recordingProblem_;

  SendRecord Record(const std::tm& now) const;
  std::string PostAndRecord(std::vector<std::string>& sendParamList);
};

}  // namespace tarvexo
