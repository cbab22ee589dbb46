/*
 * Formats the batch summary and progress lines, and writes every report line under one mutex so
 * threads never interleave. Row, RowNote, Message and Summary all go through WriteLocked, which
 * first erases the progress line when it shares the terminal, then flushes and records whether
 * either stream has failed. Progress redraws the line on standard error at most every 100 ms, with
 * a rate measured from StartSending. OutputFailed and FailedStream read the failure flags that
 * WriteLocked and Progress set.
 */
#include "tools/send/batch_report.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

namespace tarvexo::sms_send {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// Rounds up to whole seconds and shows the two largest units. For example, 3725.2 s becomes 3726,
// giving "1 h 2 min"; 62 s gives "1 min 2 s"; anything under a minute shows seconds only.
std::string TimeLeft(double seconds) {
  const auto whole = static_cast<long long>(std::ceil(seconds));
  const long long h = whole / 3600, min = whole / 60 % 60, s = whole % 60;
  if (h > 0) return std::to_string(h) + " h " + std::to_string(min) + " min";
  if (min > 0) return std::to_string(min) + " min " + std::to_string(s) + " s";
  return std::to_string(s) + " s";
}

}  // namespace

std::string SummaryLine(const std::string& file, const std::string& batchId,
                        const BatchCounts& c) {
  // Empty when there are no duplicates, so no parentheses appear; a count of 1 takes the singular.
  const std::string duplicates =
      c.SkippedDuplicates == 0
          ? ""
          : " (" + std::to_string(c.SkippedDuplicates) +
                (c.SkippedDuplicates == 1 ? " duplicate)" : " duplicates)");
  return file + ", batch " + batchId + ": " + std::to_string(c.Rows) + " rows in the file, " +
         std::to_string(c.Sent) + " sent, " + std::to_string(c.Failed) + " failed, " +
         std::to_string(c.NotSent) + " not sent, " + std::to_string(c.Unknown) + " unknown, " +
         std::to_string(c.Refused) + " refused" + duplicates + ", " + std::to_string(c.Skipped) +
         " skipped; " + std::to_string(c.SentSegments) + " SMS sent";
}

std::string ProgressLine(const BatchCounts& c, std::size_t endedThisRun,
                         std::chrono::duration<double> elapsed, std::size_t toGo,
                         std::size_t width) {
  // Width 0 means standard error is no terminal; returning here also keeps width - 1 below from
  // wrapping to the largest size_t.
  if (width == 0) return {};
  std::string line = std::to_string(c.Done()) + "/" + std::to_string(c.Rows) + " rows: " +
                     std::to_string(c.Sent) + " sent";
  const std::pair<std::size_t, const char*> others[] = {{c.Failed, "failed"},
                                                        {c.NotSent, "not sent"},
                                                        {c.Unknown, "unknown"},
                                                        {c.Refused, "refused"},
                                                        {c.Skipped, "skipped"}};
  for (const auto& [count, word] : others)
    if (count > 0) line += ", " + std::to_string(count) + " " + word;
  // The rate needs at least one row ended in this run and time elapsed, so it never divides by
  // zero. For example, 1880 rows to go at 15.2 rows/s is 123.7 s, shown as "2 min 4 s".
  if (endedThisRun > 0 && elapsed.count() > 0) {
    const double rate = static_cast<double>(endedThisRun) / elapsed.count();
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", rate);
    line += std::string("; ") + text + " rows/s";
    if (toGo > 0) line += ", " + TimeLeft(static_cast<double>(toGo) / rate) + " left";
  }
  // A width of 80 keeps at most 79 characters.
  if (line.size() > width - 1) line.resize(width - 1);
  return line;
}

BatchReport::BatchReport(std::ostream& out, std::ostream& err, std::string fileName,
                         std::size_t progressWidth, bool outOnTerminal)
    : out_(out),
      err_(err),
      fileName_(std::move(fileName)),
      width_(progressWidth),
      outOnTerminal_(outOnTerminal) {}

// Covers the shown line with as many spaces and returns the cursor to its start; resetting shown_
// makes a second call do nothing.
void BatchReport::EraseProgressLocked() {
  if (shown_ == 0) return;
  // Spaces, not an erase sequence: standard error may pass through a filter
  // that shows control characters as text.
  err_ << '\r' << std::string(shown_, ' ') << '\r';
  err_.flush();
  shown_ = 0;
}

void BatchReport::WriteLocked(std::ostream& stream, const std::string& line) {
  // A line to standard output needs the erase only when standard output is a terminal too.
  if (&stream == &err_ || outOnTerminal_) EraseProgressLocked();
  stream << line << '\n';
  stream.flush();
  // Both streams are checked after every write, so a failure on either is caught at the next line.
  if (!out_.good()) outFailed_ = true;
  if (!err_.good()) errFailed_ = true;
}

void BatchReport::Row(std::size_t line, const PressOutcome& press) {
  const std::lock_guard lock(mutex_);
  const std::string at = fileName_ + ":" + std::to_string(line) + ": ";
  // A reply goes to standard output; otherwise a row with empty text writes nothing at all.
  if (press.Send.Replied) {
    WriteLocked(out_, std::to_string(line) + "\t" + press.Text);
    if (!press.ReplyNote.empty()) WriteLocked(err_, at + press.ReplyNote);
  } else if (!press.Text.empty()) {
    WriteLocked(err_, at + press.Text);
  }
}

void BatchReport::RowNote(std::size_t line, std::string_view text) {
  const std::lock_guard lock(mutex_);
  WriteLocked(err_, fileName_ + ":" + std::to_string(line) + ": " + std::string(text));
}

void BatchReport::Message(const std::string& line) {
  const std::lock_guard lock(mutex_);
  WriteLocked(err_, line);
}

// started_ otherwise keeps the construction time, so the rate would include time spent before
// sending.
void BatchReport::StartSending(std::size_t toSend, std::size_t done) {
  const std::lock_guard lock(mutex_);
  doneAtStart_ = done;
  toSend_ = toSend;
  started_ = Clock::now();
}

void BatchReport::Progress(Clock::time_point now, const BatchCounts& counts) {
  const std::lock_guard lock(mutex_);
  if (width_ == 0 || errFailed_) return;
  // drawn_ is empty until the first draw, so the first call always draws.
  if (drawn_ && now - *drawn_ < kProgressInterval) return;
  drawn_ = now;
  // Counts only rows ended since StartSending; toGo is clamped to 0, since unsigned subtraction
  // would otherwise wrap.
  const std::size_t ended = counts.Done() - doneAtStart_;
  const std::string line =
      ProgressLine(counts, ended, now - started_, toSend_ > ended ? toSend_ - ended : 0, width_);
  // Unchanged text is not written again.
  if (shown_ > 0 && line == drawnText_) return;
  // Written over the one before; the spaces cover what a longer one left.
  err_ << '\r' << line;
  // When the new line is shorter, spaces blank the old tail and the line is written again so the
  // cursor ends right after it. For example, going from 40 columns to 35 writes 5 spaces.
  if (line.size() < shown_) err_ << std::string(shown_ - line.size(), ' ') << '\r' << line;
  err_.flush();
  shown_ = line.size();
  drawnText_ = line;
  if (!err_.good()) errFailed_ = true;
}

void BatchReport::Summary(const std::string& batchId, const BatchCounts& counts,
                          const std::string& after) {
  const std::lock_guard lock(mutex_);
  WriteLocked(err_, "sms-send: " + SummaryLine(fileName_, batchId, counts) + after);
}

bool BatchReport::OutputFailed() const {
  const std::lock_guard lock(mutex_);
  return outFailed_ || errFailed_;
}

// Meaningful only once OutputFailed is true; when only standard error failed it names "error".
const char* BatchReport::FailedStream() const {
  const std::lock_guard lock(mutex_);
  return outFailed_ ? "output" : "error";
}

}  // namespace tarvexo::sms_send
