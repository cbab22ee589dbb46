/*
 * Drives a SendCommand from the command line instead of the window. A Form holds the window's
 * boxes as strings. Press fills the number and message, runs one send and turns its outcome into
 * UTF-8 texts. Texts go into the gateway's code page on the way in and back to UTF-8 on the way
 * out. SetBatchLine must come before Press for that send to be journalled with its batch line.
 */
#include "core/send_button.h"

#include <exception>
#include <utility>

#include "gateway/errors.h"

namespace tarvexo {

std::string WithCrLfBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a bare LF gains a CR: "a\nb\r\nc" becomes "a\r\nb\r\nc". A lone CR stays as it is.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

const char* RefusalNote(Refusal refusal) {
  // Any refusal other than an empty number reads as an empty message.
  return refusal == Refusal::EmptyNumber ? "the number is empty" : "the message is empty";
}

std::string ReplyNote(const SendOutcome& outcome) {
  // Only a replied send that the reply rule made Failed or Unknown gets a note.
  if (!outcome.Replied) return {};
  if (outcome.End == SendEnd::Failed)
    return "the gateway refused it: its reply matches RefusedReply; nothing was sent";
  if (outcome.End == SendEnd::Unknown)
    return "its reply matches neither AcceptedReply nor RefusedReply: the gateway may have "
           "sent it (unknown)";
  return {};
}

// The window's boxes as plain texts, filled from the command line. The
// memo is never read back: the outcome carries the result line.
class SendButton::Form : public SendForm {
 public:
  std::string UserName, Password, Tel, SmsCon, Display;
  std::string TypedUserName, TypedTel, TypedSmsCon;  // UTF-8, as given

  std::string UserNameText() const override { return UserName; }
  std::string PasswordText() const override { return Password; }
  std::string TelText() const override { return Tel; }
  std::string SmsConText() const override { return SmsCon; }
  void ClearTel() override { Tel.clear(); }
  void ClearSmsCon() override { SmsCon.clear(); }
  std::string DisplayText() const override { return Display; }
  void SetDisplayText(const std::string& text) override { Display = text; }
  // The window's button and cursor have no counterpart here, so these do nothing.
  void SetSendEnabled(bool) override {}
  void SetBusyCursor(bool) override {}
  std::optional<std::string> TypedText(Box box) const override {
    switch (box) {
      case Box::UserName: return TypedUserName;
      case Box::Tel: return TypedTel;
      case Box::SmsCon: return TypedSmsCon;
    }
    return std::nullopt;
  }
};

SendButton::SendButton(const AppSettings& settings, const std::string& password,
                       ConnectionFactory connections, LocalClock clock)
    : codePage_(settings.CodePage), form_(std::make_unique<Form>()), http_(std::move(connections)) {
  form_->TypedUserName = settings.PresetAccountName;
  form_->UserName = codePage_.FromUtf8(form_->TypedUserName);
  form_->Password = codePage_.FromUtf8(password);
  http_.ReadTimeout = settings.ReadTimeout;
  http_.MaxReplySize = settings.MaxReplySize;
  command_ = std::make_unique<SendCommand>(http_, *form_, codePage_,
                                           codePage_.FromUtf8(settings.GatewayUrl),
                                           std::move(clock));
  command_->SetReplyRule(ReplyRule(settings.AcceptedReply, settings.RefusedReply));
  // The recorder exists only when a journal file is set. The command keeps a pointer to it.
  if (!settings.JournalFile.empty()) {
    recorder_.emplace(settings.JournalFile, "sms-send");
    command_->SetRecorder(&*recorder_);
  }
}

SendButton::~SendButton() = default;

void SendButton::SetBatchLine(const std::string& batchId, std::int64_t line) {
  if (recorder_) recorder_->SetBatchLine(batchId, line);
}

void SendButton::OnPostStart(std::function<void()> hook) {
  command_->SetPostStartHook(std::move(hook));
}

PressOutcome SendButton::Press(std::string_view number, std::string_view message) {
  Form& form = *form_;
  form.TypedTel = std::string(number);
  form.TypedSmsCon = WithCrLfBreaks(message);
  // Number and message are kept twice: as typed in UTF-8 for TypedText, and converted to the code
  // page for the command.
  form.Tel = codePage_.FromUtf8(form.TypedTel);
  form.SmsCon = codePage_.FromUtf8(form.TypedSmsCon);
  form.Display.clear();

  PressOutcome press;
  press.Send = command_->Send();
  std::string().swap(form.Display);  // the outcome carries the line; a long one is not held twice
  const SendOutcome& outcome = press.Send;
  // A replied send shows the gateway's result line in UTF-8, a refused one shows why, and any
  // other shows the command's failure text.
  if (outcome.Replied)
    press.Text = codePage_.ToUtf8(outcome.ResultLine);
  else if (outcome.End == SendEnd::Refused)
    press.Text = RefusalNote(outcome.Refused);
  else
    press.Text = outcome.FailureText;
  press.ReplyNote = ReplyNote(outcome);
  if (recorder_) {
    press.Notices = recorder_->TakeNotices();
    // LastFault is read only when this send was not recorded.
    if (outcome.NotRecorded) press.JournalFault = recorder_->LastFault();
  }
  return press;
}

}  // namespace tarvexo
