// The window's side of the send command: the four input boxes, the result
// memo, the send button and the application-wide cursor, seen as code-page
// texts. A memo's lines are joined by CR LF, as the command expects.
#pragma once

#include <string>

#include "core/code_page.h"
#include "core/send_command.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarvexo {

class WindowSendForm final : public SendForm {
 public:
  struct Controls {
    QLineEdit* userName;
    QLineEdit* password;
    QLineEdit* tel;
    QPlainTextEdit* smsCon;
    QPlainTextEdit* display;
    QPushButton* send;
  };

  WindowSendForm(Controls controls, const CodePage& codePage);
  ~WindowSendForm() override;
  WindowSendForm(const WindowSendForm&) = delete;
  WindowSendForm& operator=(const WindowSendForm&) = delete;

  std::string UserNameText() const override;
  std::string PasswordText() const override;
  std::string TelText() const override;
  std::string SmsConText() const override;
  void ClearTel() override;
  void ClearSmsCon() override;
  std::string DisplayText() const override;
  void SetDisplayText(const std::string& text) override;
  void SetSendEnabled(bool enabled) override;
  void SetBusyCursor(bool busy) override;
  std::optional<std::string> TypedText(Box box) const override;

 private:
  Controls controls_;
  const CodePage& codePage_;
  bool busyCursor_ = false;
};

}  // namespace tarvexo
