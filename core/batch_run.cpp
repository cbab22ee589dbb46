/*
 * Runs a claimed batch on client threads that each press their own send button for rows handed out
 * by one shared dispatch. Claim has BatchStart claim the batch and plan its rows, tells the
 * observer of refused, repeated and skipped rows, and builds the dispatch over the rows to send;
 * Start then launches the clients. Each client loops on the dispatch until it hands out nothing.
 * The clients share the tally, the running and in-flight counters and the first journal fault, and
 * the last client to end calls observer.Ended. Pause, Resume and Stop act on the dispatch; a Pause
 * before Claim is kept in a flag and applied once the dispatch exists.
 */
#include "core/batch_run.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/batch_start.h"
#include "core/row_dispatch.h"

namespace tarvexo {

namespace {

// The clients share the factories they are given, which need not be
// thread-safe, so they are called one at a time.
ConnectionFactory OneAtATime(ConnectionFactory factory) {
  // The mutex sits behind a shared_ptr, so every copy of the returned function locks the same
  // mutex.
  auto mutex = std::make_shared<std::mutex>();
  return [factory = std::move(factory), mutex] {
    const std::lock_guard lock(*mutex);
    return factory();
  };
}

// The clock has a mutex of its own, so a clock call does not wait behind a connection being made.
LocalClock OneAtATime(LocalClock clock) {
  auto mutex = std::make_shared<std::mutex>();
  return [clock = std::move(clock), mutex] {
    const std::lock_guard lock(*mutex);
    return clock();
  };
}

// A row handed out counts as in flight until its observer has heard of it.
struct InFlightEnds {
  std::atomic<std::size_t>& count;
  // Decrements when the loop body ends, after RowEnded, and also when Press or the observer
  // throws, so InFlight never keeps a row that has left the loop.
  ~InFlightEnds() { --count; }
};

}  // namespace

struct BatchRun::Impl {
  Impl(const BatchFile& batchFile, AppSettings appSettings, std::string userPassword,
       BatchRunOptions runOptions, BatchRunObserver& runObserver, ConnectionFactory factory,
       LocalClock localClock)
      : file(batchFile),
        settings(std::move(appSettings)),
        password(std::move(userPassword)),
        options(std::move(runOptions)),
        observer(runObserver),
        connections(OneAtATime(std::move(factory))),
        clock(OneAtATime(std::move(localClock))),
        start(options, file, settings),
        tally(file.RowCount()) {}

  // One client: presses rows until none is handed out.
  void Client() {
    try {
      // Built inside the try, so a client that cannot build its button reaches ClientFailed and
      // stops the dispatch for the others too.
      SendButton button(settings, password, connections, clock);
      button.OnPostStart([this] { tally.PostBegun(); });
      while (const std::optional<std::size_t> index = dispatch->Next()) {
        ++inFlight;
        // Declared right after the increment, so each increment is paired with exactly one
        // decrement.
        const InFlightEnds ends{inFlight};
        const BatchRow row = file.Row(*index);
        // The journal records the row's line in the file, not its index.
        button.SetBatchLine(start.BatchId(), static_cast<std::int64_t>(row.Line));
        const PressOutcome press = button.Press(row.Number, row.Message);
        for (const std::string& notice : press.Notices) observer.Notice(notice);
        tally.Ended(press.Send, row.Segments);
        const SendOutcome& outcome = press.Send;
        // Sent, Failed and Unknown all mean the row may have reached the gateway; NotSent and
        // Refused do not.
        if (outcome.End != SendEnd::NotSent && outcome.End != SendEnd::Refused) rowsWentOut = true;
        // Without the journal, no row may go out.
        if (outcome.NotRecorded) {
          const std::lock_guard lock(faultMutex);
          // Only the first fault is kept; a later client's fault leaves it as it is.
          if (!journalFault) journalFault = press.JournalFault;
        }
        const bool goOn = observer.RowEnded(row, press);
        // Stop ends the hand-out for every client; posts already in flight on other clients still
        // end and are reported.
        if (outcome.NotRecorded || !goOn) dispatch->Stop();
      }
    } catch (const std::exception& e) {
      observer.ClientFailed(e.what());
      // One failed client stops the whole run, not just itself.
      dispatch->Stop();
    }
    // Whichever client brings running to zero calls Ended, so Ended comes once; running was set
    // before any thread started.
    if (--running == 0) observer.Ended();
  }

  const BatchFile& file;
  const AppSettings settings;
  const std::string password;
  const BatchRunOptions options;
  BatchRunObserver& observer;
  const ConnectionFactory connections;
  const LocalClock clock;
  BatchStart start;
  BatchTally tally;
  std::vector<std::size_t> toSend;
  std::optional<RowDispatch> dispatch;
  std::vector<std::thread> threads;
  std::atomic<std::size_t> running = 0;
  std::atomic<std::size_t> inFlight = 0;
  std::atomic<bool> pauseAtStart = false;  // Pause before Claim made the dispatch
  std::atomic<bool> rowsWentOut = false;
  mutable std::mutex faultMutex;
  std::optional<std::string> journalFault;
};

BatchRun::BatchRun(const BatchFile& file, AppSettings settings, std::string password,
                   BatchRunOptions options, BatchRunObserver& observer,
                   ConnectionFactory connections, LocalClock clock)
    : impl_(std::make_unique<Impl>(file, std::move(settings), std::move(password),
                                   std::move(options), observer, std::move(connections),
                                   std::move(clock))) {}

BatchRun::~BatchRun() {
  // Threads hold the Impl by reference, so they are stopped and joined before impl_ is destroyed.
  Stop();
  Wait();
}

std::string BatchRun::Claim() {
  Impl& run = *impl_;
  if (std::string problem =
          run.start.Claim([&run](const std::string& text) { run.observer.Notice(text); });
      !problem.empty())
    return problem;
  const BatchFile& file = run.file;
  run.toSend.reserve(file.RowCount());
  for (std::size_t i = 0; i < file.RowCount(); ++i) {
    const std::size_t line = file.Line(i);
    // The check's refusal stands whatever the journal holds of the row.
    if (const std::string_view refusal = file.Refusal(i); !refusal.empty()) {
      // DuplicateOf yields 0 when the row repeats no earlier row, otherwise the earlier row's
      // line.
      const bool duplicate = file.DuplicateOf(i) != 0;
      run.tally.Refused(duplicate);
      run.observer.RowRefused(line, refusal, duplicate);
      continue;
    }
    const RowPlan plan = run.start.Plan()[i];
    switch (plan) {
      case RowPlan::Send:
        run.toSend.push_back(i);
        if (const std::size_t earlier = file.DuplicateOf(i)) run.observer.RowRepeats(line, earlier);
        break;
      case RowPlan::SkipSent:
        run.tally.SkippedSent();
        run.observer.RowSkipped(line, plan);
        break;
      case RowPlan::SkipUnknown:
        run.tally.SkippedUnknown();
        run.observer.RowSkipped(line, plan);
        break;
    }
  }
  // Built even when no row is to be sent; Start then finds zero clients and ends at once.
  run.dispatch.emplace(run.toSend, run.options.Rate);
  // Applies a Pause that came before the dispatch existed.
  if (run.pauseAtStart) run.dispatch->Pause();
  return {};
}

const std::string& BatchRun::BatchId() const { return impl_->start.BatchId(); }

std::size_t BatchRun::ToSend() const { return impl_->toSend.size(); }

void BatchRun::Start() {
  Impl& run = *impl_;
  // Parallel below 1 counts as 1, and there are never more clients than rows: Parallel 4 with 2
  // rows gives 2 clients, Parallel 0 with 5 rows gives 1.
  const std::size_t clients =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(run.options.Parallel, 1)),
                            run.toSend.size());
  // No dispatch means Claim did not succeed; the observer still hears Ended.
  if (clients == 0 || !run.dispatch) {
    run.observer.Ended();
    return;
  }
  // Set before any thread starts, so an early client cannot count down to zero while others are
  // still being made.
  run.running = clients;
  run.threads.reserve(clients);
  for (std::size_t i = 0; i < clients; ++i) run.threads.emplace_back([&run] { run.Client(); });
}

void BatchRun::Stop() {
  if (impl_->dispatch) impl_->dispatch->Stop();
}

void BatchRun::Pause() {
  impl_->pauseAtStart = true;
  if (impl_->dispatch) impl_->dispatch->Pause();
}

void BatchRun::Resume() {
  impl_->pauseAtStart = false;
  if (impl_->dispatch) impl_->dispatch->Resume();
}

bool BatchRun::Paused() const {
  // Before Claim there is no dispatch, so the flag Pause and Resume set answers.
  return impl_->dispatch ? impl_->dispatch->Paused() : impl_->pauseAtStart.load();
}

std::size_t BatchRun::InFlight() const { return impl_->inFlight; }

bool BatchRun::Ended() const { return impl_->running == 0; }

void BatchRun::Wait() {
  for (std::thread& thread : impl_->threads)
    if (thread.joinable()) thread.join();
}

BatchCounts BatchRun::Counts() const { return impl_->tally.Counts(); }

BatchCounts BatchRun::FinalCounts() const { return impl_->tally.Final(); }

BatchCounts BatchRun::AbandonedCounts() const { return impl_->tally.Abandoned(); }

std::optional<std::string> BatchRun::JournalFault() const {
  const std::lock_guard lock(impl_->faultMutex);
  return impl_->journalFault;
}

bool BatchRun::RowsWentOut() const { return impl_->rowsWentOut; }

}  // namespace tarvexo
