#include "tools/journal/list.h"

#include <CLI/CLI.hpp>

#include <ostream>

#include "journal/csv_export.h"
#include "journal/journal.h"
#include "tools/journal/batches.h"
#include "tools/journal/json_lines.h"
#include "tools/journal/table.h"
#include "tools/journal/time_arg.h"

namespace tarvexo::sms_journal {

namespace {

constexpr int kDefaultWidth = 80;

constexpr char kFooter[] = R"(Lists the sends recorded by the window and by sms-send, newest first.

TIME is an ISO 8601 date or date-time (2024-03-01, 2024-03-01T13:05,
2024-03-01 13:05:09, 2024-03-01T05:05:09Z, 2024-03-01T13:05+08:00), in local
time unless it carries Z or an offset. --since takes the rows started at or
after it; --until the rows started before its end: a date takes in that
whole day, a time to the minute that whole minute.

Statuses:
  posting   recorded before the first byte went out; the send is under way
  sent      the gateway took it: a 2xx reply that matches AcceptedReply
            (result: its reply)
  failed    the gateway refused it: a 2xx reply that matches RefusedReply, or
            a 3xx or 4xx status (result: the reply or the status line);
            nothing was sent
  not-sent  the post failed before anything was written; sending again is safe
  unknown   the gateway may have sent the SMS: a 2xx reply that matches
            neither, a 5xx status or one without a code, a post that failed
            after the request began to go out, or a program that ended while
            posting

Batches: --batches lists the batches sms-send has sent instead, newest first:
each one's id (shortened as its summaries show it: the first 8 and last 6
hex digits of a file's SHA-256), the file it was last sent from, its first
and last send, and its lines counted by their latest status, as a resume
reads them (posting: a run is sending it now). --batch takes a batch's whole
id, a unique beginning of it, or the shortened id.

Formats: table (default) fits the terminal: local time, status, number, and
message and result cut to the width. csv is RFC 4180 in UTF-8 with a header
row and every column. json is JSON Lines with every column.

The journal is the JournalFile setting (default
$XDG_DATA_HOME/Tarvexo/sms-journal.sqlite); --journal names another file.

Exit status: 0 listed (also when nothing matches); 2 usage error, or the
journal cannot be read.)";

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const Environment& environment) {
  CLI::App app("Lists the send journal.", "sms-journal");
  app.footer(kFooter);
  std::string path, since, until, number, batch, format = "table";
  std::vector<std::string> statuses;
  auto* journalOption = app.add_option("--journal", path, "The journal file (setting JournalFile)")
                            ->type_name("FILE");
  app.add_option("--since", since, "Rows started at or after TIME")->type_name("TIME");
  app.add_option("--until", until, "Rows started before the end of TIME")->type_name("TIME");
  app.add_option("--status", statuses, "Rows of these statuses only")
      ->type_name("S[,S...]")
      ->delimiter(',')
      ->check(CLI::IsMember({"posting", "sent", "failed", "not-sent", "unknown"}));
  app.add_option("--number", number, "Rows sent to this number only")->type_name("N");
  app.add_option("--batch", batch, "Rows of this batch only (a unique beginning of its id will do)")
      ->type_name("ID");
  bool batches = false;
  app.add_flag("--batches", batches,
               "List the batches instead: id, file, first and last send, lines per status")
      ->excludes("--batch")
      ->excludes("--status")
      ->excludes("--number")
      ->excludes("--since")
      ->excludes("--until");
  app.add_option("--format", format, "table, csv or json")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"table", "csv", "json"}));
  app.set_version_flag("--version", "sms-journal " TARVEXO_SMS_VERSION,
                       "Print the program's version and exit");

  const auto usage = [&](const std::string& message) {
    err << "sms-journal: " << message << "\nRun with --help for usage.\n";
    return kUsageError;
  };
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kListed;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << '\n';
    return kListed;
  } catch (const CLI::ParseError& e) {
    return usage(e.what());
  }

  journal::Filter filter;
  filter.Statuses = statuses;
  filter.Number = number;
  filter.BatchId = batch;
  if (!since.empty()) {
    const auto span = ParseTimeArgument(since);
    if (!span) return usage("--since: not an ISO 8601 date or date-time: " + since);
    filter.Since = journal::UtcTimestamp(span->Begin);
  }
  if (!until.empty()) {
    const auto span = ParseTimeArgument(until);
    if (!span) return usage("--until: not an ISO 8601 date or date-time: " + until);
    filter.Until = journal::UtcTimestamp(span->End);
  }

  if (journalOption->count() == 0) {
    const LoadedSettings loaded = environment.loadSettings();
    for (const auto& problem : loaded.Problems) err << "sms-journal: " << problem.Fault << '\n';
    if (!loaded.Problems.empty()) return kUsageError;
    path = loaded.Values.JournalFile;
    if (path.empty())
      return usage("the journal is turned off (setting JournalFile is empty in " + loaded.Path +
                   "); name a file with --journal FILE");
  }

  std::vector<journal::Entry> entries;
  try {
    journal::Journal journal(path, journal::Journal::Mode::Read);
    if (batches) {
      const auto width = environment.terminalWidth ? environment.terminalWidth() : std::nullopt;
      out << FormatBatches(journal.Batches(), format, width.value_or(kDefaultWidth));
      out.flush();
      return kListed;
    }
    if (!batch.empty()) {
      const NamedBatch named = NameBatch(journal, batch);
      if (!named.Problem.empty()) return usage(named.Problem);
      if (!named.Note.empty()) err << "sms-journal: " << named.Note << '\n';
      filter.BatchId = named.Id;
    }
    entries = journal.List(filter);
  } catch (const journal::JournalError& error) {
    err << "sms-journal: cannot read the journal " << error.what() << '\n';
    return kUsageError;
  }

  if (format == "csv") {
    out << journal::CsvHeader();
    for (const auto& entry : entries) out << journal::CsvRow(entry);
  } else if (format == "json") {
    for (const auto& entry : entries) out << JsonLine(entry);
  } else {
    const auto width = environment.terminalWidth ? environment.terminalWidth() : std::nullopt;
    out << FormatTable(entries, width.value_or(kDefaultWidth));
  }
  out.flush();
  return kListed;
}

}  // namespace tarvexo::sms_journal
