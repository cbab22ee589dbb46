// The "群发短信" window's run of a checked list: core's batch run, with the
// same journal rows, batch id, claim and resume rules as sms-send --batch,
// on threads of its own. Nothing of it calls into the window: the window
// asks now and then for a snapshot, the counts and the rows that ended since
// the last one, so the work each update costs the window is bounded however
// fast the rows end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/batch_counts.h"
#include "core/batch_run.h"
#include "core/settings.h"
#include "gateway/connection.h"
#include "gateway/http_client.h"

namespace tarvexo {

struct BatchCheckResult;

// How a row of the list ended, as the results table shows it.
enum class RowOutcome : std::uint8_t {
  Pending,         // not ended (yet)
  Sent,
  Failed,          // the gateway refused it
  NotSent,         // nothing went out: the post failed first, or the run stopped first
  Unknown,         // may have reached the gateway
  Refused,         // the check refused it
  SentBefore,      // an earlier run of the batch sent it
  UnknownBefore,   // an earlier run's post may have reached the gateway; not sent again
};

// Every outcome but Pending, in the order the filter offers them.
inline constexpr RowOutcome kRowOutcomes[] = {
    RowOutcome::Sent,    RowOutcome::Failed,     RowOutcome::NotSent,      RowOutcome::Unknown,
    RowOutcome::Refused, RowOutcome::SentBefore, RowOutcome::UnknownBefore};

// The rows to send again after fixing them: failed, not sent, unknown.
bool NotSucceeded(RowOutcome outcome);

struct EndedRow {
  std::uint32_t Index = 0;  // into the checked file
  RowOutcome Outcome = RowOutcome::Pending;
  std::string Result;  // the gateway's result line or why not, UTF-8
};

// What a front end needs to send: where, as whom, through what.
struct BatchSending {
  AppSettings Settings;  // checked, the account as the window's box has it
  std::string Password;  // UTF-8
  ConnectionFactory Connections;
  LocalClock Clock;
};

class BatchSendRun {
 public:
  enum class State { Claiming, Refused, Running, Ended };

  struct Snapshot {
    State Now = State::Claiming;
    std::string Problem;  // Refused: why the batch may not run (nothing was sent)
    std::string BatchId;
    std::size_t ToSend = 0;      // rows this run sends, once claimed
    std::size_t EndedRows = 0;   // of them, ended
    std::size_t InFlight = 0;
    bool Paused = false;
    BatchCounts Counts;          // final once Ended
    std::optional<std::string> JournalFault;  // once Ended
    std::vector<std::string> Notices;          // since the last snapshot
  };

  // check outlives nothing: the run holds it. Claims and starts at once, on
  // a thread of its own.
  BatchSendRun(std::shared_ptr<const BatchCheckResult> check, BatchSending sending,
               BatchRunOptions options);
  // Stops the run and waits for the posts in flight.
  ~BatchSendRun();
  BatchSendRun(const BatchSendRun&) = delete;
  BatchSendRun& operator=(const BatchSendRun&) = delete;

  void Pause();
  void Resume();
  // No new post; the posts in flight end; the other rows end as not sent.
  void Stop();
  bool StopAsked() const { return stopAsked_; }

  // The state now, and up to `most` rows that ended since the last call
  // appended to `ended` (the rest come with the next calls).
  Snapshot Take(std::vector<EndedRow>& ended, std::size_t most);

  const std::shared_ptr<const BatchCheckResult>& Check() const { return check_; }

 private:
  class Observer;
  void ClaimAndStart();
  void Record(std::size_t index, RowOutcome outcome, std::string result);
  void EndRemaining();

  std::shared_ptr<const BatchCheckResult> check_;
  std::unique_ptr<Observer> observer_;
  std::unique_ptr<BatchRun> run_;
  std::thread starter_;

  mutable std::mutex mutex_;
  State state_ = State::Claiming;
  std::string problem_;
  std::vector<RowOutcome> outcomes_;  // by index into the file
  std::vector<EndedRow> log_;         // in the order the rows ended
  std::vector<EndedRow> refused_;     // the check's refused rows, logged at the end
  std::size_t taken_ = 0;             // of log_, handed out
  std::vector<std::string> notices_;
  std::atomic<std::size_t> endedRows_ = 0;
  std::atomic<bool> stopAsked_ = false;
  std::atomic<bool> pauseAsked_ = false;
};

const char* OutcomeText(RowOutcome outcome);

}  // namespace tarvexo
