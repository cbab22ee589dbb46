// Reading a batch file, from a path or from standard input, into its check
// (batch_file.h) piece by piece, with progress and a way to stop.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>

#include "core/batch_file.h"

namespace tarvexo {

// The check was stopped by its progress callback.
class BatchFileCancelled : public std::runtime_error {
 public:
  BatchFileCancelled() : std::runtime_error("the check was cancelled") {}
};

// Reads the whole batch file named file ("-": standardInput) and checks it.
// progress, when given, hears the bytes read so far and the file's size (0
// when unknown) after each piece; returning false stops the check with
// BatchFileCancelled.
BatchFile ReadBatchFile(
    const std::string& file, std::istream& standardInput,
    const BatchOptions& options = BatchOptions(),
    const std::function<bool(std::uint64_t done, std::uint64_t total)>& progress = {});

}  // namespace tarvexo
