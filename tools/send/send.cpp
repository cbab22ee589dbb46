#include "tools/send/send.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <exception>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/code_page.h"
#include "app/journal_recorder.h"
#include "app/send_text.h"
#include "app/setting_checks.h"
#include "gateway/errors.h"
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
PresetPassword, CodePage, ReadTimeout); the options override them. Only a
settings file that does not exist means the built-in defaults: one that
cannot be read, or holds a malformed value, is an error.

Every input is checked before anything is sent: the URL must be one this
client can use (plain http; another scheme needs a port), the code page must
keep ASCII as ASCII, every text must be valid UTF-8, and the password line
may hold at most 4096 bytes.

Output: for each send that got a reply, its result line on standard output;
for each failed send, the error message on standard error; a refused send
(number or message empty after trimming) gets a short note on standard error.
On a terminal, control characters in these texts (other than TAB, LF and CR)
are shown as \xHH escapes; to a pipe or a file every byte is written as is.
When output cannot be written, no further send is made.

Journal: every send that is not refused is recorded in the send journal
(setting JournalFile, by default $XDG_DATA_HOME/Tarvexo/sms-journal.sqlite)
before it goes out, and its outcome after; sms-journal lists it. --journal
names another file, --no-journal records nothing. A send that cannot be
recorded is not sent (it counts as failed).

Exit status: 0 every send done; 1 at least one send failed; 3 at least one
refused and none failed; 2 usage, input or settings error (nothing was sent);
4 output failed (standard output or error could not be written).)";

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

// The longest password line that --password-stdin takes, in bytes: far above
// any password, far below what would fill memory from a stream without end.
constexpr std::size_t kMaxPasswordBytes = 4096;

// The options as they were given, before any check.
struct CommandLine {
  std::string url, user, codePage, readTimeout;
  bool urlGiven = false, userGiven = false, codePageGiven = false, readTimeoutGiven = false;
  bool passwordStdin = false;
  std::vector<std::string> pairs;
};

// What the sends use once every input has passed its check.
struct Inputs {
  AppSettings settings;
  std::string password;  // UTF-8
};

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

// The first line of the input, less its final LF or CR LF; nothing when it
// is longer than kMaxPasswordBytes. Reads no further than that.
std::optional<std::string> ReadPasswordLine(std::istream& in) {
  std::string line;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      break;
    }
    // One byte more than allowed may still be the CR of a CR LF.
    if (line.size() > kMaxPasswordBytes) return std::nullopt;
    line += static_cast<char>(c);
  }
  if (line.size() > kMaxPasswordBytes) return std::nullopt;
  return line;
}

// Every check of the inputs, in one place and before anything is sent. The
// options override the settings. Returns the first problem as a message, or
// "" with `inputs` filled in.
std::string CheckInputs(const CommandLine& line, const AppSettings& settings, std::istream& in,
                        Inputs& inputs) {
  inputs.settings = settings;
  AppSettings& values = inputs.settings;

  if (line.urlGiven && !IsValidUtf8(line.url)) return "--url is not valid UTF-8";
  if (line.urlGiven) values.GatewayUrl = line.url;
  if (const std::string why = GatewayUrlProblem(values.GatewayUrl); !why.empty())
    return (line.urlGiven ? "--url " : "the setting GatewayUrl ") +
           QuotedValue(values.GatewayUrl) + " " + why;

  if (line.codePageGiven) {
    const auto number = ParseNonNegative(line.codePage);
    if (!number || *number == 0)
      return "--code-page must be the number of a code page, such as 936, not " +
             QuotedValue(line.codePage);
    values.CodePage = *number;
  }
  if (const std::string why = CodePageProblem(values.CodePage); !why.empty())
    return (line.codePageGiven ? "--code-page " : "the setting CodePage ") +
           std::to_string(values.CodePage) + " " + why;

  if (line.readTimeoutGiven) {
    const auto ms = ParseNonNegative(line.readTimeout);
    if (!ms)
      return "--read-timeout must be 0 or more milliseconds (a whole number, at most " +
             std::to_string(INT_MAX) + "), not " + QuotedValue(line.readTimeout);
    values.ReadTimeout = *ms;
  }

  if (line.userGiven && !IsValidUtf8(line.user)) return "--user is not valid UTF-8";
  if (line.userGiven) values.PresetAccountName = line.user;
  for (std::size_t i = 0; i < line.pairs.size(); ++i)
    if (!IsValidUtf8(line.pairs[i]))
      return std::string(i % 2 == 0 ? "the NUMBER" : "the MESSAGE") + " of pair " +
             std::to_string(i / 2 + 1) + " is not valid UTF-8";

  inputs.password = values.PresetPassword;
  if (line.passwordStdin) {
    const std::optional<std::string> password = ReadPasswordLine(in);
    if (!password)
      return "the password line on standard input is longer than " +
             std::to_string(kMaxPasswordBytes) + " bytes";
    if (!IsValidUtf8(*password)) return "the password on standard input is not valid UTF-8";
    inputs.password = *password;
  }
  return {};
}

// Output that cannot be written ends the run: a script must not take lost
// result lines for success, and further sends would be lost the same way.
bool OutputWritten(std::ostream& out, std::ostream& err) {
  out.flush();
  err.flush();
  return out.good() && err.good();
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
  CommandLine line;
  auto* urlOption =
      app.add_option("--url", line.url, "Gateway URL (setting GatewayUrl)")->type_name("URL");
  auto* userOption =
      app.add_option("--user", line.user, "Account name (setting PresetAccountName)")
          ->type_name("NAME");
  app.add_flag("--password-stdin", line.passwordStdin,
               "Read the password from the first line of standard input");
  auto* codePageOption =
      app.add_option("--code-page", line.codePage, "ANSI code page number (setting CodePage)")
          ->type_name("N");
  auto* readTimeoutOption =
      app.add_option("--read-timeout", line.readTimeout,
                     "Reply time limit in ms, 0 for none (setting ReadTimeout)")
          ->type_name("MS");
  std::string journalFile;
  bool noJournal = false;
  auto* journalOption =
      app.add_option("--journal", journalFile, "Record the sends in FILE (setting JournalFile)")
          ->type_name("FILE");
  app.add_flag("--no-journal", noJournal, "Record nothing")->excludes(journalOption);
  app.add_option("pairs", line.pairs, "NUMBER MESSAGE [NUMBER MESSAGE ...]")
      ->type_name("NUMBER MESSAGE");
  app.set_version_flag("--version", "sms-send " TARVEXO_SMS_VERSION,
                       "Print the program's version and exit");

  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return OutputWritten(out, err) ? kAllDone : kOutputFailed;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << '\n';
    return OutputWritten(out, err) ? kAllDone : kOutputFailed;
  } catch (const CLI::ParseError& e) {
    err << "sms-send: " << e.what() << "\nRun with --help for usage.\n";
    return kUsageError;
  }
  const std::vector<std::string>& pairs = line.pairs;
  if (pairs.empty() || pairs.size() % 2 != 0) {
    err << (pairs.empty() ? "sms-send: nothing to send: give at least one NUMBER MESSAGE pair"
                          : "sms-send: every NUMBER needs its MESSAGE")
        << "\nRun with --help for usage.\n";
    return kUsageError;
  }
  line.urlGiven = urlOption->count() > 0;
  line.userGiven = userOption->count() > 0;
  line.codePageGiven = codePageOption->count() > 0;
  line.readTimeoutGiven = readTimeoutOption->count() > 0;

  const LoadedSettings loaded = environment.loadSettings();
  if (!loaded.Problems.empty()) {
    for (const auto& problem : loaded.Problems) err << "sms-send: " << problem << '\n';
    return kUsageError;
  }
  Inputs inputs;
  if (const std::string problem = CheckInputs(line, loaded.Values, in, inputs); !problem.empty()) {
    err << "sms-send: " << problem << '\n';
    return kUsageError;
  }
  AppSettings& settings = inputs.settings;
  if (journalOption->count() > 0) settings.JournalFile = journalFile;
  if (noJournal) settings.JournalFile.clear();
  const CodePage codePage(settings.CodePage);  // checked: it has a converter

  CommandLineForm form;
  form.TypedUserName = settings.PresetAccountName;
  form.UserName = codePage.FromUtf8(form.TypedUserName);
  form.Password = codePage.FromUtf8(inputs.password);

  TIdHTTP http(environment.connections);
  http.ReadTimeout = settings.ReadTimeout;
  SendCommand command(http, form, codePage, codePage.FromUtf8(settings.GatewayUrl),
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
    form.Tel = codePage.FromUtf8(form.TypedTel);
    form.SmsCon = codePage.FromUtf8(form.TypedSmsCon);
    form.Display = kDisplaySeed;
    const Refusal refusal = CheckRefusal(form.Tel, form.SmsCon);
    try {
      if (command.Run() == SendOutcome::Done) {
        out << codePage.ToUtf8(std::string_view(form.Display).substr(kAppendedLineStart))
            << '\n';
      } else {
        ++refused;
        err << "sms-send: send " << i / 2 + 1 << " refused: " << RefusalNote(refusal) << '\n';
      }
    } catch (const std::exception& e) {
      ++failed;
      err << codePage.ToUtf8(ErrorBoxText(MessageOf(e), codePage)) << '\n';
    }
    if (!command.RecordingProblem().empty()) err << "sms-send: " << command.RecordingProblem() << '\n';
    if (!OutputWritten(out, err)) {
      // Standard error may be the stream that failed; then this is lost too.
      err << "sms-send: output failed: could not write to standard "
          << (out.good() ? "error" : "output") << "; stopped after send " << i / 2 + 1
          << " of " << pairs.size() / 2 << '\n';
      return kOutputFailed;
    }
  }
  if (failed > 0) return kSomeFailed;
  if (refused > 0) return kSomeRefused;
  return kAllDone;
}

}  // namespace tarvexo::sms_send
