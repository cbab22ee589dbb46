// How the rows of a batch ended, counted: every row of the file ends in
// exactly one count, and this is the one place where a send's outcome becomes
// a count.
#pragma once

#include <cstddef>
#include <mutex>

#include "core/send_command.h"

namespace tarvexo {

struct BatchCounts {
  std::size_t Rows = 0;     // in the file
  std::size_t Sent = 0;
  std::size_t Failed = 0;   // the gateway answered with a failure status
  std::size_t NotSent = 0;  // nothing went out: the post failed first, or the run stopped first
  std::size_t Unknown = 0;  // may have reached the gateway, in this run or an earlier one
  std::size_t Refused = 0;  // empty number or message
  std::size_t Skipped = 0;  // sent by an earlier run of the batch
  std::size_t SentSegments = 0;        // SMS the rows sent in this run take
  std::size_t SkippedDuplicates = 0;   // of the refused, left out as duplicates
  std::size_t Done() const { return Sent + Failed + NotSent + Unknown + Refused + Skipped; }
  // Counts a send's end.
  void Add(SendEnd end);
};

// The counts of a batch run as its rows end; every call may come from any
// thread.
class BatchTally {
 public:
  explicit BatchTally(std::size_t rows);

  // A row the file's check refused; duplicate: as a repeat of an earlier row.
  void Refused(bool duplicate);
  // A row a resume leaves out: sent by an earlier run, or one that may have
  // reached the gateway then (it counts as unknown).
  void SkippedSent();
  void SkippedUnknown();
  // A post began: the journal has its row as posting.
  void PostBegun();
  // A row of this run ended; segments: the SMS its message takes, counted
  // when it was sent.
  void Ended(const SendOutcome& outcome, std::size_t segments);

  // The counts so far.
  BatchCounts Counts() const;
  // Once the run has ended: the rows it never ended count as not sent.
  BatchCounts Final() const;
  // The run left with its posts in flight: those whose post began count as
  // unknown (the journal has them as posting, which reads as unknown once the
  // process has ended); the other rows not ended, as not sent, since a resume
  // sends them.
  BatchCounts Abandoned() const;

 private:
  mutable std::mutex mutex_;
  BatchCounts counts_;
  std::size_t postsBegun_ = 0;
  std::size_t postsEnded_ = 0;
};

}  // namespace tarvexo
