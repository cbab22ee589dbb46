/*
 * Drives the shared send command from the command line in place of the window. SendButton holds a
 * Form whose boxes are plain strings, a SendCommand bound to that form, the HTTP client and an
 * optional journal recorder. Each Press fills the form from UTF-8 input converted to the code page
 * and runs the command. It then turns the result or exception into a PressOutcome, reading the
 * reply back out of the display text.
 */
#include "tools/send/press.h"

#include <exception>
#include <utility>

#include "gateway/errors.h"

namespace tarvexo::sms_send {

namespace {

// A memo text that does not end in a line break: the command then appends
// CR LF and the line, cut at its first NUL, so the line shows exactly as the
// window would show it.
constexpr char kDisplaySeed[] = "-";
// The seed's length plus the two bytes of CR LF, 1 + 2 = 3, so "-\r\nOK" yields "OK".
constexpr std::size_t kAppendedLineStart = sizeof kDisplaySeed - 1 + 2;

}  // namespace

std::string WithCrLfBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone LF becomes CR LF and an existing CR LF is kept: "a\nb\r\nc" becomes "a\r\nb\r\nc".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

const char* RefusalNote(Refusal refusal) {
  // Any refusal other than EmptyNumber is reported as an empty message.
  return refusal == Refusal::EmptyNumber ? "the number is empty" : "the message is empty";
}

// The window's boxes as plain texts, filled from the command line.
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
  // There is no window to update, so these two calls do nothing.
  void SetSendEnabled(bool) override {}
  void SetBusyCursor(bool) override {}
  // Returns the UTF-8 texts as given, while the Text methods above return the code-page bytes.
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
  // The recorder is built only when a journal file is set, so SetBatchLine does nothing without
  // one. As a member, it stays valid for as long as the command holds its pointer.
  if (!settings.JournalFile.empty()) {
    recorder_.emplace(settings.JournalFile, "sms-send");
    command_->SetRecorder(&*recorder_);
  }
}

SendButton::~SendButton() = default;

void SendButton::SetBatchLine(const std::string& batchId, std::int64_t line) {
  if (recorder_) recorder_->SetBatchLine(batchId, line);
}

PressOutcome SendButton::Press(std::string_view number, std::string_view message) {
  Form& form = *form_;
  form.TypedTel = std::string(number);
  form.TypedSmsCon = WithCrLfBreaks(message);
  form.Tel = codePage_.FromUtf8(form.TypedTel);
  form.SmsCon = codePage_.FromUtf8(form.TypedSmsCon);
  // Reset on every press, so the reply read out below belongs to this send and not the last one.
  form.Display = kDisplaySeed;
  // Computed before the run and used only when the run does not return Done.
  const Refusal refusal = CheckRefusal(form.Tel, form.SmsCon);

  PressOutcome outcome;
  // The whole message: a status line may hold a NUL.
  const auto errorText = [this](const std::exception& failure) {
    return codePage_.ToUtf8(ErrorBoxText(MessageOf(failure), codePage_));
  };
  try {
    if (command_->Run() == SendOutcome::Done) {
      outcome.End = PressEnd::Sent;
      outcome.Text =
          codePage_.ToUtf8(std::string_view(form.Display).substr(kAppendedLineStart));
    } else {
      outcome.End = PressEnd::Refused;
      outcome.Text = RefusalNote(refusal);
    }
  } catch (const SendNotRecorded& e) {
    outcome.End = PressEnd::NotSent;
    outcome.NotRecorded = true;
    outcome.Text = errorText(e);
  } catch (const EIdHTTPProtocolException& e) {
    outcome.End = PressEnd::Failed;
    outcome.Text = errorText(e);
  } catch (const std::exception& e) {
    // As the journal judges it: once a byte went out, the gateway may have it.
    outcome.End = http_.RequestWriteBegun() ? PressEnd::Unknown : PressEnd::NotSent;
    outcome.Text = errorText(e);
  }
  // Read on every path, including after an exception.
  outcome.RecordingProblem = command_->RecordingProblem();
  return outcome;
}

}  // namespace tarvexo::sms_send
