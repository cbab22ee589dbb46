// Writing the rows of a query to a CSV file as they are read, for exports of
// any size. The file appears whole or not at all: the rows go to a temporary
// file beside it, which takes its name only once complete, so a cancelled or
// failed export leaves no half file (and no temporary one). The file is made
// readable by its owner only (0600), as the journal is: it holds numbers and
// messages.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "journal/csv_export.h"
#include "journal/journal_reader.h"

namespace tarvexo::journal {

// The file could not be written: its name and the system's reason.
class CsvFileError : public std::runtime_error {
 public:
  CsvFileError(std::string path, std::string reason)
      : std::runtime_error(path + ": " + reason),
        Path(std::move(path)),
        Reason(std::move(reason)) {}
  std::string Path;
  std::string Reason;
};

struct CsvFileResult {
  std::uint64_t Rows = 0;  // rows written, the header not counted
  bool Cancelled = false;  // then nothing was left behind
};

// Writes the header and every row of the query to path. progress is called
// now and then with the rows written so far; returning false cancels. A
// cancel check set on the reader also cancels. Throws CsvFileError and
// JournalError.
CsvFileResult WriteCsvFile(JournalReader& reader, const Query& query, const std::string& path,
                           CsvStyle style,
                           const std::function<bool(std::uint64_t rows)>& progress = {});

}  // namespace tarvexo::journal
