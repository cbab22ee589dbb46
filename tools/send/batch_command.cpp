#include "tools/send/batch_command.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>

#include "journal/journal.h"
#include "tools/common/stop_signals.h"
#include "tools/common/terminal_text.h"
#include "tools/send/batch_report.h"
#include "tools/send/dry_run.h"

namespace tarvexo::sms_send {

Terminals StandardTerminals() {
  Terminals terminals;
  terminals.OutIsTerminal = isatty(STDOUT_FILENO) == 1;
  if (const std::optional<int> columns = tools::TableColumns(STDERR_FILENO))
    terminals.ErrWidth = static_cast<std::size_t>(*columns);
  return terminals;
}

namespace {

// How often the progress line may change.
constexpr int kProgressTickMs = 100;

constexpr char kSkippedUnknown[] =
    "not sent again: its last send may have reached the gateway (unknown); --resend-unknown "
    "sends it again";

// Wakes the batch's loop when a client has ended a row or its work.
class Wakeup {
 public:
  Wakeup() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Wakeup() {
    if (fd_ >= 0) close(fd_);
  }
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;
  int Fd() const { return fd_; }
  // A full counter or a missing descriptor loses nothing: the loop also
  // wakes on its own tick, and reads the state, not the count.
  void Notify() {
    const std::uint64_t one = 1;
    if (fd_ >= 0 && write(fd_, &one, sizeof one) < 0) return;
  }
  void Drain() {
    std::uint64_t count = 0;
    if (fd_ >= 0 && read(fd_, &count, sizeof count) < 0) return;
  }

 private:
  int fd_;
};

// What the run tells, as lines on standard output and error.
class ReportedRun : public BatchRunObserver {
 public:
  ReportedRun(BatchReport& report, Wakeup& wakeup) : report_(report), wakeup_(wakeup) {}

  void Notice(const std::string& text) override { report_.Message("sms-send: " + text); }
  void RowRefused(std::size_t line, std::string_view reason, bool /*duplicate*/) override {
    report_.RowNote(line, reason);
  }
  void RowRepeats(std::size_t line, std::size_t earlierLine) override {
    report_.RowNote(line, DuplicateNote(earlierLine));
  }
  void RowSkipped(std::size_t line, RowPlan plan) override {
    // A row sent by an earlier run goes by silently; the summary counts it.
    if (plan == RowPlan::SkipUnknown) report_.RowNote(line, kSkippedUnknown);
  }
  bool RowEnded(const BatchRow& row, const PressOutcome& press) override {
    report_.Row(row.Line, press);
    if (!press.Send.RecordingProblem.empty()) report_.RowNote(row.Line, press.Send.RecordingProblem);
    wakeup_.Notify();
    // Without output, no further row is seen.
    return !report_.OutputFailed();
  }
  void ClientFailed(const std::string& what) override { report_.Message("sms-send: " + what); }
  void Ended() override { wakeup_.Notify(); }

 private:
  BatchReport& report_;
  Wakeup& wakeup_;
};

const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

}  // namespace

std::string ReadBatchNumbers(const std::string& rate, const std::string& parallel,
                             BatchRunOptions& options) {
  if (!rate.empty()) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(rate.c_str(), &end);
    if (errno != 0 || end != rate.c_str() + rate.size() || !std::isfinite(value) || value <= 0)
      return "--rate must be a number of posts per second above 0, such as 20 or 0.5, not \"" +
             rate + "\"";
    options.Rate = value;
  }
  if (!parallel.empty()) {
    const bool digits = parallel.size() <= 2 && parallel.find_first_not_of("0123456789") ==
                                                    std::string::npos;
    const int value = digits ? std::stoi(parallel) : 0;
    if (value < 1 || value > kMaxParallel)
      return "--parallel must be a whole number from 1 to " + std::to_string(kMaxParallel) +
             ", not \"" + parallel + "\"";
    options.Parallel = value;
  }
  return {};
}

int RunBatch(const BatchRunOptions& options, const BatchFile& file, const AppSettings& settings,
             const std::string& password, bool quiet, std::ostream& out, std::ostream& err,
             const Environment& environment) {
  Terminals terminals = environment.terminals ? environment.terminals() : Terminals();
  if (quiet) terminals.ErrWidth = 0;
  BatchReport report(out, err, options.FileName, terminals.ErrWidth, terminals.OutIsTerminal);
  Wakeup wakeup;
  ReportedRun reported(report, wakeup);
  BatchRun run(file, settings, password, options, reported, environment.connections,
               environment.clock);
  if (const std::string problem = run.Claim(); !problem.empty()) {
    report.Message("sms-send: " + problem);
    return kUsageError;
  }
  const std::string batchId = journal::ShortBatchId(run.BatchId());

  // From here a signal no longer ends the program: it stops the batch.
  tools::StopSignals signals;
  report.StartSending(run.ToSend(), run.Counts().Done());
  run.Start();
  int stopSignal = 0;
  const bool progress = terminals.ErrWidth > 0;
  while (!run.Ended()) {
    pollfd fds[2] = {{signals.Fd(), POLLIN, 0}, {wakeup.Fd(), POLLIN, 0}};
    poll(fds, 2, progress ? kProgressTickMs : -1);
    wakeup.Drain();
    while (const int signal = signals.Take()) {
      if (stopSignal == 0) {
        // No new post; those in flight end, bounded by ReadTimeout.
        stopSignal = signal;
        run.Stop();
        continue;
      }
      // The second one abandons the posts in flight: their rows stay
      // "posting" in the journal, which reads as unknown from now on.
      if (!quiet)
        report.Summary(batchId, run.AbandonedCounts(),
                       std::string("; stopped by ") + SignalName(stopSignal) +
                           ", posts in flight abandoned");
      std::_Exit(128 + stopSignal);
    }
    report.Progress(BatchReport::Clock::now(), run.Counts());
  }
  run.Wait();
  if (stopSignal == 0) stopSignal = signals.Take();

  if (report.OutputFailed())
    report.Message(std::string("sms-send: output failed: could not write to standard ") +
                   report.FailedStream() + "; no further rows were sent");
  const std::optional<std::string> journalFault = run.JournalFault();
  std::string after;
  if (stopSignal != 0) after = std::string("; stopped by ") + SignalName(stopSignal);
  if (journalFault) after += "; stopped: the send journal failed: " + *journalFault;
  const BatchCounts counts = run.FinalCounts();
  if (!quiet)
    report.Summary(batchId, counts, after);
  else if (journalFault)
    // A fault is no progress: it is said, quiet or not.
    report.Message("sms-send: stopped: the send journal failed: " + *journalFault);
  if (report.OutputFailed()) return kOutputFailed;
  if (stopSignal != 0) return 128 + stopSignal;
  // Exit status 2 promises that nothing was sent: only while that holds.
  if (journalFault) return run.RowsWentOut() ? kSomeFailed : kUsageError;
  return ExitStatusOf(counts);
}

}  // namespace tarvexo::sms_send
