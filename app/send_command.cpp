#include "send_command.h"

#include <utility>
#include <vector>

#include "gateway/errors.h"
#include "send_text.h"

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
    return TrimText(form_.TypedText(box).value_or(codePage_.ToUtf8(bytes)));
  };
  SendRecord record;
  record.GatewayUrl = codePage_.ToUtf8(gatewayUrl_);
  record.Account = typed(SendForm::Box::UserName, form_.UserNameText());
  record.Number = typed(SendForm::Box::Tel, form_.TelText());
  record.Message = typed(SendForm::Box::SmsCon, form_.SmsConText());
  record.BusinessId = BusinessId(now);
  return record;
}

// The post, with its end recorded. Every failure is recorded and passed on
// unchanged: the recorder's trouble never hides the send's own outcome.
std::string SendCommand::PostAndRecord(std::vector<std::string>& sendParamList) {
  const auto finished = [this](PostEnd end, const std::string& result) {
    if (recorder_) recordingProblem_ = recorder_->Finished(end, result);
  };
  const auto errorText = [this](const std::exception& failure) {
    return codePage_.ToUtf8(ErrorBoxText(MessageOf(failure), codePage_));
  };
  std::string body;
  try {
    body = http_.PostForm(gatewayUrl_, sendParamList);
  } catch (const EIdHTTPProtocolException& failure) {
    finished(PostEnd::Failed, errorText(failure));
    throw;
  } catch (const std::exception& failure) {
    finished(http_.RequestWriteBegun() ? PostEnd::Unknown : PostEnd::NotSent,
             errorText(failure));
    throw;
  } catch (...) {
    finished(http_.RequestWriteBegun() ? PostEnd::Unknown : PostEnd::NotSent, "");
    throw;
  }
  // Only a journal needs the reply as text: a long reply is not decoded twice.
  if (recorder_) finished(PostEnd::Sent, ReplyTextUtf8(body));
  return body;
}

SendOutcome SendCommand::Run() {
  form_.SetSendEnabled(false);
  form_.SetBusyCursor(true);
  recordingProblem_.clear();
  std::vector<std::string> sendParamList;

  // Every way out ends the busy state before anything else happens; a failure
  // is passed on only afterwards, so the error box finds the window idle.
  const auto becomeIdle = [this] {
    form_.SetSendEnabled(true);
    form_.SetBusyCursor(false);
  };

  SendOutcome outcome = SendOutcome::Refused;
  try {
    if (CheckRefusal(form_.TelText(), form_.SmsConText()) == Refusal::None) {
      const std::tm now = clock_();
      sendParamList = BuildSendParamList(form_.UserNameText(), form_.PasswordText(),
                                         form_.SmsConText(), form_.TelText(), now);
      // Recorded before the first byte can go out, or not sent at all.
      if (recorder_) {
        if (const std::string problem = recorder_->Posting(Record(now)); !problem.empty())
          throw SendNotRecorded(codePage_.FromUtf8(problem));
      }
      std::string body = PostAndRecord(sendParamList);
      const std::string line = ResultLine(body, codePage_);
      std::string().swap(body);  // a long reply is not held beside its memo text
      form_.SetDisplayText(AppendMemoLine(form_.DisplayText(), line));
      http_.CloseConnection();
      http_.ResetRequestHeaders();
      form_.ClearTel();
      form_.ClearSmsCon();
      outcome = SendOutcome::Done;
    }
  } catch (...) {
    becomeIdle();
    throw;
  }
  becomeIdle();
  return outcome;
}

}  // namespace tarvexo
