// Which rows of a batch a run sends, from what the send journal holds of the
// batch: a row already sent is never sent again, and a row that may have
// reached the gateway is sent again only when the user says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/batch_file.h"
#include "journal/entry.h"

namespace tarvexo {

enum class RowPlan {
  Send,         // no entry, or its last send failed or did not go out
  SkipSent,     // its last send was answered
  SkipUnknown,  // its last send may have reached the gateway
};

// Where and as whom this run would send, as the journal records it.
struct SendingAs {
  std::string GatewayUrl;  // without a user part
  std::string Account;     // trimmed
};

// The index of the row that starts on `line` of the file, if one does.
std::optional<std::size_t> RowOnLine(const BatchFile& file, std::int64_t line);

// Takes the journal's latest entry of each line of the batch, one at a
// time, so that a batch of a million lines is never held whole. The resume
// stops when a line's entry is still being sent by a running process (the
// batch runs elsewhere); when it went to another gateway or account than
// this run would use (the rows sent there would be skipped, and never reach
// this one); or when a row that was sent, or may have been, holds another
// number or message than the file's row there (the file is not the batch's
// file). A row that failed or was not sent may have changed: it is sent as
// the file has it now.
class ResumePlanner {
 public:
  ResumePlanner(const BatchFile& file, std::string fileName, std::string batchId,
                SendingAs sendingAs, bool resendUnknown);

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
  const SendingAs sendingAs_;
  const bool resendUnknown_;
  std::vector<RowPlan> rows_;
  std::string problem_;
};

}  // namespace tarvexo
