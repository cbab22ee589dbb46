// A journal of many rows made at once in SQL, for the tests of its readers:
// thousands of rows in a few milliseconds, where a send each would take
// seconds of disk syncs.
#pragma once

#include <cstdint>
#include <string>

namespace tarvexo::testing {

// Makes the journal at path (when missing) and adds `count` rows with ids
// from 1 in one transaction. Row i:
//   started   2024-03-01T00:00:00.000Z plus ((i * 7919) % count) / 3 seconds,
//             so ids and times disagree and up to three rows share a stamp
//   number    "1380000" and i % 1000 in four digits
//   message   "message i", with "50%_off" in every tenth and "你好" in every
//             hundredth
//   status    by i % 5: sent, failed, not-sent, unknown, posting; a posting
//             row's process (a child that has ended) reads unknown
//   result    "result i"
//   batch     "batch-" and i % 3 for even i, none for odd; line i
void AddJournalRows(const std::string& path, int count);

}  // namespace tarvexo::testing
