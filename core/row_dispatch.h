// Hands the rows of a batch to its clients: the next row to the next free
// client, in file order, with their starts paced to a rate across all
// clients. Stopping hands out no further row; pausing hands out none until
// resumed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace tarvexo {

// Start times at least 1/rate apart, so that no second holds more than
// `rate` starts. Not thread-safe.
class Pacer {
 public:
  using Clock = std::chrono::steady_clock;
  // rate: starts per second; 0 or less: no limit.
  explicit Pacer(double rate);
  // The start time of the next start wanted at `now`, reserved.
  Clock::time_point Reserve(Clock::time_point now);

 private:
  Clock::duration interval_{};
  std::optional<Clock::time_point> last_;
};

class RowDispatch {
 public:
  // rows: the indexes to hand out, in order.
  RowDispatch(std::vector<std::size_t> rows, double rate);

  // The next row, once its start time has come and no pause holds it;
  // nothing when every row has been handed out or Stop was called (also
  // while waiting for the time or for a resume).
  std::optional<std::size_t> Next();
  void Stop();
  // Next hands out no row until Resume; a row waiting for its start time
  // waits for the resume too, and then for a new start time.
  void Pause();
  void Resume();
  bool Paused() const;
  // Rows handed out so far.
  std::size_t Started() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;  // stopped or resumed
  std::vector<std::size_t> rows_;
  std::size_t next_ = 0;     // reserved in order, each with its start time
  std::size_t started_ = 0;  // returned by Next
  bool stopping_ = false;
  bool paused_ = false;
  Pacer pacer_;
};

}  // namespace tarvexo
