/*
 * Runs sms-journal: parses the options with CLI11 and builds a journal Query from them. It then
 * takes the journal path from --journal or from the settings and writes either the batch listing
 * or the matching rows to out. Rows are streamed from a JournalReader into an Output that writes
 * in pieces of about 64 KiB. The table needs two passes over the query: the numbers first, to size
 * the number column, then the rows. A missing default journal lists as empty, and a JournalError
 * returns the usage-error status.
 */
#include "tools/journal/list.h"

#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <ostream>

#include "journal/csv_export.h"
#include "journal/journal.h"
#include "journal/journal_reader.h"
#include "journal/status_text.h"
#include "tools/common/command_line.h"
#include "tools/common/help_formatter.h"
#include "tools/journal/batches.h"
#include "tools/journal/json_lines.h"
#include "tools/journal/table.h"
#include "tools/journal/time_arg.h"

namespace tarvexo::sms_journal {

namespace {

// Rows are gathered into writes of about this size.
constexpr std::size_t kWriteSize = 64 * 1024;

// Each status word is padded to 10 and follows two spaces, so each further line of its help is
// indented 12 to sit under the first. at += 13 steps past the newline and the 12 spaces just
// inserted.
tools::HelpText HelpText() {
  std::string statuses = "Statuses:\n";
  for (const journal::StatusText& status : journal::StatusTexts()) {
    std::string word(status.Word);
    word.resize(10, ' ');
    std::string help(status.Help);
    for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 13)
      help.insert(at + 1, 12, ' ');
    statuses += "  " + word + help + "\n";
  }
  return {
      "Usage: sms-journal [OPTIONS]\n"
      "  or:  sms-journal --batches [--format FORMAT]\n",
      "  $ sms-journal --since 2026-12-01 --status failed,unknown\n"
      "  $ sms-journal --batches\n"
      "  $ sms-journal --format csv --spreadsheet-safe > sends.csv\n",
      "TIME is a date or date-time such as 2024-03-01, 2024-03-01T13:05 or\n"
      "2024-03-01T05:05:09Z, in local time unless it says Z or an offset.\n"
      "\n" +
          statuses +
          "\n"
          "Exit status:\n"
          "  0  listed, also when nothing matches or there is no journal yet\n"
          "  2  usage error, or the journal cannot be read\n"
          "  4  output failed: standard output or error could not be written\n",
  };
}

// What a listing of no rows is in each format: the table's or CSV's header,
// and nothing in JSON Lines.
std::string EmptyListing(const std::string& format, bool spreadsheetSafe, int width) {
  // Gives what WriteRows would write for no rows: in CSV the byte-order mark when
  // spreadsheet-safe, then the header; in a table, the header sized for empty numbers.
  std::string listing;
  if (format == "csv") {
    const auto style =
        spreadsheetSafe ? journal::CsvStyle::SpreadsheetSafe : journal::CsvStyle::Exact;
    if (spreadsheetSafe) listing += journal::kUtf8ByteOrderMark;
    journal::AppendCsvHeader(listing, style);
  } else if (format != "json") {
    listing = TableLayout(width, NumberColumnWidth(0)).Header();
  }
  return listing;
}

// Nothing at all in the path's place: no send was recorded there yet.
bool Missing(const std::string& path) {
  // lstat, so a dangling link counts as present. Only ENOENT counts as missing; any other failure
  // goes on to be reported when the journal is read.
  struct stat info {};
  return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// The first instant after the last one that a four-digit year can name.
const journal::MilliTime kYear10000{std::chrono::sys_days(std::chrono::year(10000) / 1 / 1)};

// Writes what it is given in large pieces and says when the stream failed.
class Output {
 public:
  // Twice kWriteSize is reserved, so a row appended just below the threshold still fits without
  // the buffer growing.
  explicit Output(std::ostream& out) : out_(out) { pending_.reserve(kWriteSize * 2); }
  std::string& Pending() { return pending_; }
  // Writes once enough has gathered; false once the stream has failed.
  bool Maybe() { return pending_.size() < kWriteSize ? true : Flush(); }
  // Writes whatever has gathered, even nothing, and reports the stream's state after the write.
  bool Flush() {
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
    return out_.good();
  }

 private:
  std::ostream& out_;
  std::string pending_;
};

// The callbacks return Maybe's result, which is false once out has failed; the final Flush writes
// the rest.
bool WriteRows(journal::JournalReader& reader, const journal::Query& query,
               const std::string& format, bool spreadsheetSafe, int width, std::ostream& out) {
  Output output(out);
  std::string& pending = output.Pending();
  if (format == "csv") {
    const auto style =
        spreadsheetSafe ? journal::CsvStyle::SpreadsheetSafe : journal::CsvStyle::Exact;
    if (spreadsheetSafe) pending += journal::kUtf8ByteOrderMark;
    journal::AppendCsvHeader(pending, style);
    reader.ForEach(query, [&](const journal::Entry& entry) {
      journal::AppendCsvRow(pending, entry, style);
      return output.Maybe();
    });
  } else if (format == "json") {
    reader.ForEach(query, [&](const journal::Entry& entry) {
      pending += JsonLine(entry);
      return output.Maybe();
    });
  } else {
    // The number column fits the widest number, so the numbers are read first.
    int widest = 0;
    // Returns false once the widest number reaches kMaxNumberWidth, ending the first pass early.
    reader.ForEachNumber(query, [&widest](std::string_view number) {
      widest = std::max(widest, DisplayWidth(number));
      return widest < kMaxNumberWidth;
    });
    const TableLayout layout(width, NumberColumnWidth(widest));
    pending += layout.Header();
    reader.ForEach(query, [&](const journal::Entry& entry) {
      pending += layout.Line(entry);
      return output.Maybe();
    });
  }
  return output.Flush();
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const Environment& environment) {
  CLI::App app("List the sends recorded by the window and by sms-send, newest first.",
               "sms-journal");
  app.formatter(std::make_shared<tools::HelpFormatter>(HelpText()));
  std::string path, since, until, number, batch, format = "table";
  std::vector<std::string> statuses;
  bool spreadsheetSafe = false;
  auto* journalOption = app.add_option("--journal", path, "the journal (setting JournalFile)")
                            ->type_name("FILE");
  app.add_option("--since", since, "rows started at or after TIME")->type_name("TIME");
  app.add_option("--until", until, "rows started before the end of TIME")->type_name("TIME");
  std::vector<std::string> words;
  for (const journal::StatusText& status : journal::StatusTexts()) words.emplace_back(status.Word);
  app.add_option("--status", statuses, "rows of these statuses only")
      ->type_name("STATUS[,...]")
      ->delimiter(',')
      ->check(CLI::IsMember(words));
  app.add_option("--number", number, "rows sent to this number only")->type_name("NUMBER");
  // --batch was its first name, kept for the scripts that use it.
  app.add_option("--batch-id,--batch", batch, "rows of this batch (its id, or id's start)")
      ->type_name("ID");
  bool batches = false;
  app.add_flag("--batches", batches, "list the batches instead")
      ->excludes("--batch-id")
      ->excludes("--status")
      ->excludes("--number")
      ->excludes("--since")
      ->excludes("--until");
  app.add_option("--format", format, "table, csv or json (JSON Lines)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"table", "csv", "json"}));
  app.add_flag("--spreadsheet-safe", spreadsheetSafe,
               "csv: a byte-order mark, no cell a formula");
  app.set_version_flag("--version", "sms-journal " TARVEXO_SMS_VERSION,
                       "print the version and exit");
  app.get_help_ptr()->description("print this help and exit");

  const auto usage = [&](const std::string& message) {
    return tools::UsageError("sms-journal", message, err);
  };
  const auto written = [&](int status) { return tools::Finished("sms-journal", status, out, err); };
  // A status here means the arguments were already handled or refused: help, version or a parse
  // error.
  if (const std::optional<int> status = tools::ParseArguments(app, args, out, err)) return *status;
  if (spreadsheetSafe && format != "csv") return usage("--spreadsheet-safe needs --format csv");

  journal::Query query;
  for (const std::string& word : statuses) query.Statuses.push_back(*journal::ParseStatus(word));
  query.Number = number;
  query.Batch = batch;
  if (!since.empty()) {
    const auto span = ParseTimeArgument(since);
    if (!span)
      return usage("--since: not an ISO 8601 date or date-time from 0001 to 9999: " + since);
    // --since takes the beginning of its span, and --until below the end of its span, so --until
    // 2024-03-01 takes in that whole day.
    query.Since = journal::UtcTimestamp(span->Begin);
  }
  if (!until.empty()) {
    const auto span = ParseTimeArgument(until);
    if (!span)
      return usage("--until: not an ISO 8601 date or date-time from 0001 to 9999: " + until);
    // Past the year 9999 a stamp needs a fifth digit and would sort wrong;
    // every stamp the journal holds is before it anyway.
    if (span->End < kYear10000) query.Until = journal::UtcTimestamp(span->End);
  }

  // Settings are read only without --journal. Every problem is printed, and any problem at all
  // ends with status 2. An empty JournalFile means the journal is turned off.
  if (journalOption->count() == 0) {
    const LoadedSettings loaded = environment.loadSettings();
    for (const auto& problem : loaded.Problems) err << "sms-journal: " << problem.Fault << '\n';
    if (!loaded.Problems.empty()) return kUsageError;
    path = loaded.Values.JournalFile;
    if (path.empty())
      return usage("the journal is turned off (setting JournalFile is empty in " + loaded.Path +
                   "); name a file with --journal FILE");
  }

  // Without a terminal-width function, or when it gives nothing, the width is kUncut and no column
  // is cut.
  const int width =
      (environment.terminalWidth ? environment.terminalWidth() : std::nullopt).value_or(kUncut);
  // The place the programs record to holds nothing before the first send:
  // that is an empty list. A file named with --journal must be there.
  if (journalOption->count() == 0 && Missing(path)) {
    // An empty batch list gives only the table or CSV header, and nothing in JSON.
    out << (batches ? FormatBatches({}, format, width) : EmptyListing(format, spreadsheetSafe, width));
    return written(kListed);
  }
  try {
    if (batches) {
      journal::Journal journal(path, journal::Journal::Mode::Read);
      out << FormatBatches(journal.Batches(), format, width);
      return written(kListed);
    }
    // A Note is printed and the listing goes on with the id as given, so nothing is listed.
    if (!batch.empty()) {
      journal::Journal journal(path, journal::Journal::Mode::Read);
      const NamedBatch named = NameBatch(journal, batch);
      if (!named.Problem.empty()) return usage(named.Problem);
      if (!named.Note.empty()) err << "sms-journal: " << named.Note << '\n';
      query.Batch = named.Id;
    }
    journal::JournalReader reader(path);
    WriteRows(reader, query, format, spreadsheetSafe, width, out);
  } catch (const journal::JournalError& error) {
    // What reached out already is flushed before the complaint goes to err.
    out.flush();
    err << "sms-journal: cannot read the journal " << error.what() << '\n';
    return kUsageError;
  }
  return written(kListed);
}

}  // namespace tarvexo::sms_journal
