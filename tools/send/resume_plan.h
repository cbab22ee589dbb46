// Which rows of a batch a run sends, from what the send journal holds of the
// batch: a row already sent is never sent again, and a row that may have
// reached the gateway is sent again only when the user says so.
#pragma once

#include <cstdint>
#include <map>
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

struct ResumePlan {
  std::vector<RowPlan> Rows;  // one per row of the file, in file order
  // Why the batch cannot be resumed from this file (UTF-8, without a program
  // prefix), or empty. Nothing is sent when it is set.
  std::string Problem;
};

// latest: the journal's latest entry of each line of the batch. A line whose
// entry is still being sent by a running process, or whose entry holds
// another number or message than the file's row there, stops the resume:
// the same batch is running elsewhere, or the file is not the batch's file.
ResumePlan PlanResume(const BatchFile& file, const std::string& fileName,
                      const std::string& batchId,
                      const std::map<std::int64_t, journal::Entry>& latest, bool resendUnknown);

}  // namespace tarvexo::sms_send
