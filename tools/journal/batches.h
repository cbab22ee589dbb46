// sms-journal --batches: the batches the journal holds, newest first, each
// with its file, its first and last send and its lines counted by their
// latest status, as a table, CSV or JSON Lines.
#pragma once

#include <string>
#include <vector>

#include "journal/journal.h"

namespace tarvexo::sms_journal {

// The batches in the format named ("table", "csv" or "json").
std::string FormatBatches(const std::vector<journal::BatchSummary>& batches,
                          const std::string& format, int width);

// The batch id that --batch names: the whole id, or a beginning of it
// (summaries show "3219ff29…b899f5", which is taken too). Problem is set when
// it names more than one; Note when it names none.
struct NamedBatch {
  std::string Id;
  std::string Problem;
  std::string Note;
};
NamedBatch NameBatch(journal::Journal& journal, const std::string& given);

// The header line and a line per batch, no wider than `width` columns save
// for the counts, which are never cut. Ids show as summaries show them.
std::string FormatBatchTable(const std::vector<journal::BatchSummary>& batches, int width);
// RFC 4180 with a header row, CR LF line ends, every field; ids whole.
std::string FormatBatchCsv(const std::vector<journal::BatchSummary>& batches);
// One JSON object per line, every field; ids whole.
std::string FormatBatchJson(const std::vector<journal::BatchSummary>& batches);

}  // namespace tarvexo::sms_journal
