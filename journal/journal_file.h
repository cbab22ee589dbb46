// The journal's file itself: made with modes only its owner can read (it
// holds numbers and messages), refused when something else is in its place,
// and watched so that a run notices when it is deleted or replaced.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tarvexo::journal {

// Creates each missing folder above the file with mode 0700; folders that
// exist are left as they are. Throws JournalError.
void MakeFolderFor(const std::string& path);

// Creates the file empty with mode 0600 unless it exists. SQLite gives its
// -wal and -shm files the mode of the main file. Throws JournalError.
void MakeFileIfMissing(const std::string& path);

// Which file a path names: the same device and inode is the same file.
struct FileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file at the path (links followed); nothing when there is none. Throws
// JournalError when something that is not a regular file is in its place
// (a folder, a FIFO, a device), or the path cannot be looked at.
std::optional<FileIdentity> RegularFileAt(const std::string& path);

// Sets the file and its -wal and -shm files to mode 0600 where they are
// looser and this user owns them. Returns the line that says so, or "" when
// nothing changed. Works by name, never by opening the files: closing a
// descriptor would drop the locks SQLite holds on them in this process.
std::string TightenModes(const std::string& path);

}  // namespace tarvexo::journal
