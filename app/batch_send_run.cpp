/*
 * Drives a BatchRun for the window and keeps what it reports until the window takes a snapshot.
 * The constructor starts a thread that claims the batch and then starts the run; Pause, Resume and
 * Stop act on the run directly, or during the claim only set flags that ClaimAndStart applies. The
 * Observer, called from the run's threads, writes outcomes, ended rows and notices under mutex_.
 * Take gives the window up to a chosen number of ended rows per call, with the counts and state.
 * Refused rows are held in refused_ and logged only when the run ends, after the rows it ended.
 */
#include "app/batch_send_run.h"

#include <utility>

#include "app/batch_check_worker.h"
#include "core/resume_plan.h"

namespace tarvexo {

bool NotSucceeded(RowOutcome outcome) {
  // Pending, Sent, Refused and SentBefore are the outcomes that do not count.
  return outcome == RowOutcome::Failed || outcome == RowOutcome::NotSent ||
         outcome == RowOutcome::Unknown || outcome == RowOutcome::UnknownBefore;
}

const char* OutcomeText(RowOutcome outcome) {
  switch (outcome) {
    case RowOutcome::Pending: return "等待发送";
    case RowOutcome::Sent: return "已发送";
    case RowOutcome::Failed: return "失败";
    case RowOutcome::NotSent: return "未发送";
    case RowOutcome::Unknown: return "未知";
    case RowOutcome::Refused: return "不发送";
    case RowOutcome::SentBefore: return "之前已发送";
    case RowOutcome::UnknownBefore: return "之前未知";
  }
  // Reached only for a value outside the listed outcomes.
  return "";
}

namespace {

RowOutcome OutcomeOf(SendEnd end) {
  switch (end) {
    case SendEnd::Sent: return RowOutcome::Sent;
    case SendEnd::Failed: return RowOutcome::Failed;
    case SendEnd::NotSent: return RowOutcome::NotSent;
    case SendEnd::Unknown: return RowOutcome::Unknown;
    case SendEnd::Refused: return RowOutcome::Refused;
  }
  // Any end not listed is shown as unknown.
  return RowOutcome::Unknown;
}

constexpr char kStoppedText[] = "没有发送：发送在这一行之前停止了";
constexpr char kSentBeforeText[] = "之前的发送已成功，不再发送";
constexpr char kUnknownBeforeText[] =
    "之前的发送可能已到达网关（状态未知），没有再发；选“重发状态未知的行”可以再发";

}  // namespace

// What the batch run tells, kept for the window's next snapshot. Called from
// the run's threads.
class BatchSendRun::Observer : public BatchRunObserver {
 public:
  explicit Observer(BatchSendRun& owner) : owner_(owner) {}

  void Notice(const std::string& text) override {
    const std::lock_guard lock(owner_.mutex_);
    owner_.notices_.push_back(text);
  }
  void RowRefused(std::size_t line, std::string_view reason, bool /*duplicate*/) override {
    // Listed after the rows sent, where they do not hide the run's outcomes.
    if (const auto row = RowOnLine(File(), static_cast<std::int64_t>(line))) {
      const std::lock_guard lock(owner_.mutex_);
      // The outcome is set at once, but the log entry waits in refused_ until EndRemaining.
      owner_.outcomes_[*row] = RowOutcome::Refused;
      owner_.refused_.push_back({static_cast<std::uint32_t>(*row), RowOutcome::Refused,
                                 std::string(reason)});
    }
  }
  void RowRepeats(std::size_t, std::size_t) override {}
  void RowSkipped(std::size_t line, RowPlan plan) override {
    if (const auto row = RowOnLine(File(), static_cast<std::int64_t>(line))) {
      // Any plan other than SkipSent is shown as unknown before.
      if (plan == RowPlan::SkipSent)
        owner_.Record(*row, RowOutcome::SentBefore, kSentBeforeText);
      else
        owner_.Record(*row, RowOutcome::UnknownBefore, kUnknownBeforeText);
    }
  }
  bool RowEnded(const BatchRow& row, const PressOutcome& press) override {
    std::string result = press.Text;
    // The result reads: the press text, then the reply note in brackets, then any recording
    // problem after a semicolon.
    if (!press.ReplyNote.empty()) result += "（" + press.ReplyNote + "）";
    if (!press.Send.RecordingProblem.empty()) result += "；" + press.Send.RecordingProblem;
    if (const auto index = RowOnLine(File(), static_cast<std::int64_t>(row.Line)))
      owner_.Record(*index, OutcomeOf(press.End()), std::move(result));
    // Counts every row the run ended, including one RowOnLine could not place.
    ++owner_.endedRows_;
    return true;
  }
  void ClientFailed(const std::string& what) override { Notice(what); }
  // When the run ends, the rows it never handed out are marked here.
  void Ended() override { owner_.EndRemaining(); }

 private:
  const BatchFile& File() const { return *owner_.check_->Batch; }
  BatchSendRun& owner_;
};

BatchSendRun::BatchSendRun(std::shared_ptr<const BatchCheckResult> check, BatchSending sending,
                           BatchRunOptions options)
    : check_(std::move(check)),
      observer_(std::make_unique<Observer>(*this)),
      outcomes_(check_->Batch->RowCount(), RowOutcome::Pending) {
  // run_ is built in the body, once observer_ exists to be handed to it.
  run_ = std::make_unique<BatchRun>(*check_->Batch, std::move(sending.Settings),
                                    std::move(sending.Password), std::move(options), *observer_,
                                    std::move(sending.Connections), std::move(sending.Clock));
  // The claim runs on starter_, so the window's thread does not wait for it.
  starter_ = std::thread([this] { ClaimAndStart(); });
}

BatchSendRun::~BatchSendRun() {
  // Stop comes first so the run halts; the join then waits for the claim and start to return.
  Stop();
  if (starter_.joinable()) starter_.join();
  // The run stops and waits for its posts in flight before the observer goes.
  run_.reset();
}

void BatchSendRun::ClaimAndStart() {
  // The claim runs outside the lock, so Pause and Stop called meanwhile do not block.
  std::string problem = run_->Claim();
  {
    const std::lock_guard lock(mutex_);
    if (!problem.empty()) {
      // A refused claim never starts the run; the problem reaches the window through Take.
      state_ = State::Refused;
      problem_ = std::move(problem);
      return;
    }
    // Asked for while the claim was under way.
    if (pauseAsked_) run_->Pause();
    if (stopAsked_) run_->Stop();
    // Setting Running under the lock means any later Pause or Stop goes straight to run_.
    state_ = State::Running;
  }
  run_->Start();
}

void BatchSendRun::Pause() {
  const std::lock_guard lock(mutex_);
  pauseAsked_ = true;
  // While claiming, only the flag is set.
  if (state_ != State::Claiming) run_->Pause();
}

void BatchSendRun::Resume() {
  const std::lock_guard lock(mutex_);
  pauseAsked_ = false;
  if (state_ != State::Claiming) run_->Resume();
}

void BatchSendRun::Stop() {
  const std::lock_guard lock(mutex_);
  stopAsked_ = true;
  if (state_ != State::Claiming) run_->Stop();
}

void BatchSendRun::Record(std::size_t index, RowOutcome outcome, std::string result) {
  const std::lock_guard lock(mutex_);
  outcomes_[index] = outcome;
  // log_ keeps rows in the order they ended.
  log_.push_back({static_cast<std::uint32_t>(index), outcome, std::move(result)});
}

// The rows the run never handed out end as not sent, as a resume sends them.
void BatchSendRun::EndRemaining() {
  const std::lock_guard lock(mutex_);
  const BatchFile& file = *check_->Batch;
  for (std::size_t i = 0; i < outcomes_.size(); ++i) {
    // Refused rows have a refusal and already have their outcome, so only rows still Pending and
    // not refused become NotSent.
    if (outcomes_[i] != RowOutcome::Pending || !file.Refusal(i).empty()) continue;
    outcomes_[i] = RowOutcome::NotSent;
    log_.push_back({static_cast<std::uint32_t>(i), RowOutcome::NotSent, kStoppedText});
  }
  for (EndedRow& row : refused_) log_.push_back(std::move(row));
  // Swapping with an empty vector frees the held rows' storage.
  std::vector<EndedRow>().swap(refused_);
  // Ended is set last, under the lock, after every row is in log_.
  state_ = State::Ended;
}

BatchSendRun::Snapshot BatchSendRun::Take(std::vector<EndedRow>& ended, std::size_t most) {
  Snapshot snapshot;
  const std::lock_guard lock(mutex_);
  snapshot.Now = state_;
  snapshot.Problem = problem_;
  snapshot.Paused = pauseAsked_;
  // The run's figures are read only once it has started; while claiming or after a refusal they
  // stay at their defaults.
  if (state_ == State::Running || state_ == State::Ended) {
    snapshot.BatchId = run_->BatchId();
    snapshot.ToSend = run_->ToSend();
    snapshot.InFlight = run_->InFlight();
    // Once ended, the final counts replace the running ones.
    snapshot.Counts = state_ == State::Ended ? run_->FinalCounts() : run_->Counts();
    if (state_ == State::Ended) snapshot.JournalFault = run_->JournalFault();
  }
  snapshot.EndedRows = endedRows_;
  snapshot.Notices = std::move(notices_);
  // Clearing after the move leaves notices_ empty in a known state for the next notices.
  notices_.clear();
  // With 1200 rows logged and most 500, three calls take 500, 500 and 200; the third brings taken_
  // to 1200 and empties the log.
  const std::size_t count = std::min(most, log_.size() - taken_);
  for (std::size_t i = 0; i < count; ++i) ended.push_back(std::move(log_[taken_ + i]));
  taken_ += count;
  // What the window has taken is its own now.
  if (taken_ == log_.size()) {
    // Clearing the log resets taken_ to 0, dropping entries already moved out.
    log_.clear();
    taken_ = 0;
  }
  // Not ended until the window has every row.
  if (snapshot.Now == State::Ended && !log_.empty()) snapshot.Now = State::Running;
  return snapshot;
}

}  // namespace tarvexo
