// Making the journal's folder and file with modes only their owner can read:
// the journal holds numbers and messages.
#pragma once

#include <string>

namespace tarvexo::journal {

// Creates each missing folder above the file with mode 0700; folders that
// exist are left as they are. Throws JournalError.
void MakeFolderFor(const std::string& path);

// Creates the file empty with mode 0600 unless it exists. SQLite gives its
// -wal and -shm files the mode of the main file. Throws JournalError.
void MakeFileIfMissing(const std::string& path);

}  // namespace tarvexo::journal
