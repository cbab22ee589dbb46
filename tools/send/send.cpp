#include "tools/send/send.h"

#include <CLI/CLI.hpp>

#include <climits>
#include <exception>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "core/code_page.h"
#include "core/send_button.h"
#include "core/setting_checks.h"
#include "text/utf8.h"
#include "tools/send/batch_command.h"
#include "tools/send/dry_run.h"
#include "tools/send/keyring_options.h"
#include "tools/send/list_options.h"

namespace tarvexo::sms_send {

namespace {

constexpr char kFooter[] = R"(Each NUMBER MESSAGE pair is one press of the window's send button, in order,
with one HTTP client for the whole run (connection, cookies and request state
carry over). Texts are UTF-8 and are sent in the configured code page; LF and
CR LF in MESSAGE are line breaks and go out as CR LF. The password is never
taken from the command line: it is the PresetPassword setting, or with
--password-stdin the first line of standard input, or with --password-keyring
the desktop's keyring. From the first NUMBER on every argument is text; put
"--" before a NUMBER that begins with "-".

Keyring: the desktop's keyring (the Secret Service: GNOME Keyring, KeePassXC,
KWallet) holds one password per gateway (scheme, host and port of the URL)
and account, under "Tarvexo SMS". --save-password stores the first line of
standard input for the gateway of --url or GatewayUrl and the account of
--user or PresetAccountName, --forget-password removes it; both exit 0
without sending. No entry for --password-keyring, or no keyring answering
(no desktop session), is an input error: nothing is sent. The password is
never written anywhere else.

Defaults come from the settings file (GatewayUrl, PresetAccountName,
PresetPassword, CodePage, ReadTimeout, MaxReplySize, AcceptedReply,
RefusedReply); the options override them. Only a settings file that does not
exist means the built-in defaults: one that cannot be read, or holds a
malformed value, is an error.

What the gateway said: a 2xx reply whose text (decoded as the result line
shows it) matches --accepted-reply (AcceptedReply; by default a leading code
0, as in "0 发送成功") took the message: sent. One that matches
--refused-reply (RefusedReply; by default any other leading whole number, as
in "102 密码错误" or "-1") refused it: failed, nothing was sent. A 2xx reply
that matches neither is unknown. Both are ICU regular expressions, searched
for anywhere in the reply (anchor them with ^), AcceptedReply first. A 3xx or
4xx status is failed (the gateway would not take the request); a 5xx status,
a 1xx other than 100 or a status line without a code is unknown (the gateway,
or one behind a proxy, may have taken the message).

Limits: --read-timeout bounds each wait of a send on its own: the wait for
the connection, each wait for room to write the request, and each wait for
the next bytes of the reply (0: no limit). It does not bound the whole send:
a gateway that sends a byte now and then is waited for as long as it keeps
sending. --max-reply-size bounds the bytes of one reply, header and body
together (0: no limit); past it the send fails with "Reply too large.".

Every input is checked before anything is sent: the URL must be one this
client can use (plain http; another scheme needs a port), the code page must
keep ASCII as ASCII, the reply expressions must be regular expressions, every
text must be valid UTF-8, and the password line may hold at most 4096 bytes.

Output: for each send that got a reply, its result line on standard output,
and, when the reply refused the message or says neither, a line on standard
error saying so; for each failed send, the error message on standard error;
a refused send (number or message empty after trimming) gets a short note on
standard error.
On a terminal, control characters in these texts (other than TAB, LF and CR)
are shown as \xHH escapes; to a pipe or a file every byte is written as is.
When output cannot be written, no further send is made.

Batch: --batch FILE (instead of pairs) sends each row of FILE as one press of
the send button, with the same rules as a pair. FILE is CSV (RFC 4180), "-"
for standard input, as a spreadsheet saves it: UTF-8, UTF-16 with a
byte-order mark, or GB18030 (--encoding gb18030); rows ending in LF, CR LF or
CR; fields separated by commas, semicolons or TABs, as the header line shows.
The header names the number column (number, mobile, phone, 手机, 手机号,
手机号码, 号码 or 电话; --number-column NAME chooses) and the message column
(message, content, text, 内容, 短信内容 or 短信; --message-column NAME), any
letter case; other columns are read and left alone. --template TEXT (or
--template-file FILE) makes each row's message instead: {column} is that
row's cell, {{ and }} are braces. Numbers lose blanks, dashes, dots and
brackets, and full-width digits become ASCII.
The whole file is checked before the first send: a fault of the file is
reported as "FILE:LINE: reason" with exit status 2, and nothing is sent. A
row that cannot be sent (an empty number or message, a number that is no
phone number, a template's empty cell) is refused at the check, before
anything goes out; a row with the same number and message as an earlier one
is sent and noted, or refused with --skip-duplicates. --dry-run checks the
file and prints "LINE<TAB>NUMBER<TAB>SMS<TAB>MESSAGE" for each row it would
send, and a summary of what the batch would cost in SMS; it sends nothing and
writes no journal (exit 0, or 3 when rows would be refused). For each row
that got a reply, standard output has the row's LINE (the line where it
starts in the file), a TAB and the result line, in the order the rows end;
each failed or refused row, and each reply that refused the message or says
neither, is reported on standard error as "FILE:LINE: " and the error
message or note. At the end one summary line on standard error names the
batch and counts the rows in the file and how each ended: sent, failed (the
gateway refused it), not sent (nothing went out, or the batch stopped before
it), unknown (the send may have reached the gateway), refused, skipped (sent
by an earlier run), and the SMS the rows sent take. While the batch runs, a
terminal on standard error shows a progress line.

--parallel N sends on N clients at once, each with its own connection,
cookies and request state; the next row goes to the next free client, in
file order. With 1 (the default) one client serves the whole batch, as for
pairs. --rate N starts at most N posts a second across all clients.

Journal: every send that is not refused is recorded in the send journal
(setting JournalFile, by default $XDG_DATA_HOME/Tarvexo/sms-journal.sqlite)
before it goes out, and its outcome after; sms-journal lists it. --journal
names another file, --no-journal records nothing. A send that cannot be
recorded is not sent (it counts as not sent, and a batch stops there), nor
is one whose journal file was deleted or replaced since the run opened it.
A batch's rows carry the batch id (--batch-id, or the SHA-256 of the file's
bytes, shown in summaries as its first 8 and last 6 hex digits) and their
LINE. A run claims its batch in the journal before it reads it and holds the
claim until it ends, however it ends: a second run of the same batch, fresh
or --resume, exits 2 naming the process that is sending it. A batch id the
journal already holds is refused, so running a file twice by accident sends
nothing twice; --resume continues the batch: rows sent are skipped; rows
that may have reached the gateway (unknown, or still posting when their run
ended) are skipped and listed, unless --resend-unknown is given; failed and
not sent rows, and rows never tried, are sent, as the file has them now.
--resume needs a batch the journal holds: a file changed in any byte has
another default id, so give the original with --batch-id (a unique
beginning of it will do; "sms-journal --batches" lists them). It must go to
the same gateway URL and account as the batch went, and a row sent (or maybe
sent) must still hold the number and message it went with.

Interruption: the first SIGINT or SIGTERM during a batch starts no new post,
lets the posts in flight end (within ReadTimeout), prints the summary and
exits 130 (SIGINT) or 143 (SIGTERM); a second one abandons the posts in
flight, whose rows the journal then reads as unknown.

Exit status: 0 every send done (for a batch: every row sent, now or before);
1 at least one send failed, was not sent or is unknown, or the journal
failed after rows went out; 3 at least one refused and none of those;
2 usage, input, settings, batch file or journal error, or a batch another run
is sending or a resume cannot go on (nothing was sent); 4 output failed
(standard output or error could not be written); 130 or 143 batch
interrupted.)";

// One line per form of the command: the manual page's synopsis is made from
// them, and the options are listed below it anyway.
constexpr char kUsage[] =
    "Usage: sms-send [OPTIONS] NUMBER MESSAGE [NUMBER MESSAGE ...]\n"
    // One line, however long: the manual page's synopsis takes no continuation.
    "  or:  sms-send [OPTIONS] --batch FILE [--batch-id ID] [--resume] [--resend-unknown] "
    "[--rate N] [--parallel N] [--template TEXT] [--dry-run]\n"
    "  or:  sms-send [OPTIONS] --save-password | --forget-password\n";

// The usage line states the pairs, which CLI11 cannot say of a positional.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override { return kUsage; }
  std::string make_positionals(const CLI::App*) const override { return {}; }
};

// The longest password line that --password-stdin takes, in bytes: far above
// any password, far below what would fill memory from a stream without end.
constexpr std::size_t kMaxPasswordBytes = 4096;

// The options as they were given, before any check.
struct CommandLine {
  std::string url, user, codePage, readTimeout, maxReplySize, acceptedReply, refusedReply;
  bool urlGiven = false, userGiven = false, codePageGiven = false, readTimeoutGiven = false,
       maxReplySizeGiven = false, acceptedReplyGiven = false, refusedReplyGiven = false;
  bool passwordStdin = false;
  bool passwordKeyring = false, savePassword = false, forgetPassword = false;
  std::vector<std::string> pairs;
};

// What the sends use once every input has passed its check.
struct Inputs {
  AppSettings settings;
  std::string password;  // UTF-8
};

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

  if (line.urlGiven && !text::IsValidUtf8(line.url)) return "--url is not valid UTF-8";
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
  if (line.maxReplySizeGiven) {
    const auto bytes = ParseByteCount(line.maxReplySize);
    if (!bytes)
      return "--max-reply-size must be 0 or more bytes (a whole number), not " +
             QuotedValue(line.maxReplySize);
    values.MaxReplySize = *bytes;
  }

  for (const auto& [given, text, option, setting, value] :
       {std::tuple{line.acceptedReplyGiven, &line.acceptedReply, "--accepted-reply ",
                   "the setting AcceptedReply ", &values.AcceptedReply},
        std::tuple{line.refusedReplyGiven, &line.refusedReply, "--refused-reply ",
                   "the setting RefusedReply ", &values.RefusedReply}}) {
    if (given) *value = *text;
    if (const std::string why = ReplyPatternProblem(*value); !why.empty())
      return (given ? option : setting) + QuotedValue(*value) + " " + why;
  }

  if (line.userGiven && !text::IsValidUtf8(line.user)) return "--user is not valid UTF-8";
  if (line.userGiven) values.PresetAccountName = line.user;
  for (std::size_t i = 0; i < line.pairs.size(); ++i)
    if (!text::IsValidUtf8(line.pairs[i]))
      return std::string(i % 2 == 0 ? "the NUMBER" : "the MESSAGE") + " of pair " +
             std::to_string(i / 2 + 1) + " is not valid UTF-8";

  inputs.password = values.PresetPassword;
  if (line.passwordStdin) {
    const std::optional<std::string> password = ReadPasswordLine(in);
    if (!password)
      return "the password line on standard input is longer than " +
             std::to_string(kMaxPasswordBytes) + " bytes";
    if (!text::IsValidUtf8(*password)) return "the password on standard input is not valid UTF-8";
    inputs.password = *password;
  }
  return {};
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
  app.add_flag("--password-keyring", line.passwordKeyring,
               "Take the password from the desktop's keyring")
      ->excludes("--password-stdin");
  auto* saveOption =
      app.add_flag("--save-password", line.savePassword,
                   "Store the first line of standard input in the keyring, send nothing")
          ->excludes("--password-stdin")
          ->excludes("--password-keyring");
  app.add_flag("--forget-password", line.forgetPassword,
               "Remove the password from the keyring, send nothing")
      ->excludes(saveOption)
      ->excludes("--password-stdin")
      ->excludes("--password-keyring");
  auto* codePageOption =
      app.add_option("--code-page", line.codePage, "ANSI code page number (setting CodePage)")
          ->type_name("N");
  auto* readTimeoutOption =
      app.add_option("--read-timeout", line.readTimeout,
                     "Longest wait for the gateway in ms, 0 for none (setting ReadTimeout)")
          ->type_name("MS");
  auto* maxReplySizeOption =
      app.add_option("--max-reply-size", line.maxReplySize,
                     "Most bytes of one reply, 0 for no limit (setting MaxReplySize)")
          ->type_name("BYTES");
  auto* acceptedReplyOption =
      app.add_option("--accepted-reply", line.acceptedReply,
                     "A 2xx reply that matches this regular expression took the message "
                     "(setting AcceptedReply)")
          ->type_name("REGEX");
  auto* refusedReplyOption =
      app.add_option("--refused-reply", line.refusedReply,
                     "A 2xx reply that matches this refused the message (setting RefusedReply)")
          ->type_name("REGEX");
  std::string journalFile;
  bool noJournal = false;
  auto* journalOption =
      app.add_option("--journal", journalFile, "Record the sends in FILE (setting JournalFile)")
          ->type_name("FILE");
  app.add_flag("--no-journal", noJournal, "Record nothing")->excludes(journalOption);
  BatchRunOptions batch;
  std::string rate, parallel;
  auto* batchOption =
      app.add_option("--batch", batch.FileName,
                     "Send each row of the CSV file FILE (\"-\": standard input)")
          ->type_name("FILE");
  auto* batchIdOption =
      app.add_option("--batch-id", batch.BatchId,
                     "The batch's id in the journal (default: the file's SHA-256); with "
                     "--resume, a unique beginning of it will do")
          ->type_name("ID")
          ->needs(batchOption);
  auto* resumeOption =
      app.add_flag("--resume", batch.Resume, "Continue the batch: send only the rows not sent yet")
          ->needs(batchOption);
  app.add_flag("--resend-unknown", batch.ResendUnknown,
               "With --resume, send again the rows that may have reached the gateway")
      ->needs(resumeOption);
  app.add_option("--rate", rate, "Start at most N posts a second (default: no limit)")
      ->type_name("N")
      ->needs(batchOption);
  app.add_option("--parallel", parallel, "Send on N clients at once, 1 to 16 (default 1)")
      ->type_name("N")
      ->needs(batchOption);
  ListOptionsGiven list;
  bool dryRun = false;
  const auto listOption = [&](const char* name, std::string& value, const char* help,
                              const char* type) {
    return app.add_option(name, value, help)->type_name(type)->needs(batchOption);
  };
  listOption("--encoding", list.Encoding,
             "The file's encoding: auto (a byte-order mark, else UTF-8), utf-8, utf-16 or "
             "gb18030 (also GBK)",
             "ENC");
  listOption("--separator", list.Separator,
             "The field separator: \",\", \";\" or tab (default: found from the header)", "SEP");
  listOption("--number-column", list.NumberColumn, "The column of the numbers", "NAME");
  auto* messageColumnOption =
      listOption("--message-column", list.MessageColumn, "The column of the messages", "NAME");
  auto* templateOption = listOption(
      "--template", list.Template,
      "Each row's message: TEXT with {column} replaced by the row's cell", "TEXT");
  listOption("--template-file", list.TemplateFile, "The template is the text of FILE", "FILE")
      ->excludes(templateOption)
      ->excludes(messageColumnOption);
  templateOption->excludes(messageColumnOption);
  app.add_flag("--skip-duplicates", list.SkipDuplicates,
               "Leave out a row with the same number and message as an earlier one")
      ->needs(batchOption);
  app.add_flag("--dry-run", dryRun,
               "Check the file and show what each row would send and cost; send nothing")
      ->needs(batchOption)
      ->excludes(resumeOption);
  saveOption->excludes(batchOption);
  batchOption->excludes("--forget-password");
  // A batch resumes from the journal, so it cannot do without one.
  resumeOption->excludes("--no-journal");
  app.add_option("pairs", line.pairs, "NUMBER MESSAGE [NUMBER MESSAGE ...]")
      ->type_name("NUMBER MESSAGE");
  app.set_version_flag("--version", "sms-send " TARVEXO_SMS_VERSION,
                       "Print the program's version and exit");

  if (const std::optional<int> status = tools::ParseArguments(app, args, out, err)) return *status;
  const std::vector<std::string>& pairs = line.pairs;
  const bool batchGiven = batchOption->count() > 0;
  BatchOptions listOptions;
  if (batchGiven) {
    std::string problem;
    if (!pairs.empty())
      problem = "--batch and NUMBER MESSAGE pairs exclude each other: give one or the other";
    else if (batch.FileName == "-" && line.passwordStdin)
      problem = "--batch - and --password-stdin both read standard input: put the batch in a "
                "file, or the password in the settings";
    else if (batch.FileName.empty())
      problem = "--batch needs a FILE name, or \"-\" for standard input";
    else if (batchIdOption->count() > 0 && batch.BatchId.empty())
      problem = "--batch-id must not be empty";
    else if (!text::IsValidUtf8(batch.BatchId))
      problem = "--batch-id is not valid UTF-8";
    else if (problem = ReadBatchNumbers(rate, parallel, batch); problem.empty())
      problem = ReadListOptions(list, listOptions);
    if (!problem.empty()) return tools::UsageError("sms-send", problem, err);
  } else if (line.savePassword || line.forgetPassword) {
    if (!pairs.empty())
      return tools::UsageError(
          "sms-send",
          std::string(line.savePassword ? "--save-password" : "--forget-password") +
              " sends nothing: give no NUMBER MESSAGE pairs",
          err);
  } else if (pairs.empty() || pairs.size() % 2 != 0) {
    return tools::UsageError("sms-send",
                             pairs.empty() ? "nothing to send: give at least one NUMBER MESSAGE pair"
                                           : "every NUMBER needs its MESSAGE",
                             err);
  }
  line.urlGiven = urlOption->count() > 0;
  line.userGiven = userOption->count() > 0;
  line.codePageGiven = codePageOption->count() > 0;
  line.readTimeoutGiven = readTimeoutOption->count() > 0;
  line.maxReplySizeGiven = maxReplySizeOption->count() > 0;
  line.acceptedReplyGiven = acceptedReplyOption->count() > 0;
  line.refusedReplyGiven = refusedReplyOption->count() > 0;

  const LoadedSettings loaded = environment.loadSettings();
  if (!loaded.Problems.empty()) {
    for (const auto& problem : loaded.Problems) err << "sms-send: " << problem.Fault << '\n';
    return kUsageError;
  }
  // --save-password reads its line as --password-stdin does, with the same checks.
  if (line.savePassword) line.passwordStdin = true;
  Inputs inputs;
  if (const std::string problem = CheckInputs(line, loaded.Values, in, inputs); !problem.empty()) {
    err << "sms-send: " << problem << '\n';
    return kUsageError;
  }
  AppSettings& settings = inputs.settings;
  if (line.savePassword || line.forgetPassword || line.passwordKeyring) {
    const KeyringOutcome outcome =
        line.savePassword     ? SavePassword(settings, inputs.password, environment.keyring)
        : line.forgetPassword ? ForgetPassword(settings, environment.keyring)
                              : PasswordFromKeyring(settings, environment.keyring, inputs.password);
    if (!outcome.Ok) {
      err << "sms-send: " << outcome.Message << '\n';
      return kUsageError;
    }
    if (!line.passwordKeyring) {
      out << outcome.Message << '\n';
      return tools::OutputWritten(out, err) ? kAllDone : kOutputFailed;
    }
  }
  if (journalOption->count() > 0) settings.JournalFile = journalFile;
  if (noJournal) settings.JournalFile.clear();
  if (batchGiven) {
    // Checked whole before anything is sent.
    std::optional<BatchFile> file;
    try {
      file.emplace(ReadBatchFile(batch.FileName, in, listOptions));
    } catch (const BatchFileError& e) {
      err << e.what() << '\n';
      return kUsageError;
    }
    if (dryRun)
      return DryRun(*file, batch.FileName, batch.BatchId.empty() ? file->Sha256() : batch.BatchId, out,
                    err);
    return RunBatch(batch, *file, settings, inputs.password, out, err, environment);
  }

  SendButton button(settings, inputs.password, environment.connections, environment.clock);
  BatchCounts counts;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const PressOutcome press = button.Press(pairs[i], pairs[i + 1]);
    const std::string send = "send " + std::to_string(i / 2 + 1);
    for (const std::string& notice : press.Notices) err << "sms-send: " << notice << '\n';
    counts.Add(press.End());
    if (press.Send.Replied) {
      out << press.Text << '\n';
      if (!press.ReplyNote.empty()) err << "sms-send: " << send << ": " << press.ReplyNote << '\n';
    } else if (press.End() == SendEnd::Refused) {
      err << "sms-send: " << send << " refused: " << press.Text << '\n';
    } else {
      err << press.Text << '\n';
    }
    if (!press.Send.RecordingProblem.empty())
      err << "sms-send: " << press.Send.RecordingProblem << '\n';
    if (!tools::OutputWritten(out, err)) {
      // Standard error may be the stream that failed; then this is lost too.
      err << "sms-send: output failed: could not write to standard "
          << (out.good() ? "error" : "output") << "; stopped after send " << i / 2 + 1
          << " of " << pairs.size() / 2 << '\n';
      return kOutputFailed;
    }
  }
  return ExitStatusOf(counts);
}

int ExitStatusOf(const BatchCounts& counts) {
  if (counts.Failed > 0 || counts.NotSent > 0 || counts.Unknown > 0) return kSomeFailed;
  if (counts.Refused > 0) return kSomeRefused;
  return kAllDone;
}

}  // namespace tarvexo::sms_send
