// What a batch tells the user: a line per row (standard output for a reply,
// standard error for a failure or refusal), the progress line on a terminal,
// and the summary. Every thread writes through one BatchReport, so lines never
// interleave.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "core/send_button.h"
#include "core/send_command.h"

namespace tarvexo::sms_send {

// Every row of the file ends in exactly one of these.
struct BatchCounts {
  std::size_t Rows = 0;     // in the file
  std::size_t Sent = 0;
  std::size_t Failed = 0;   // the gateway answered with a failure status
  std::size_t NotSent = 0;  // nothing went out: the post failed first, or the run stopped first
  std::size_t Unknown = 0;  // may have reached the gateway, in this run or an earlier one
  std::size_t Refused = 0;  // empty number or message
  std::size_t Skipped = 0;  // sent by an earlier run of the batch
  std::size_t SentSegments = 0;        // SMS the rows sent in this run take
  std::size_t SkippedDuplicates = 0;   // of the refused, left out as duplicates
  std::size_t Done() const { return Sent + Failed + NotSent + Unknown + Refused + Skipped; }
  // Counts a send's end: the one place where an outcome becomes a count.
  void Add(SendEnd end);
};

// "FILE, batch ID: 50 rows in the file, 47 sent, 0 failed, 0 not sent,
// 0 unknown, 3 refused (1 duplicate), 0 skipped; 52 SMS sent": the SMS the
// rows sent in this run take; the duplicates show when there are any.
std::string SummaryLine(const std::string& file, const std::string& batchId,
                        const BatchCounts& counts);

// The progress line, ASCII, cut to `width` columns less one (a line that
// fills the last column would wrap on some terminals):
// "120/2000 rows: 118 sent, 2 refused; 15.2 rows/s, 2 min 3 s left". Counts
// other than sent show once they are not 0. endedThisRun: rows ended in this
// run, over `elapsed`, give the rate; toGo: rows this run has still to end.
std::string ProgressLine(const BatchCounts& counts, std::size_t endedThisRun,
                         std::chrono::duration<double> elapsed, std::size_t toGo,
                         std::size_t width);

class BatchReport {
 public:
  using Clock = std::chrono::steady_clock;

  // progressWidth: the width of the terminal that standard error is, 0 when
  // it is none (no progress line). outOnTerminal: standard output is a
  // terminal too, so the progress line is erased before each of its lines.
  // batchId: as shown in the summary (ShortBatchId).
  BatchReport(std::ostream& out, std::ostream& err, std::string fileName, std::string batchId,
              std::size_t rows, std::size_t progressWidth, bool outOnTerminal);

  // A row pressed in this run: a reply's result line on standard output
  // ("LINE<TAB>text") with the reply's note, if any, on standard error;
  // anything else on standard error ("FILE:LINE: text").
  // segments: the SMS the row's message takes, counted when it was sent.
  void Row(std::size_t line, const PressOutcome& press, std::size_t segments);
  // A row the file's check refused ("FILE:LINE: reason" on standard error).
  void Refused(std::size_t line, std::string_view reason, bool duplicate);
  // A row left out by the resume plan: sent by an earlier run (silently), or
  // maybe sent (unknown, with what standard error says of it).
  void Skipped(std::size_t line);
  void SkippedUnknown(std::size_t line, const std::string& text);
  // A further line on standard error about a row: "FILE:LINE: text".
  void RowNote(std::size_t line, const std::string& text);
  // Marks the start of sending, for the rate; rows ended before it (skipped
  // ones) do not count towards the rate.
  void StartSending(std::size_t toSend);
  // Redraws the progress line when it is shown and 100 ms have passed.
  void Progress(Clock::time_point now);
  // Erases the progress line and writes the summary, counting the rest not
  // ended as not sent; `after` ends the line. Returns the counts written.
  BatchCounts Summary(const std::string& after = "");
  // The same when the posts in flight are abandoned: of the `postsBegun`
  // posts, those whose rows have not ended count as unknown (the journal
  // has them as posting); rows handed out but not yet posted, as not sent.
  BatchCounts AbandonedSummary(std::size_t postsBegun, const std::string& after);
  // Rows of this run whose post began (PressOutcome's Send.PostBegun).
  std::size_t PostsEnded() const;
  // A line on standard error, progress line erased first.
  void Message(const std::string& line);

  BatchCounts Counts() const;
  // Whether standard output or error could not be written; then which.
  bool OutputFailed() const;
  const char* FailedStream() const;

 private:
  void WriteLocked(std::ostream& stream, const std::string& line);
  void EraseProgressLocked();
  BatchCounts SummaryLocked(BatchCounts counts, const std::string& after);

  mutable std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
  const std::string fileName_;
  const std::string batchId_;
  const std::size_t width_;
  const bool outOnTerminal_;
  BatchCounts counts_;
  std::size_t postsEnded_ = 0;
  std::size_t doneAtStart_ = 0;
  std::size_t toSend_ = 0;
  Clock::time_point started_ = Clock::now();
  std::optional<Clock::time_point> drawn_;
  std::size_t shown_ = 0;  // columns of the progress line now on the terminal
  std::string drawnText_;
  bool outFailed_ = false;
  bool errFailed_ = false;
};

}  // namespace tarvexo::sms_send
