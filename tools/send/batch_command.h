// sms-send --batch: a front end over the batch run (core/batch_run.h). It
// writes a line per row, the progress line and the summary, turns the first
// SIGINT or SIGTERM into a stop and the second into leaving the posts in
// flight, and gives the exit status.
#pragma once

#include <ostream>
#include <string>

#include "core/batch_file.h"
#include "core/batch_run.h"
#include "core/settings.h"
#include "tools/send/send.h"

namespace tarvexo::sms_send {

// Reads --rate and --parallel as given (empty: not given) into `options`.
// Returns what is wrong with them (a line without a program prefix), or "".
std::string ReadBatchNumbers(const std::string& rate, const std::string& parallel,
                             BatchRunOptions& options);

// Sends the rows and returns the exit status. settings: checked, options
// applied; password: UTF-8; quiet: no progress line and no summary, for cron.
int RunBatch(const BatchRunOptions& options, const BatchFile& file, const AppSettings& settings,
             const std::string& password, bool quiet, std::ostream& out, std::ostream& err,
             const Environment& environment);

}  // namespace tarvexo::sms_send
