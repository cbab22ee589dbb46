#include "tools/journal/list.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <ostream>

#include "journal/csv_export.h"
#include "journal/journal.h"
#include "journal/journal_reader.h"
#include "journal/status_text.h"
#include "tools/common/command_line.h"
#include "tools/journal/batches.h"
#include "tools/journal/json_lines.h"
#include "tools/journal/table.h"
#include "tools/journal/time_arg.h"

namespace tarvexo::sms_journal {

namespace {

constexpr int kDefaultWidth = 80;
// Rows are gathered into writes of about this size.
constexpr std::size_t kWriteSize = 64 * 1024;

constexpr char kAbout[] = R"(Lists the sends recorded by the window and by sms-send, newest first.

TIME is an ISO 8601 date or date-time (2024-03-01, 2024-03-01T13:05,
2024-03-01 13:05:09, 2024-03-01T05:05:09Z, 2024-03-01T13:05+08:00) from the
year 0001 to 9999, in local time unless it carries Z or an offset. --since
takes the rows started at or after it; --until the rows started before its
end: a date takes in that whole day, a time to the minute that whole minute
(so --until 9999-12-31 takes every row).

Statuses:
)";

constexpr char kRest[] = R"(
Batches: --batches lists the batches sms-send has sent instead, newest first:
each one's id (shortened as its summaries show it: the first 8 and last 6
hex digits of a file's SHA-256), the file it was last sent from, its first
and last send, and its lines counted by their latest status, as a resume
reads them (posting: a run is sending it now). --batch takes a batch's whole
id, a unique beginning of it, or the shortened id.

Formats: table (default) fits the terminal: local time, status, number, and
message and result cut to the width. csv is RFC 4180 in UTF-8 with a header
row and every column, every byte as stored; with --spreadsheet-safe it begins
with a UTF-8 byte-order mark and puts ' before a cell that begins with =, +,
-, @, TAB or CR, so a spreadsheet takes no cell for a formula (as the
window's export does). json is JSON Lines with every column. Rows are
written as they are read, so a journal of any size lists in little memory.
On a terminal, control characters in what is written (other than TAB, LF and
CR) are shown as \xHH escapes; to a pipe or a file every byte is written as
is.

The journal is the JournalFile setting (default
$XDG_DATA_HOME/Tarvexo/sms-journal.sqlite); --journal names another file.

Exit status: 0 listed (also when nothing matches); 2 usage error, or the
journal cannot be read; 4 output failed (standard output or error could not
be written: a full disk, a closed pipe).)";

// The help's footer: the statuses come from the table the window shares.
std::string Footer() {
  std::string footer = kAbout;
  for (const journal::StatusText& status : journal::StatusTexts()) {
    std::string word(status.Word);
    word.resize(10, ' ');
    std::string help(status.Help);
    for (std::size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += 13)
      help.insert(at + 1, 12, ' ');
    footer += "  " + word + help + "\n";
  }
  return footer + kRest;
}

// The first instant after the last one that a four-digit year can name.
const journal::MilliTime kYear10000{std::chrono::sys_days(std::chrono::year(10000) / 1 / 1)};

// Writes what it is given in large pieces and says when the stream failed.
class Output {
 public:
  explicit Output(std::ostream& out) : out_(out) { pending_.reserve(kWriteSize * 2); }
  std::string& Pending() { return pending_; }
  // Writes once enough has gathered; false once the stream has failed.
  bool Maybe() { return pending_.size() < kWriteSize ? true : Flush(); }
  bool Flush() {
    out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
    return out_.good();
  }

 private:
  std::ostream& out_;
  std::string pending_;
};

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
  CLI::App app("Lists the send journal.", "sms-journal");
  app.footer(Footer());
  std::string path, since, until, number, batch, format = "table";
  std::vector<std::string> statuses;
  bool spreadsheetSafe = false;
  auto* journalOption = app.add_option("--journal", path, "The journal file (setting JournalFile)")
                            ->type_name("FILE");
  app.add_option("--since", since, "Rows started at or after TIME")->type_name("TIME");
  app.add_option("--until", until, "Rows started before the end of TIME")->type_name("TIME");
  std::vector<std::string> words;
  for (const journal::StatusText& status : journal::StatusTexts()) words.emplace_back(status.Word);
  app.add_option("--status", statuses, "Rows of these statuses only")
      ->type_name("S[,S...]")
      ->delimiter(',')
      ->check(CLI::IsMember(words));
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
  app.add_flag("--spreadsheet-safe", spreadsheetSafe,
               "With --format csv: a byte-order mark, and no cell taken for a formula");
  app.set_version_flag("--version", "sms-journal " TARVEXO_SMS_VERSION,
                       "Print the program's version and exit");

  const auto usage = [&](const std::string& message) {
    return tools::UsageError("sms-journal", message, err);
  };
  const auto written = [&](int status) { return tools::Finished("sms-journal", status, out, err); };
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

  if (journalOption->count() == 0) {
    const LoadedSettings loaded = environment.loadSettings();
    for (const auto& problem : loaded.Problems) err << "sms-journal: " << problem.Fault << '\n';
    if (!loaded.Problems.empty()) return kUsageError;
    path = loaded.Values.JournalFile;
    if (path.empty())
      return usage("the journal is turned off (setting JournalFile is empty in " + loaded.Path +
                   "); name a file with --journal FILE");
  }

  const int width =
      (environment.terminalWidth ? environment.terminalWidth() : std::nullopt).value_or(kDefaultWidth);
  try {
    if (batches) {
      journal::Journal journal(path, journal::Journal::Mode::Read);
      out << FormatBatches(journal.Batches(), format, width);
      return written(kListed);
    }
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
    out.flush();
    err << "sms-journal: cannot read the journal " << error.what() << '\n';
    return kUsageError;
  }
  return written(kListed);
}

}  // namespace tarvexo::sms_journal
