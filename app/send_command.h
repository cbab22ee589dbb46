// The send command: the one behaviour of the main window. Free of any toolkit:
// it sees the window only through SendForm and the gateway through the client.
#pragma once

#include <ctime>
#include <functional>
#include <string>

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
  // after the busy state has ended.
  SendOutcome Run();

 private:
  HttpFormClient& http_;
  SendForm& form_;
  const CodePage& codePage_;
  std::string gatewayUrl_;
  LocalClock clock_;
};

}  // namespace tarvexo
