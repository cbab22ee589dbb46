// sms-send --batch FILE --dry-run: what the batch would send and what it would
// cost, row by row, with nothing sent and nothing written to the journal.
#pragma once

#include <ostream>
#include <string>

#include "core/batch_file.h"

namespace tarvexo::sms_send {

// Standard output: "LINE<TAB>NUMBER<TAB>SMS<TAB>MESSAGE" for each row that
// would be sent, the message as it would go out on one line (\r, \n, \t and
// \\ written so). Standard error: each refused row and each duplicate as
// "FILE:LINE: ...", then the summary. Returns the exit status: 0 when every
// row would be sent, 3 when some are refused, 4 when output failed.
int DryRun(const BatchFile& file, const std::string& fileName, const std::string& batchId,
           std::ostream& out, std::ostream& err);

// A message on one line, as the dry run shows it.
std::string OnOneLine(std::string_view message);

// What sms-send says of a row equal to an earlier one that it sends.
std::string DuplicateNote(std::size_t earlierLine);

}  // namespace tarvexo::sms_send
