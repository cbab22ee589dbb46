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

#include "core/code_page.h"
#include "core/journal_recorder.h"
#include "core/resume_plan.h"
#include "core/row_dispatch.h"
#include "core/send_button.h"
#include "core/send_text.h"
#include "journal/journal.h"
#include "text/ascii.h"
#include "tools/send/batch_report.h"
#include "tools/send/dry_run.h"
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

const char* SignalName(int signal) { return signal == SIGINT ? "SIGINT" : "SIGTERM"; }

// Where and as whom the rows go, as the journal records them.
SendingAs SendingAsOf(const AppSettings& settings) {
  const CodePage codePage(settings.CodePage);
  SendingAs as;
  as.GatewayUrl = journal::WithoutUserInfo(codePage.ToUtf8(codePage.FromUtf8(settings.GatewayUrl)));
  as.Account = text::TrimControlsAndSpaces(settings.PresetAccountName);
  return as;
}

std::string Joined(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) text += (text.empty() ? "" : ", ") + id;
  return text;
}

// The batch this run sends, claimed for it, and which of its rows to send.
// Messages go straight to standard error: nothing else is written yet.
class BatchStart {
 public:
  BatchStart(const BatchRequest& request, const BatchFile& file, const AppSettings& settings,
             std::ostream& err)
      : request_(request), file_(file), settings_(settings), err_(err),
        batchId_(request.BatchId.empty() ? file.Sha256() : request.BatchId),
        plan_(file.RowCount(), RowPlan::Send) {}

  // Nothing when the batch may run; else the exit status, its reason told.
  std::optional<int> Claim();

  const std::string& BatchId() const { return batchId_; }
  const std::vector<RowPlan>& Plan() const { return plan_; }

 private:
  int Refuse(const std::string& message) {
    err_ << "sms-send: " << message << '\n';
    err_.flush();
    return kUsageError;
  }
  std::optional<int> Check();
  std::string NoSuchBatch() const;

  const BatchRequest& request_;
  const BatchFile& file_;
  const AppSettings& settings_;
  std::ostream& err_;
  std::string batchId_;
  std::vector<RowPlan> plan_;
  // The run's own connection, which holds the claim until the run ends.
  std::optional<journal::Journal> journal_;
  std::optional<journal::BatchClaim> claim_;
};

std::optional<int> BatchStart::Claim() {
  if (settings_.JournalFile.empty()) {
    if (request_.Resume)
      return Refuse("--resume needs the send journal, and the JournalFile setting is empty");
    return std::nullopt;
  }
  try {
    journal_.emplace(settings_.JournalFile);
    for (const std::string& notice : journal_->Notices()) err_ << "sms-send: " << notice << '\n';
    return Check();
  } catch (const journal::BatchClaimed& holder) {
    return Refuse("batch " + journal::ShortBatchId(batchId_) + " (" + request_.File +
                  ") is being sent right now by process " + std::to_string(holder.ProcessId) +
                  ", which claimed it at " + holder.Since +
                  "; nothing was sent. Resume it once that run has ended");
  } catch (const journal::JournalError& error) {
    return Refuse(JournalRecorder::CannotRecordText(settings_.JournalFile, error.Reason));
  }
}

// Claimed before anything is read, so that no other run can start sending
// between the check and this run's first row.
std::optional<int> BatchStart::Check() {
  if (request_.Resume && !request_.BatchId.empty()) {
    const std::vector<std::string> ids = journal_->BatchIdsNamed(request_.BatchId, 5);
    if (ids.size() > 1)
      return Refuse("--batch-id " + request_.BatchId + " names more than one batch (" +
                    Joined(ids) + (ids.size() == 5 ? ", ..." : "") +
                    "); give more of the id. Nothing was sent");
    if (ids.size() == 1) batchId_ = ids.front();
  }
  claim_.emplace(*journal_, batchId_, request_.File);
  const bool held = journal_->HasBatch(batchId_);
  if (held && !request_.Resume)
    return Refuse("the send journal already holds batch " + journal::ShortBatchId(batchId_) +
                  " (" + request_.File +
                  "): use --resume to send the rows it has not sent, or another --batch-id to "
                  "send the file as a new batch");
  if (!held && request_.Resume) return Refuse(NoSuchBatch());
  if (!held) return std::nullopt;
  ResumePlanner planner(file_, request_.File, batchId_, SendingAsOf(settings_),
                        request_.ResendUnknown);
  journal_->ForEachLatestByLine(batchId_,
                                [&planner](const journal::Entry& entry) { planner.Add(entry); });
  if (!planner.Problem().empty()) return Refuse(planner.Problem() + ". Nothing was sent");
  plan_ = planner.Rows();
  return std::nullopt;
}

std::string BatchStart::NoSuchBatch() const {
  const std::string named =
      request_.BatchId.empty()
          ? "batch " + journal::ShortBatchId(batchId_) + ", the SHA-256 of " + request_.File
          : "batch named " + request_.BatchId;
  return "the send journal " + settings_.JournalFile + " holds no " + named +
         ", so there is nothing to resume; nothing was sent. A file changed in any byte since "
         "its batch ran (a typo fixed, a line added, a spreadsheet's new save) has another "
         "default id: \"sms-journal --batches\" lists the batches the journal holds; resume "
         "the one you mean with --batch-id ID (a unique beginning of the id is enough)";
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
  BatchStart start(request, file, settings, err);
  if (const auto status = start.Claim()) return *status;
  const std::string& batchId = start.BatchId();

  const Terminals terminals = environment.terminals ? environment.terminals() : Terminals();
  BatchReport report(out, err, request.File, journal::ShortBatchId(batchId), file.RowCount(),
                     terminals.ErrWidth, terminals.OutIsTerminal);
  std::vector<std::size_t> toSend;
  toSend.reserve(file.RowCount());
  for (std::size_t i = 0; i < file.RowCount(); ++i) {
    const std::size_t line = file.Line(i);
    // The check's refusal stands whatever the journal holds of the row.
    if (const std::string_view refusal = file.Refusal(i); !refusal.empty()) {
      report.Refused(line, refusal, file.DuplicateOf(i) != 0);
      continue;
    }
    switch (start.Plan()[i]) {
      case RowPlan::Send:
        toSend.push_back(i);
        if (const std::size_t earlier = file.DuplicateOf(i))
          report.RowNote(line, DuplicateNote(earlier));
        break;
      case RowPlan::SkipSent: report.Skipped(line); break;
      case RowPlan::SkipUnknown:
        report.SkippedUnknown(line,
                              "not sent again: its last send may have reached the gateway "
                              "(unknown); --resend-unknown sends it again");
        break;
    }
  }

  // From here a signal no longer ends the program: it stops the batch.
  StopSignals signals;
  RowDispatch dispatch(toSend, request.Rate);
  Wakeup wakeup;
  report.StartSending(toSend.size());
  const ConnectionFactory connections = OneAtATime(environment.connections);
  const LocalClock clock = OneAtATime(environment.clock);
  // Why the journal could not record the first row it failed on; read once
  // the clients have ended.
  std::optional<std::string> journalFault;
  std::mutex journalFaultMutex;
  // Posts begun (the journal has them as posting), and whether any row of
  // this run went out.
  std::atomic<std::size_t> postsBegun = 0;
  std::atomic<bool> rowsWentOut = false;

  const std::size_t clients =
      std::min<std::size_t>(static_cast<std::size_t>(request.Parallel), toSend.size());
  std::atomic<std::size_t> running = clients;
  std::vector<std::thread> threads;
  threads.reserve(clients);
  for (std::size_t i = 0; i < clients; ++i) {
    threads.emplace_back([&] {
      try {
        SendButton button(settings, password, connections, clock);
        button.OnPostStart([&postsBegun] { ++postsBegun; });
        while (const std::optional<std::size_t> index = dispatch.Next()) {
          const BatchRow row = file.Row(*index);
          button.SetBatchLine(batchId, static_cast<std::int64_t>(row.Line));
          const PressOutcome press = button.Press(row.Number, row.Message);
          for (const std::string& notice : press.Notices) report.Message("sms-send: " + notice);
          report.Row(row.Line, press, row.Segments);
          const SendOutcome& outcome = press.Send;
          if (!outcome.RecordingProblem.empty()) report.RowNote(row.Line, outcome.RecordingProblem);
          if (outcome.End != SendEnd::NotSent && outcome.End != SendEnd::Refused) rowsWentOut = true;
          // Without the journal, no row may go out; without output, none is seen.
          if (outcome.NotRecorded) {
            const std::lock_guard lock(journalFaultMutex);
            if (!journalFault) journalFault = press.JournalFault;
          }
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
      report.AbandonedSummary(postsBegun, std::string("; stopped by ") + SignalName(stopSignal) +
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
  std::string after;
  if (stopSignal != 0) after = std::string("; stopped by ") + SignalName(stopSignal);
  if (journalFault) after += "; stopped: the send journal failed: " + *journalFault;
  const BatchCounts counts = report.Summary(after);
  if (report.OutputFailed()) return kOutputFailed;
  if (stopSignal != 0) return 128 + stopSignal;
  // Exit status 2 promises that nothing was sent: only while that holds.
  if (journalFault) return rowsWentOut ? kSomeFailed : kUsageError;
  return ExitStatusOf(counts);
}

}  // namespace tarvexo::sms_send
