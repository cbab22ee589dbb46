// What sms-send --batch tells the user: a line per row (standard output for a
// reply, standard error for a failure or refusal), the progress line on a
// terminal, and the summary. Every thread writes through one BatchReport, so
// lines never interleave. The counts are the run's (core/batch_counts.h).
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "core/batch_counts.h"
#include "core/send_button.h"

namespace tarvexo::sms_send {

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
  BatchReport(std::ostream& out, std::ostream& err, std::string fileName,
              std::size_t progressWidth, bool outOnTerminal);

  // A row pressed in this run: a reply's result line on standard output
  // ("LINE<TAB>text") with the reply's note, if any, on standard error;
  // anything else on standard error ("FILE:LINE: text").
  void Row(std::size_t line, const PressOutcome& press);
  // A further line on standard error about a row: "FILE:LINE: text".
  void RowNote(std::size_t line, std::string_view text);
  // Marks the start of sending, for the rate: `done` rows had ended before
  // it (refused or skipped ones), which do not count towards the rate.
  void StartSending(std::size_t toSend, std::size_t done);
  // Redraws the progress line when it is shown and 100 ms have passed.
  void Progress(Clock::time_point now, const BatchCounts& counts);
  // Erases the progress line and writes the summary with the counts given;
  // batchId as summaries show it (ShortBatchId); `after` ends the line.
  void Summary(const std::string& batchId, const BatchCounts& counts,
               const std::string& after = "");
  // A line on standard error, progress line erased first.
  void Message(const std::string& line);

  // Whether standard output or error could not be written; then which.
  bool OutputFailed() const;
  const char* FailedStream() const;

 private:
  void WriteLocked(std::ostream& stream, const std::string& line);
  void EraseProgressLocked();

  mutable std::mutex mutex_;
  std::ostream& out_;
  std::ostream& err_;
  const std::string fileName_;
  const std::size_t width_;
  const bool outOnTerminal_;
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
