#include "core/row_dispatch.h"

#include <cmath>
#include <utility>

namespace tarvexo {

Pacer::Pacer(double rate) {
  if (rate > 0) {
    // Rounded up: a rounded-down interval would let rate + 1 starts into one second.
    const double ns = std::ceil(1e9 / rate);
    interval_ = std::chrono::duration_cast<Clock::duration>(
        std::chrono::nanoseconds(static_cast<std::int64_t>(ns)));
  }
}

Pacer::Clock::time_point Pacer::Reserve(Clock::time_point now) {
  Clock::time_point start = now;
  if (interval_ > Clock::duration::zero() && last_ && *last_ + interval_ > now)
    start = *last_ + interval_;
  last_ = start;
  return start;
}

RowDispatch::RowDispatch(std::vector<std::size_t> rows, double rate)
    : rows_(std::move(rows)), pacer_(rate) {}

std::optional<std::size_t> RowDispatch::Next() {
  std::unique_lock lock(mutex_);
  const auto resumedOrStopped = [this] { return !paused_ || stopping_; };
  changed_.wait(lock, resumedOrStopped);
  if (stopping_ || next_ == rows_.size()) return std::nullopt;
  // The row and its start time are taken together, so starts keep file order
  // while several clients wait for theirs.
  const std::size_t row = rows_[next_++];
  for (;;) {
    const Pacer::Clock::time_point start = pacer_.Reserve(Pacer::Clock::now());
    changed_.wait_until(lock, start, [this] { return stopping_ || paused_; });
    if (stopping_) return std::nullopt;
    if (!paused_) break;
    // Paused before its time: it starts after the resume, paced anew.
    changed_.wait(lock, resumedOrStopped);
    if (stopping_) return std::nullopt;
  }
  ++started_;
  return row;
}

void RowDispatch::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
}

void RowDispatch::Pause() {
  {
    const std::lock_guard lock(mutex_);
    paused_ = true;
  }
  changed_.notify_all();
}

void RowDispatch::Resume() {
  {
    const std::lock_guard lock(mutex_);
    paused_ = false;
  }
  changed_.notify_all();
}

bool RowDispatch::Paused() const {
  const std::lock_guard lock(mutex_);
  return paused_;
}

std::size_t RowDispatch::Started() const {
  const std::lock_guard lock(mutex_);
  return started_;
}

}  // namespace tarvexo
