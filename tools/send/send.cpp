#include "tools/send/send.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <memory>
#include <istream>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "app/code_page.h"
#include "app/journal_recorder.h"
#include "app/send_text.h"
#include "gateway/http_client.h"

namespace tarvexo::sms_send {

namespace {

constexpr char kFooter[] = R"(Each NUMBER MESSAGE pair is one press of the window's send button, in order,
with one HTTP client for the whole run (connection, cookies and request state
carry over). Texts are UTF-8 and are sent in the configured code page; LF and
CR LF in MESSAGE are line breaks and go out as CR LF. The password is never
taken from the command line: it is the PresetPassword setting, or with
--password-stdin the first line of standard input. From the first NUMBER on
every argument is text; put "--" before a NUMBER that begins with "-".

Defaults come from the settings file (GatewayUrl, PresetAccountName,
PresetPassword, CodePage, ReadTimeout); the options override them.

Output: for each send that got a reply, its result line on standard output;
for each failed send, the error message on standard error; a refused send
(number or message empty after trimming) gets a short note on standard error.

Journal: every send that is not refused is recorded in the send journal
(setting JournalFile, by default $XDG_DATA_HOME/Tarvexo/sms-journal.sqlite)
before it goes out, and its outcome after; sms-journal lists it. --journal
names another file, --no-journal records nothing. A send that cannot be
recorded is not sent (it counts as failed).

Exit status: 0 every send done; 1 at least one send failed; 3 at least one
refused and none failed; 2 usage or settings error.)";

// One line per form of the command: the manual page's synopsis is made from
// them, and the options are listed below it anyway.
constexpr char kUsage[] = "Usage: sms-send [OPTIONS] NUMBER MESSAGE [NUMBER MESSAGE ...]\n";

// The usage line states the pairs, which CLI11 cannot say of a positional.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override { return kUsage; }
  std::string make_positionals(const CLI::App*) const override { return {}; }
};

// The window's boxes as plain texts, filled from the command line.
class CommandLineForm : public SendForm {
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

// A memo text that does not end in a line break: the command then appends
// CR LF and the line, cut at its first NUL, so the line shows exactly as the
// window would show it.
constexpr char kDisplaySeed[] = "-";
constexpr std::size_t kAppendedLineStart = sizeof kDisplaySeed - 1 + 2;

// LF and CR LF both become CR LF; a lone CR stays.
std::string WithCrLfBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The first line of the input, less its final LF or CR LF.
std::string ReadFirstLine(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return {};
  const bool endedWithLf = !in.eof();
  if (endedWithLf && !line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

const char* RefusalNote(Refusal refusal) {
  return refusal == Refusal::EmptyNumber ? "the number is empty" : "the message is empty";
}

}  // namespace

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const Environment& environment) {
  CLI::App app("Sends SMS messages through the gateway, as the window's send button does.",
               "sms-send");
  app.formatter(std::make_shared<HelpFormatter>());
  // From the first NUMBER on every argument is text, even one beginning with "-".
  app.positionals_at_end();
  app.footer(kFooter);
  std::string url, user;
  int codePageNumber = 0;
  int readTimeout = 0;
  bool passwordStdin = false;
  std::vector<std::string> pairs;
  auto* urlOption = app.add_option("--url", url, "Gateway URL (setting GatewayUrl)")->type_name("URL");
  auto* userOption = app.add_option("--user", user, "Account name (setting PresetAccountName)")->type_name("NAME");
  app.add_flag("--password-stdin", passwordStdin,
               "Read the password from the first line of standard input");
  auto* codePageOption =
      app.add_option("--code-page", codePageNumber, "ANSI code page number (setting CodePage)")
          ->type_name("N")
          ->check(CLI::PositiveNumber);
  auto* readTimeoutOption =
      app.add_option("--read-timeout", readTimeout,
                     "Reply time limit in ms, 0 for none (setting ReadTimeout)")
          ->type_name("MS")
          ->check(CLI::NonNegativeNumber);
  std::string journalFile;
  bool noJournal = false;
  auto* journalOption =
      app.add_option("--journal", journalFile, "Record the sends in FILE (setting JournalFile)")
          ->type_name("FILE");
  app.add_flag("--no-journal", noJournal, "Record nothing")->excludes(journalOption);
  app.add_option("pairs", pairs, "NUMBER MESSAGE [NUMBER MESSAGE ...]")
      ->type_name("NUMBER MESSAGE");
  app.set_version_flag("--version", "sms-send " TARVEXO_SMS_VERSION,
                       "Print the program's version and exit");

  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kAllDone;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << '\n';
    return kAllDone;
  } catch (const CLI::ParseError& e) {
    err << "sms-send: " << e.what() << "\nRun with --help for usage.\n";
    return kUsageError;
  }
  if (pairs.empty() || pairs.size() % 2 != 0) {
    err << (pairs.empty() ? "sms-send: nothing to send: give at least one NUMBER MESSAGE pair"
                          : "sms-send: every NUMBER needs its MESSAGE")
        << "\nRun with --help for usage.\n";
    return kUsageError;
  }

  const LoadedSettings loaded = environment.loadSettings();
  if (!loaded.Problems.empty()) {
    for (const auto& problem : loaded.Problems) err << "sms-send: " << problem << '\n';
    return kUsageError;
  }
  AppSettings settings = loaded.Values;
  if (urlOption->count() > 0) settings.GatewayUrl = url;
  if (userOption->count() > 0) settings.PresetAccountName = user;
  if (codePageOption->count() > 0) settings.CodePage = codePageNumber;
  if (readTimeoutOption->count() > 0) settings.ReadTimeout = readTimeout;
  if (journalOption->count() > 0) settings.JournalFile = journalFile;
  if (noJournal) settings.JournalFile.clear();

  std::optional<CodePage> codePage;
  try {
    codePage.emplace(settings.CodePage);
  } catch (const std::invalid_argument&) {
    err << "sms-send: there is no converter for code page " << settings.CodePage << '\n';
    return kUsageError;
  }

  CommandLineForm form;
  form.TypedUserName = settings.PresetAccountName;
  form.UserName = codePage->FromUtf8(form.TypedUserName);
  form.Password = codePage->FromUtf8(passwordStdin ? ReadFirstLine(in) : settings.PresetPassword);

  TIdHTTP http(environment.connections);
  http.ReadTimeout = settings.ReadTimeout;
  SendCommand command(http, form, *codePage, codePage->FromUtf8(settings.GatewayUrl),
                      environment.clock);
  std::optional<JournalRecorder> recorder;
  if (!settings.JournalFile.empty()) {
    recorder.emplace(settings.JournalFile, "sms-send");
    command.SetRecorder(&*recorder);
  }

  int failed = 0;
  int refused = 0;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    form.TypedTel = pairs[i];
    form.TypedSmsCon = WithCrLfBreaks(pairs[i + 1]);
    form.Tel = codePage->FromUtf8(form.TypedTel);
    form.SmsCon = codePage->FromUtf8(form.TypedSmsCon);
    form.Display = kDisplaySeed;
    const Refusal refusal = CheckRefusal(form.Tel, form.SmsCon);
    try {
      if (command.Run() == SendOutcome::Done) {
        out << codePage->ToUtf8(std::string_view(form.Display).substr(kAppendedLineStart))
            << '\n';
      } else {
        ++refused;
        err << "sms-send: send " << i / 2 + 1 << " refused: " << RefusalNote(refusal) << '\n';
      }
    } catch (const std::exception& e) {
      ++failed;
      err << codePage->ToUtf8(ErrorBoxText(e.what(), *codePage)) << '\n';
    }
    if (!command.RecordingProblem().empty()) err << "sms-send: " << command.RecordingProblem() << '\n';
    out.flush();
    err.flush();
  }
  if (failed > 0) return kSomeFailed;
  if (refused > 0) return kSomeRefused;
  return kAllDone;
}

}  // namespace tarvexo::sms_send
