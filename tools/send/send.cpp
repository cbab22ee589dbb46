/*
 * Turns sms-send's arguments into one run: a password given as an option is refused before any
 * parsing, CLI11 then reads the options, and the combinations it cannot express are checked by
 * hand. Settings are loaded and the inputs and password read; keyring-only runs end there with
 * their message. Otherwise the journal options are applied and the run goes to a batch (read whole
 * first), a dry run of it, or the NUMBER MESSAGE pairs. Nothing is sent before all these checks
 * pass.
 */
#include "tools/send/send.h"

#include <CLI/CLI.hpp>

#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "core/batch_file_read.h"
#include "text/utf8.h"
#include "tools/common/help_formatter.h"
#include "tools/send/batch_command.h"
#include "tools/send/dry_run.h"
#include "tools/send/help_text.h"
#include "tools/send/input_checks.h"
#include "tools/send/keyring_options.h"
#include "tools/send/list_options.h"
#include "tools/send/pairs.h"

namespace tarvexo::sms_send {

namespace {

// A password typed on the command line is seen by every user of the machine
// (ps, /proc) and kept in the shell's history: it is not taken anywhere,
// before the pairs or among them, but only after a "--".
std::optional<int> RefusePasswordOption(const std::vector<std::string>& args,
                                        std::ostream& err) {
  // Stops at the first "--", so a message whose text is "--password" after it is not mistaken for
  // the option.
  for (const std::string& argument : args) {
    if (argument == "--") break;
    if (argument != "--password" && !argument.starts_with("--password=")) continue;
    err << "sms-send: --password is not taken: a password on the command line is seen by "
           "every user of this machine; give it with --password-stdin (typed at a prompt, or "
           "piped), --password-file FILE or --password-keyring "
        << tools::SeeHelp("sms-send") << '\n';
    return kUsageError;
  }
  return std::nullopt;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const Environment& environment) {
  CLI::App app(kDescription, "sms-send");
  app.formatter(std::make_shared<tools::HelpFormatter>(HelpText()));
  // From the first NUMBER on every argument is text, even one beginning with "-".
  app.positionals_at_end();
  CommandLine line;
  auto* urlOption =
      app.add_option("--url", line.url, "gateway URL (setting GatewayUrl)")->type_name("URL");
  auto* userOption =
      app.add_option("--user", line.user, "account name (setting PresetAccountName)")
          ->type_name("NAME");
  auto* passwordStdinOption = app.add_flag(
      "--password-stdin", line.passwordStdin, "read the password: a prompt, or a piped line");
  auto* passwordFileOption =
      app.add_option("--password-file", line.passwordFile, "read it from a file of mode 600")
          ->type_name("FILE")
          ->excludes(passwordStdinOption);
  app.add_flag("--password-keyring", line.passwordKeyring, "take it from the desktop's keyring")
      ->excludes(passwordStdinOption)
      ->excludes(passwordFileOption);
  // Excludes --password-stdin because a save without --password-file turns that reading on itself
  // further down.
  auto* saveOption =
      app.add_flag("--save-password", line.savePassword,
                   "keep the password read in the keyring")
          ->excludes(passwordStdinOption)
          ->excludes("--password-keyring");
  // Forgetting needs no password, so every way of giving one is refused with it.
  app.add_flag("--forget-password", line.forgetPassword, "remove it from the keyring")
      ->excludes(saveOption)
      ->excludes(passwordStdinOption)
      ->excludes(passwordFileOption)
      ->excludes("--password-keyring");
  auto* codePageOption =
      app.add_option("--code-page", line.codePage, "ANSI code page (setting CodePage)")
          ->type_name("NUMBER");
  auto* readTimeoutOption =
      app.add_option("--read-timeout", line.readTimeout, "longest wait, 0: none (ReadTimeout)")
          ->type_name("MS");
  auto* maxReplySizeOption =
      app.add_option("--max-reply-size", line.maxReplySize,
                     "most bytes of a reply, 0: any (MaxReplySize)")
          ->type_name("BYTES");
  auto* acceptedReplyOption =
      app.add_option("--accepted-reply", line.acceptedReply, "a 2xx reply that took it")
          ->type_name("REGEX");
  auto* refusedReplyOption =
      app.add_option("--refused-reply", line.refusedReply, "a 2xx reply that refused it")
          ->type_name("REGEX");
  std::string journalFile;
  bool noJournal = false;
  bool quiet = false;
  auto* journalOption =
      app.add_option("--journal", journalFile, "record the sends in FILE (JournalFile)")
          ->type_name("FILE");
  app.add_flag("--no-journal", noJournal, "record nothing")->excludes(journalOption);
  app.add_flag("--quiet", quiet, "no progress line and no summary");
  BatchRunOptions batch;
  // Kept as text here; ReadBatchNumbers turns them into numbers among the other batch checks.
  std::string rate, parallel;
  auto* batchOption =
      app.add_option("--batch", batch.FileName, "send each row of a CSV file (-: stdin)")
          ->type_name("FILE");
  auto* batchIdOption =
      app.add_option("--batch-id", batch.BatchId, "the batch's id (default: its SHA-256)")
          ->type_name("ID")
          ->needs(batchOption);
  auto* resumeOption =
      app.add_flag("--resume", batch.Resume, "send only the rows not sent yet")
          ->needs(batchOption);
  app.add_flag("--resend-unknown", batch.ResendUnknown,
               "also those that may have gone out")
      ->needs(resumeOption);
  app.add_option("--rate", rate, "start at most this many posts a second")
      ->type_name("PER_SECOND")
      ->needs(batchOption);
  app.add_option("--parallel", parallel, "clients at once, 1 to 16 (default 1)")
      ->type_name("CLIENTS")
      ->needs(batchOption);
  ListOptionsGiven list;
  bool dryRun = false;
  // Every list option goes through this helper, so each of them needs --batch.
  const auto listOption = [&](const char* name, std::string& value, const char* help,
                              const char* type) {
    return app.add_option(name, value, help)->type_name(type)->needs(batchOption);
  };
  listOption("--encoding", list.Encoding, "auto, utf-8, utf-16 or gb18030", "ENCODING");
  listOption("--separator", list.Separator, "\",\", \";\" or tab (default: from the header)",
             "CHAR");
  listOption("--number-column", list.NumberColumn, "the column of the numbers", "COLUMN");
  auto* messageColumnOption =
      listOption("--message-column", list.MessageColumn, "the column of the messages", "COLUMN");
  auto* templateOption = listOption("--template", list.Template,
                                    "each row's message, {column} for its cells", "TEXT");
  listOption("--template-file", list.TemplateFile, "the template is the file's text", "FILE")
      ->excludes(templateOption)
      ->excludes(messageColumnOption);
  // With the two excludes of --template-file, the three ways of giving the message exclude each
  // other pairwise.
  templateOption->excludes(messageColumnOption);
  app.add_flag("--skip-duplicates", list.SkipDuplicates, "refuse a row that repeats one")
      ->needs(batchOption);
  app.add_flag("--dry-run", dryRun, "show what each row would send and cost; send nothing")
      ->needs(batchOption)
      ->excludes(resumeOption);
  // A saved password belongs to a keyring-only run, which sends nothing, so neither keyring change
  // goes with a batch.
  saveOption->excludes(batchOption);
  batchOption->excludes("--forget-password");
  // A batch resumes from the journal, so it cannot do without one.
  resumeOption->excludes("--no-journal");
  app.add_option("pairs", line.pairs, "NUMBER MESSAGE [NUMBER MESSAGE ...]")
      ->type_name("NUMBER MESSAGE");
  app.set_version_flag("--version", "sms-send " TARVEXO_SMS_VERSION, "print the version and exit");
  app.get_help_ptr()->description("print this help and exit");

  // Runs on the raw arguments before parsing, so the refusal comes even when parsing would fail
  // for another reason.
  if (const std::optional<int> status = RefusePasswordOption(args, err)) return *status;
  if (const std::optional<int> status = tools::ParseArguments(app, args, out, err)) return *status;
  const std::vector<std::string>& pairs = line.pairs;
  // The pairs are the arguments' tail. All of them are text when a "--"
  // came before the first NUMBER; else an option among them was misplaced.
  const std::size_t firstText = args.size() - pairs.size();
  // firstText 0 is tested first, so args[firstText - 1] is never read before the start.
  if (firstText == 0 || args[firstText - 1] != "--")
    if (const auto status = tools::OptionAmongText(app, pairs, "the first NUMBER", err))
      return *status;
  const bool batchGiven = batchOption->count() > 0;
  BatchOptions listOptions;
  // Each check runs only when those before it passed, so one problem is reported; the list options
  // are read only once the rate and client count were read without a problem.
  if (batchGiven) {
    std::string problem;
    if (!pairs.empty())
      problem = "--batch and NUMBER MESSAGE pairs exclude each other: give one or the other";
    else if (batch.FileName == "-" && line.passwordStdin)
      problem = "--batch - and --password-stdin both read standard input: put the batch in a "
                "file, or read the password with --password-file FILE";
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
    // A keyring-only run takes no pairs; whether a password is needed is decided later by
    // CheckInputs.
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
  // count() tells an option that was given, even with an empty or zero value, from one left out.
  line.urlGiven = urlOption->count() > 0;
  line.userGiven = userOption->count() > 0;
  line.codePageGiven = codePageOption->count() > 0;
  line.readTimeoutGiven = readTimeoutOption->count() > 0;
  line.maxReplySizeGiven = maxReplySizeOption->count() > 0;
  line.acceptedReplyGiven = acceptedReplyOption->count() > 0;
  line.refusedReplyGiven = refusedReplyOption->count() > 0;

  // Every problem of the settings is shown, not just the first, and the run ends with nothing
  // sent.
  const LoadedSettings loaded = environment.loadSettings();
  if (!loaded.Problems.empty()) {
    for (const auto& problem : loaded.Problems) err << "sms-send: " << problem.Fault << '\n';
    return kUsageError;
  }
  // --save-password reads its line as --password-stdin does, with the same
  // checks, unless it comes from a file.
  if (line.savePassword && line.passwordFile.empty()) line.passwordStdin = true;
  // False for keyring-only runs and a dry run, the runs that post nothing.
  line.sends = !line.savePassword && !line.forgetPassword && !dryRun;
  Inputs inputs;
  if (const std::string problem =
          CheckInputs(line, loaded.Values, in, environment.promptPassword, inputs);
      !problem.empty()) {
    err << "sms-send: " << problem << '\n';
    return kUsageError;
  }
  AppSettings& settings = inputs.settings;
  // Saving and forgetting end the run here with the keyring's message; --password-keyring only
  // fills inputs.password and goes on to the sends.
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
      // The status depends on whether the message reached standard output.
      return tools::OutputWritten(out, err) ? kAllDone : kOutputFailed;
    }
  }
  // --journal and --no-journal exclude each other, so at most one of these changes the JournalFile
  // setting.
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
    // Without --batch-id the file's SHA-256 stands as the batch id, as the option's help says.
    if (dryRun)
      return DryRun(*file, batch.FileName, batch.BatchId.empty() ? file->Sha256() : batch.BatchId, out,
                    err);
    return RunBatch(batch, *file, settings, inputs.password, quiet, out, err, environment);
  }

  return RunPairs(pairs, settings, inputs.password, out, err, environment);
}

// Any row that failed, did not go out or may have gone out outranks refusals: Failed 0, Unknown 1,
// Refused 2 gives kSomeFailed; no counts at all give kAllDone.
int ExitStatusOf(const BatchCounts& counts) {
  if (counts.Failed > 0 || counts.NotSent > 0 || counts.Unknown > 0) return kSomeFailed;
  if (counts.Refused > 0) return kSomeRefused;
  return kAllDone;
}

}  // namespace tarvexo::sms_send
