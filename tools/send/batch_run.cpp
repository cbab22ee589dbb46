#include "tools/send/batch_run.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "app/journal_recorder.h"
#include "journal/journal.h"
#include "tools/send/batch_report.h"
#include "tools/send/press.h"
#include "tools/send/resume_plan.h"
#include "tools/send/row_dispatch.h"
#include "tools/send/stop_signals.h"

namespace tarvexo::sms_send {

Terminals StandardTerminals() {
  Terminals terminals;
  terminals.OutIsTerminal = isatty(STDOUT_FILENO) == 1;
  if (isatty(STDERR_FILENO) == 1) {
    winsize size{};
    const bool known = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    terminals.ErrWidth = known ? size.ws_col : 80;
  }
  return terminals;
}

namespace {

// How often the progress line may change.
constexpr int kProgressTickMs = 100;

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

// The clients share what the environment hands out; the environment's
// factories need not be thread-safe, so they are called one at a time.
ConnectionFactory OneAtATime(ConnectionFactory factory) {
  auto mutex = std::make_shared<std::mutex>();
  return [factory = std::move(factory), mutex] {
    const std::lock_guard lock(*mutex);
    return factory();
  };
}

LocalClock OneAtATime(LocalClock clock) {
  auto mutex = std::make_shared<std::mutex>();
  return [clock = std::move(clock), mutex] {
    const std::lock_guard lock(*mutex);
    return clock();
  };
}

BatchReport::End EndOf(PressEnd end) {
  switch (end) {
    case PressEnd::Sent: return BatchReport::End::Sent;
    case PressEnd::Refused: return BatchReport::End::Refused;
    case PressEnd::Failed: return BatchReport::End::Failed;
    case PressEnd::NotSent: return BatchReport::End::NotSent;
    case PressEnd::Unknown: break;
  }
  return BatchReport::End::Unknown;
}

const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

int StatusOf(const BatchCounts& counts) {
  if (counts.Failed > 0 || counts.NotSent > 0 || counts.Unknown > 0) return kSomeFailed;
  if (counts.Refused > 0) return kSomeRefused;
  return kAllDone;
}

// Which rows this run sends, from the journal; the rows it skips are
// reported here. Returns an exit status when the batch must not run.
std::optional<int> Plan(const BatchRequest& request, const BatchFile& file,
                        const std::string& batchId, const AppSettings& settings,
                        BatchReport& report, std::vector<std::size_t>& toSend) {
  std::vector<RowPlan> plan(file.RowCount(), RowPlan::Send);
  if (settings.JournalFile.empty()) {
    if (request.Resume) {
      report.Message("sms-send: --resume needs the send journal, and the JournalFile setting "
                     "is empty");
      return kUsageError;
    }
  } else {
    try {
      journal::Journal journal(settings.JournalFile);
      if (journal.HasBatch(batchId)) {
        if (!request.Resume) {
          report.Message("sms-send: the send journal already holds batch " + batchId + " (" +
                         request.File +
                         "): use --resume to send the rows it has not sent, or another "
                         "--batch-id to send the file as a new batch");
          return kUsageError;
        }
        ResumePlanner planner(file, request.File, batchId, request.ResendUnknown);
        journal.ForEachLatestByLine(batchId,
                                    [&planner](const journal::Entry& entry) { planner.Add(entry); });
        if (!planner.Problem().empty()) {
          report.Message("sms-send: " + planner.Problem());
          return kUsageError;
        }
        plan = planner.Rows();
      }
    } catch (const journal::JournalError& error) {
      report.Message("sms-send: " + JournalRecorder::CannotRecordText(settings.JournalFile,
                                                                     error.Reason));
      return kUsageError;
    }
  }
  toSend.reserve(file.RowCount());
  for (std::size_t i = 0; i < file.RowCount(); ++i) {
    const std::size_t line = file.Row(i).Line;
    switch (plan[i]) {
      case RowPlan::Send: toSend.push_back(i); break;
      case RowPlan::SkipSent: report.Row(line, BatchReport::End::Skipped, ""); break;
      case RowPlan::SkipUnknown:
        report.Row(line, BatchReport::End::Unknown,
                   "not sent again: its last send may have reached the gateway (unknown); "
                   "--resend-unknown sends it again");
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string ReadBatchNumbers(const std::string& rate, const std::string& parallel,
                             BatchRequest& request) {
  if (!rate.empty()) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(rate.c_str(), &end);
    if (errno != 0 || end != rate.c_str() + rate.size() || !std::isfinite(value) || value <= 0)
      return "--rate must be a number of posts per second above 0, such as 20 or 0.5, not \"" +
             rate + "\"";
    request.Rate = value;
  }
  if (!parallel.empty()) {
    const bool digits = parallel.size() <= 2 && parallel.find_first_not_of("0123456789") ==
                                                    std::string::npos;
    const int value = digits ? std::stoi(parallel) : 0;
    if (value < 1 || value > kMaxParallel)
      return "--parallel must be a whole number from 1 to " + std::to_string(kMaxParallel) +
             ", not \"" + parallel + "\"";
    request.Parallel = value;
  }
  return {};
}

int RunBatch(const BatchRequest& request, const BatchFile& file, const AppSettings& settings,
             const std::string& password, std::ostream& out, std::ostream& err,
             const Environment& environment) {
  const std::string batchId = request.BatchId.empty() ? file.Sha256() : request.BatchId;
  const Terminals terminals = environment.terminals ? environment.terminals() : Terminals();
  BatchReport report(out, err, request.File, file.RowCount(), terminals.ErrWidth,
                     terminals.OutIsTerminal);

  std::vector<std::size_t> toSend;
  if (const auto status = Plan(request, file, batchId, settings, report, toSend)) return *status;

  // From here a signal no longer ends the program: it stops the batch.
  StopSignals signals;
  RowDispatch dispatch(toSend, request.Rate);
  Wakeup wakeup;
  const std::size_t endedBefore = report.Counts().Done();
  report.StartSending(toSend.size());
  const ConnectionFactory connections = OneAtATime(environment.connections);
  const LocalClock clock = OneAtATime(environment.clock);
  std::atomic<bool> journalFailed = false;

  const std::size_t clients =
      std::min<std::size_t>(static_cast<std::size_t>(request.Parallel), toSend.size());
  std::atomic<std::size_t> running = clients;
  std::vector<std::thread> threads;
  threads.reserve(clients);
  for (std::size_t i = 0; i < clients; ++i) {
    threads.emplace_back([&] {
      try {
        SendButton button(settings, password, connections, clock);
        while (const std::optional<std::size_t> index = dispatch.Next()) {
          const BatchRow row = file.Row(*index);
          button.SetBatchLine(batchId, static_cast<std::int64_t>(row.Line));
          const PressOutcome outcome = button.Press(row.Number, row.Message);
          report.Row(row.Line, EndOf(outcome.End), outcome.Text);
          if (!outcome.RecordingProblem.empty()) report.RowNote(row.Line, outcome.RecordingProblem);
          // Without the journal, no row may go out; without output, none is seen.
          if (outcome.NotRecorded) journalFailed = true;
          if (outcome.NotRecorded || report.OutputFailed()) dispatch.Stop();
          wakeup.Notify();
        }
      } catch (const std::exception& e) {
        report.Message(std::string("sms-send: ") + e.what());
        dispatch.Stop();
      }
      --running;
      wakeup.Notify();
    });
  }

  int stopSignal = 0;
  const bool progress = terminals.ErrWidth > 0;
  while (running > 0) {
    pollfd fds[2] = {{signals.Fd(), POLLIN, 0}, {wakeup.Fd(), POLLIN, 0}};
    poll(fds, 2, progress ? kProgressTickMs : -1);
    wakeup.Drain();
    while (const int signal = signals.Take()) {
      if (stopSignal == 0) {
        // No new post; those in flight end, bounded by ReadTimeout.
        stopSignal = signal;
        dispatch.Stop();
        continue;
      }
      // The second one abandons the posts in flight: their rows stay
      // "posting" in the journal, which reads as unknown from now on.
      const std::size_t ended = report.Counts().Done() - endedBefore;
      const std::size_t started = dispatch.Started();
      report.Summary(started > ended ? started - ended : 0,
                     std::string("; stopped by ") + SignalName(stopSignal) +
                         ", posts in flight abandoned");
      std::_Exit(128 + stopSignal);
    }
    report.Progress(BatchReport::Clock::now());
  }
  for (std::thread& thread : threads) thread.join();
  if (stopSignal == 0) stopSignal = signals.Take();

  if (report.OutputFailed())
    report.Message(std::string("sms-send: output failed: could not write to standard ") +
                   report.FailedStream() + "; no further rows were sent");
  const BatchCounts counts = report.Summary(
      0, stopSignal != 0 ? std::string("; stopped by ") + SignalName(stopSignal) : "");
  if (report.OutputFailed()) return kOutputFailed;
  if (stopSignal != 0) return 128 + stopSignal;
  if (journalFailed) return kUsageError;
  return StatusOf(counts);
}

}  // namespace tarvexo::sms_send
