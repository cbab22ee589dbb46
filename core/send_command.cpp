#include "core/send_command.h"

#include <utility>
#include <vector>

#include "core/send_text.h"
#include "gateway/errors.h"
#include "text/ascii.h"

namespace tarvexo {

LocalClock SystemLocalClock() {
  return [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
  };
}

SendCommand::SendCommand(HttpFormClient& http, SendForm& form, const CodePage& codePage,
                         std::string gatewayUrl, LocalClock clock)
    : http_(http),
      form_(form),
      codePage_(codePage),
      gatewayUrl_(std::move(gatewayUrl)),
      clock_(std::move(clock)) {}

SendRecord SendCommand::Record(const std::tm& now) const {
  const auto typed = [this](SendForm::Box box, const std::string& bytes) {
    return std::string(
        text::TrimControlsAndSpaces(form_.TypedText(box).value_or(codePage_.ToUtf8(bytes))));
  };
  SendRecord record;
  record.GatewayUrl = codePage_.ToUtf8(gatewayUrl_);
  record.Account = typed(SendForm::Box::UserName, form_.UserNameText());
  record.Number = typed(SendForm::Box::Tel, form_.TelText());
  record.Message = typed(SendForm::Box::SmsCon, form_.SmsConText());
  record.BusinessId = BusinessId(now);
  return record;
}

SendEnd EndOfFailure(const std::exception& failure, bool requestWriteBegun) {
  if (const auto* answer = dynamic_cast<const EIdHTTPProtocolException*>(&failure)) {
    // 3xx and 4xx: the gateway, or a proxy before it, would not take the
    // request. Any other status may come after the gateway took the message:
    // its own fault or a proxy's (5xx), an interim reply (1xx), a status
    // line without a code, a 2xx the client may not take (with a Location).
    const int code = answer->ErrorCode;
    return code >= 300 && code <= 499 ? SendEnd::Failed : SendEnd::Unknown;
  }
  return requestWriteBegun ? SendEnd::Unknown : SendEnd::NotSent;
}

// The post, with its end recorded. Returns the result line for the memo; a
// failure is recorded and passed on unchanged: the recorder's trouble never
// hides the send's own outcome.
std::string SendCommand::PostAndRecord(std::vector<std::string>& sendParamList,
                                       SendOutcome& outcome) {
  const auto finished = [this, &outcome](SendEnd end, const std::string& result) {
    outcome.End = end;
    if (recorder_) recordingProblem_ = recorder_->Finished(end, result);
  };
  outcome.PostBegun = true;
  if (postStart_) postStart_();
  std::string body;
  try {
    body = http_.PostForm(gatewayUrl_, sendParamList);
  } catch (const std::exception& failure) {
    outcome.FailureText = codePage_.ToUtf8(ErrorBoxText(MessageOf(failure), codePage_));
    finished(EndOfFailure(failure, http_.RequestWriteBegun()), outcome.FailureText);
    throw;
  } catch (...) {
    finished(http_.RequestWriteBegun() ? SendEnd::Unknown : SendEnd::NotSent, "");
    throw;
  }
  // Decoded once, for the rule, the journal and the memo alike.
  std::u16string wideLine = WideResultLine(body);
  std::string().swap(body);  // a long reply is not held beside its texts
  const std::u16string_view reply = ReplyOfResultLine(wideLine);
  switch (replyRule_.Judge(reply)) {
    case ReplyVerdict::Accepted: outcome.End = SendEnd::Sent; break;
    case ReplyVerdict::Refused: outcome.End = SendEnd::Failed; break;
    case ReplyVerdict::Neither: outcome.End = SendEnd::Unknown; break;
  }
  outcome.Replied = true;
  // Only a journal needs the reply in UTF-8. It is written once the wide
  // text is gone: a long reply is never held three times over.
  std::string replyUtf8 = recorder_ ? WideToUtf8(reply) : std::string();
  std::string line = codePage_.FromUnicode(wideLine);
  std::u16string().swap(wideLine);
  if (recorder_) finished(outcome.End, replyUtf8);
  return line;
}

SendOutcome SendCommand::Run() {
  SendOutcome outcome = Send();
  if (outcome.Failure) std::rethrow_exception(outcome.Failure);
  return outcome;
}

SendOutcome SendCommand::Send() {
  form_.SetSendEnabled(false);
  form_.SetBusyCursor(true);
  recordingProblem_.clear();
  std::vector<std::string> sendParamList;
  SendOutcome outcome;

  // What leaves the command is kept in the outcome; the busy state ends
  // before anyone sees it, so the error box finds the window idle.
  const auto failed = [this, &outcome](const std::exception* failure) {
    outcome.Failure = std::current_exception();
    // Before the post began nothing can have gone out, whatever the client
    // said of an earlier post.
    if (!outcome.PostBegun) outcome.End = SendEnd::NotSent;
    if (failure && outcome.FailureText.empty())
      outcome.FailureText = codePage_.ToUtf8(ErrorBoxText(MessageOf(*failure), codePage_));
  };
  try {
    outcome.Refused = CheckRefusal(form_.TelText(), form_.SmsConText());
    if (outcome.Refused == Refusal::None) {
      const std::tm now = clock_();
      sendParamList = BuildSendParamList(form_.UserNameText(), form_.PasswordText(),
                                         form_.SmsConText(), form_.TelText(), now);
      // Recorded before the first byte can go out, or not sent at all.
      if (recorder_) {
        if (const std::string problem = recorder_->Posting(Record(now)); !problem.empty())
          throw SendNotRecorded(codePage_.FromUtf8(problem));
      }
      std::string line = PostAndRecord(sendParamList, outcome);
      form_.SetDisplayText(AppendMemoLine(form_.DisplayText(), line));
      // What the memo shows: it takes the line up to a NUL.
      if (const auto nul = line.find('\0'); nul != std::string::npos) line.resize(nul);
      outcome.ResultLine = std::move(line);
      http_.CloseConnection();
      http_.ResetRequestHeaders();
      form_.ClearTel();
      form_.ClearSmsCon();
    }
  } catch (const SendNotRecorded& failure) {
    outcome.NotRecorded = true;
    failed(&failure);
  } catch (const std::exception& failure) {
    failed(&failure);
  } catch (...) {
    failed(nullptr);
  }
  form_.SetSendEnabled(true);
  form_.SetBusyCursor(false);
  outcome.RecordingProblem = recordingProblem_;
  return outcome;
}

}  // namespace tarvexo
