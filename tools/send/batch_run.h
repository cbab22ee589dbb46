// sms-send --batch: every row of a checked batch file is one press of the
// send button, on up to 16 clients at once, each with its own HTTP client,
// code page converters and journal connection. The send journal decides
// which rows a resumed batch sends, so that no row is sent twice.
#pragma once

#include <ostream>
#include <string>

#include "core/batch_file.h"
#include "core/settings.h"
#include "tools/send/send.h"

namespace tarvexo::sms_send {

inline constexpr int kMaxParallel = 16;

struct BatchRequest {
  std::string File;     // as given; "-" is standard input
  std::string BatchId;  // empty: the file's SHA-256
  bool Resume = false;
  bool ResendUnknown = false;
  double Rate = 0;      // posts started per second across all clients; 0: no limit
  int Parallel = 1;     // clients
};

// Reads --rate and --parallel as given (empty: not given) into `request`.
// Returns what is wrong with them (a line without a program prefix), or "".
std::string ReadBatchNumbers(const std::string& rate, const std::string& parallel,
                             BatchRequest& request);

// Sends the rows and returns the exit status. settings: checked, options
// applied; password: UTF-8.
int RunBatch(const BatchRequest& request, const BatchFile& file, const AppSettings& settings,
             const std::string& password, std::ostream& out, std::ostream& err,
             const Environment& environment);

}  // namespace tarvexo::sms_send
