// The start of a batch run: the batch claimed for this run in the send
// journal, and which of its rows to send. The claim comes before anything of
// the journal is read, so that no other run can start sending between the
// check and this run's first row; it is held until the BatchStart goes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/batch_file.h"
#include "core/batch_run.h"
#include "core/resume_plan.h"
#include "core/settings.h"
#include "journal/journal.h"

namespace tarvexo {

class BatchStart {
 public:
  // Everything given outlives the BatchStart.
  BatchStart(const BatchRunOptions& options, const BatchFile& file, const AppSettings& settings);

  // Claims the batch and plans its rows. notice hears what opening the
  // journal changed that the user should hear of. Returns why the batch may
  // not run (UTF-8, without a program prefix; nothing was sent), or "".
  std::string Claim(const std::function<void(const std::string&)>& notice);

  // The batch's id: the one given, the file's SHA-256, or the whole id that
  // a resume's unique beginning names.
  const std::string& BatchId() const { return batchId_; }
  // One per row of the file, in file order.
  const std::vector<RowPlan>& Plan() const { return plan_; }

 private:
  std::string Check();
  std::string NoSuchBatch() const;

  const BatchRunOptions& options_;
  const BatchFile& file_;
  const AppSettings& settings_;
  std::string batchId_;
  std::vector<RowPlan> plan_;
  // The run's own connection, which holds the claim until the run ends.
  std::optional<journal::Journal> journal_;
  std::optional<journal::BatchClaim> claim_;
};

}  // namespace tarvexo
