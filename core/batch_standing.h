// What the send journal holds of a batch file's batch, read without claiming
// the batch or sending anything: whether an earlier run left it unfinished
// (a crash, a kill, a stop), its rows counted by their latest entry, and the
// rows that may have reached the gateway, which a resume leaves out unless
// told to send them again. A front end asks this before it offers a resume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/batch_file.h"

namespace tarvexo {

struct BatchStanding {
  std::string BatchId;  // the file's SHA-256, as a run of the file uses by default
  bool Held = false;    // the journal holds entries of the batch
  // Of the rows the file would send (its refused rows left out), by the
  // latest entry of their line; NeverTried: no entry at all.
  std::size_t Sent = 0;
  std::size_t Failed = 0;
  std::size_t NotSent = 0;
  std::size_t Unknown = 0;
  std::size_t Posting = 0;  // being sent right now by a run that is still going
  std::size_t NeverTried = 0;
  // Indexes into the file of the rows counted as unknown, in file order.
  std::vector<std::size_t> UnknownRows;
  // The run sending the batch now, when Posting is not 0.
  std::optional<std::int64_t> SendingProcess;

  // A row of the file is not sent yet: a resume has something to do.
  bool Unfinished() const {
    return Held && Failed + NotSent + Unknown + Posting + NeverTried > 0;
  }
};

// Reads the standing of file's batch in the journal at journalFile (UTF-8
// path; a missing file holds no batch). Returns why the journal could not
// be read (UTF-8), or "".
std::string ReadBatchStanding(const std::string& journalFile, const BatchFile& file,
                              BatchStanding& standing);

}  // namespace tarvexo
