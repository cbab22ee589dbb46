// The send command: one message from the main window's boxes, or from
// sms-send's arguments, to the gateway. Free of any toolkit: it sees its form
// only through SendForm and the gateway through the client.
#pragma once

#include <ctime>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/code_page.h"
#include "core/reply_rule.h"
#include "core/send_text.h"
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

// How one send ended: the one outcome of a send. The journal's status, a
// batch's counts and sms-send's exit status are each mapped from it in one
// place; the error box and the result line stay as the window always showed
// them.
enum class SendEnd {
  Refused,  // the number or the message is empty after trimming: nothing posted or recorded
  Sent,     // a 2xx reply the gateway uses to say it took the message (AcceptedReply)
  Failed,   // the gateway refused it: a 3xx or 4xx status, or a 2xx reply it uses to say
            // so (RefusedReply). Nothing was sent; sending again is safe once the cause is fixed
  NotSent,  // nothing of the request went out (or the journal could not record it first):
            // sending again is safe
  Unknown,  // the gateway may have the message: a 2xx reply that is neither, a 5xx or 1xx
            // status, a status line without a code, or a failure after the request began
            // to go out
};

// Which end a failed post has, from what left the HTTP client and whether
// the request had begun to go out.
SendEnd EndOfFailure(const std::exception& failure, bool requestWriteBegun);

struct SendOutcome {
  SendEnd End = SendEnd::Refused;
  Refusal Refused = Refusal::None;  // why, when End is Refused
  // A 2xx reply came back: ResultLine is the line the memo got (code page,
  // "错误代码：" and the decoded reply, up to a NUL).
  bool Replied = false;
  std::string ResultLine;
  // The post began: it was recorded as posting (with a journal) and handed
  // to the client.
  bool PostBegun = false;
  // What left the command instead of a reply: the client's failure, or
  // SendNotRecorded; FailureText is the error box's text of it (UTF-8).
  std::exception_ptr Failure;
  std::string FailureText;
  // The journal could not record the send, so it was not sent (End NotSent).
  bool NotRecorded = false;
  // The outcome could not be written to the journal (UTF-8), or empty; the
  // send ended as End says all the same.
  std::string RecordingProblem;
};

// Records every send that passed the refusal checks. Both calls return an
// empty text when all went well, or else what to tell the user (UTF-8).
class SendRecorder {
 public:
  virtual ~SendRecorder() = default;
  // Before the post; a problem stops the send before anything goes out.
  virtual std::string Posting(const SendRecord& send) = 0;
  // After the post, with its end (never Refused) and the result text
  // (UTF-8): the reply, or the error box's text.
  virtual std::string Finished(SendEnd end, const std::string& result) = 0;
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

class SendCommand {
 public:
  SendCommand(HttpFormClient& http, SendForm& form, const CodePage& codePage,
              std::string gatewayUrl, LocalClock clock = SystemLocalClock());

  // btnSendSmsClick. A failure of the post leaves as the client's exception,
  // after the busy state has ended; a send the recorder could not record
  // leaves as SendNotRecorded before anything was sent.
  SendOutcome Run();
  // The same, with what would leave Run in the outcome's Failure instead.
  SendOutcome Send();

  // Every later send is recorded there; nullptr records nothing.
  void SetRecorder(SendRecorder* recorder) { recorder_ = recorder; }
  // How the gateway's 2xx replies are read; the defaults until set.
  void SetReplyRule(ReplyRule rule) { replyRule_ = std::move(rule); }
  // Called when a post begins, after the send was recorded as posting.
  void SetPostStartHook(std::function<void()> hook) { postStart_ = std::move(hook); }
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
  ReplyRule replyRule_;
  std::function<void()> postStart_;
  std::string recordingProblem_;

  SendRecord Record(const std::tm& now) const;
  std::string PostAndRecord(std::vector<std::string>& sendParamList, SendOutcome& outcome);
};

}  // namespace tarvexo
