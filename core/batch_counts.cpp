/*
 * BatchTally keeps a BatchCounts and two post counters behind one mutex. Counts copies the counts.
 * Final and Abandoned put each row not yet counted into NotSent or Unknown.
 */
#include "core/batch_counts.h"

#include <algorithm>

namespace tarvexo {

void BatchCounts::Add(SendEnd end) {
  switch (end) {
    case SendEnd::Sent: ++Sent; break;
    case SendEnd::Failed: ++Failed; break;
    case SendEnd::NotSent: ++NotSent; break;
    case SendEnd::Unknown: ++Unknown; break;
    case SendEnd::Refused: ++Refused; break;
  }
}

BatchTally::BatchTally(std::size_t rows) { counts_.Rows = rows; }

// A duplicate counts in both Refused and SkippedDuplicates; Done adds only Refused.
void BatchTally::Refused(bool duplicate) {
  const std::lock_guard lock(mutex_);
  counts_.Add(SendEnd::Refused);
  if (duplicate) ++counts_.SkippedDuplicates;
}

// Skipped has no SendEnd, so it is incremented directly; Done still includes it.
void BatchTally::SkippedSent() {
  const std::lock_guard lock(mutex_);
  ++counts_.Skipped;
}

void BatchTally::SkippedUnknown() {
  const std::lock_guard lock(mutex_);
  counts_.Add(SendEnd::Unknown);
}

void BatchTally::PostBegun() {
  const std::lock_guard lock(mutex_);
  ++postsBegun_;
}

void BatchTally::Ended(const SendOutcome& outcome, std::size_t segments) {
  const std::lock_guard lock(mutex_);
  counts_.Add(outcome.End);
  if (outcome.End == SendEnd::Sent) counts_.SentSegments += segments;
  // Only outcomes whose post began raise postsEnded_, so begun minus ended counts the posts in
  // flight.
  if (outcome.PostBegun) ++postsEnded_;
}

BatchCounts BatchTally::Counts() const {
  const std::lock_guard lock(mutex_);
  return counts_;
}

BatchCounts BatchTally::Final() const {
  BatchCounts counts = Counts();
  counts.NotSent += counts.Rows - counts.Done();
  return counts;
}

BatchCounts BatchTally::Abandoned() const {
  const std::lock_guard lock(mutex_);
  BatchCounts counts = counts_;
  // Rows 10, Done 6, begun 5, ended 2: three in flight add 3 to Unknown, and the remaining row
  // adds 1 to NotSent.
  const std::size_t inFlight = postsBegun_ > postsEnded_ ? postsBegun_ - postsEnded_ : 0;
  counts.Unknown += std::min(inFlight, counts.Rows - counts.Done());
  counts.NotSent += counts.Rows - counts.Done();
  return counts;
}

}  // namespace tarvexo
