#include "tools/send/send.h"

#include <CLI/CLI.hpp>

#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "core/batch_file_read.h"
#include "text/utf8.h"
#include "tools/send/batch_command.h"
#include "tools/send/dry_run.h"
#include "tools/send/help_text.h"
#include "tools/send/input_checks.h"
#include "tools/send/keyring_options.h"
#include "tools/send/list_options.h"
#include "tools/send/pairs.h"

namespace tarvexo::sms_send {

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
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

  return RunPairs(pairs, settings, inputs.password, out, err, environment);
}

int ExitStatusOf(const BatchCounts& counts) {
  if (counts.Failed > 0 || counts.NotSent > 0 || counts.Unknown > 0) return kSomeFailed;
  if (counts.Refused > 0) return kSomeRefused;
  return kAllDone;
}

}  // namespace tarvexo::sms_send
