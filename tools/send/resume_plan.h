// Which rows of a batch a run sends, from what the send journal holds of the
// batch: a row already sent is never sent again, and a row that may have
// reached the gateway is sent again only when the user says so.
#pragma once

#include <string>
#include <vector>

#include "journal/entry.h"
#include "tools/send/batch_file.h"

namespace tarvexo::sms_send {

enum class RowPlan {
  Send,         // no entry, or its last send failed or did not go out
  SkipSent,     // its last send was answered
  SkipUnknown,  // its last send may have reached the gateway
};

// Takes the journal's latest entry of each line of the batch, one at a
// time, so that a batch of a million lines is never held whole. A line whose
// entry is still being sent by a running process, or whose entry holds
// another number or message than the file's row there, stops the resume:
// the same batch is running elsewhere, or the file is not the batch's file.
class ResumePlanner {
 public:
  ResumePlanner(const BatchFile& file, std::string fileName, std::string batchId,
                bool resendUnknown);

  void Add(const journal::Entry& latest);

  // Why the batch cannot be resumed from this file (UTF-8, without a program
  // prefix), or empty. Nothing may be sent when it is set.
  const std::string& Problem() const { return problem_; }
  // One per row of the file, in file order.
  const std::vector<RowPlan>& Rows() const { return rows_; }

 private:
  const BatchFile& file_;
  const std::string fileName_;
  const std::string batchId_;
  const bool resendUnknown_;
  std::vector<RowPlan> rows_;
  std::string problem_;
};

}  // namespace tarvexo::sms_send
