// The send command's recorder over the send journal. The journal is opened at
// the first send, not at start-up, so a journal that cannot be opened stops
// sends (with a message saying how to turn it off) but never the program.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/send_command.h"
#include "journal/journal.h"

namespace tarvexo {

class JournalRecorder : public SendRecorder {
 public:
  // origin: "window" or "sms-send".
  JournalRecorder(std::string path, std::string origin,
                  journal::JournalOptions options = journal::JournalOptions());
  ~JournalRecorder() override;

  // The batch id and line of the sends that follow; an empty id ends the batch.
  void SetBatchLine(std::string batchId, std::int64_t line);

  std::string Posting(const SendRecord& send) override;
  std::string Finished(SendEnd end, const std::string& result) override;

  // What opening the journal changed that the user should hear of (its
  // modes tightened), once each; UTF-8 lines without a program prefix.
  std::vector<std::string> TakeNotices() { return std::exchange(notices_, {}); }

  // Why the last send could not be recorded (the journal's reason), or empty.
  const std::string& LastFault() const { return lastFault_; }

  // The journal's message when a send cannot be recorded.
  static std::string CannotRecordText(const std::string& path, const std::string& reason);

 private:
  std::string path_;
  std::string origin_;
  journal::JournalOptions options_;
  std::unique_ptr<journal::Journal> journal_;
  std::string batchId_;
  std::optional<std::int64_t> batchLine_;
  std::optional<std::int64_t> current_;  // the row of the send under way
  std::vector<std::string> notices_;
  std::string lastFault_;
};

}  // namespace tarvexo
