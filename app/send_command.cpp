#include "send_command.h"

#include <utility>
#include <vector>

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

SendOutcome SendCommand::Run() {
  form_.SetSendEnabled(false);
  form_.SetBusyCursor(true);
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
      sendParamList = BuildSendParamList(form_.UserNameText(), form_.PasswordText(),
                                         form_.SmsConText(), form_.TelText(), clock_());
      const std::string body = http_.PostForm(gatewayUrl_, sendParamList);
      form_.SetDisplayText(AppendMemoLine(form_.DisplayText(), ResultLine(body, codePage_)));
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
