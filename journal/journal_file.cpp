/*
 * Prepares the journal's file on disk: it makes missing folders 0700 and the file 0600 without
 * following a link or taking over a file made at the same moment, checks that a regular file
 * stands at the path and returns its device and inode, tightens the modes of the file and its -wal
 * and -shm by name, and derives the default path from the environment. Each failure is a
 * JournalError carrying the path and the errno text.
 */
#include "journal/journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "journal/journal.h"

namespace tarvexo::journal {

namespace fs = std::filesystem;

namespace {

constexpr mode_t kOwnerOnly = 0600;

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "something else";
}

std::string OctalMode(mode_t mode) {
  char text[8];
  // The 07777 mask keeps the permission and setuid/setgid/sticky bits and drops the file-type
  // bits, so a regular file's st_mode 0100644 prints as "0644".
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Tightens one file; its old mode when it was changed.
std::optional<mode_t> Tighten(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // 0177 covers owner execute and every group and other bit: 0644 or 0700 are changed, while 0600
  // or 0400 give 0 and are left alone, as are files another user owns.
  if (info.st_uid != geteuid() || (info.st_mode & 0177) == 0) return std::nullopt;
  if (chmod(path.c_str(), kOwnerOnly) != 0) return std::nullopt;
  return info.st_mode;
}

}  // namespace

void MakeFolderFor(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) return;
  fs::path partial;
  // Builds the path one component at a time: "/a/b" tries "/", "/a", "/a/b", and the root's EEXIST
  // lets the loop go on.
  for (const auto& part : folder) {
    partial /= part;
    if (mkdir(partial.c_str(), 0700) == 0 || errno == EEXIST) continue;
    throw JournalError(path, "cannot create the folder " + partial.string() + ": " +
                                 std::strerror(errno));
  }
}

void MakeFileIfMissing(const std::string& path) {
  // O_EXCL: never take over a file someone else creates at the same moment,
  // nor follow a link planted at the name.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    close(fd);
    return;
  }
  // The name is taken, by a file or a link; RegularFileAt judges what is there.
  if (errno == EEXIST) return;
  throw JournalError(path, std::string("cannot create the file: ") + std::strerror(errno));
}

std::optional<FileIdentity> RegularFileAt(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw JournalError(path, std::string("cannot look at the file: ") + std::strerror(errno));
  }
  // SQLite would read a FIFO as "disk I/O error" and a folder as "unable to
  // open database file": say what is wrong instead.
  if (!S_ISREG(info.st_mode))
    throw JournalError(path, std::string("it is not a regular file but ") + KindOf(info.st_mode));
  return FileIdentity{info.st_dev, info.st_ino};
}

std::string TightenModes(const std::string& path) {
  const std::optional<mode_t> main = Tighten(path);
  const bool wal = Tighten(path + "-wal").has_value();
  const bool shm = Tighten(path + "-shm").has_value();
  const std::string others = wal && shm ? "-wal and -shm files" : wal ? "-wal file" : "-shm file";
  // With main 0644 and both others changed, this reads "…had mode 0644, open to other users; it is
  // now 0600, and so are its -wal and -shm files".
  if (main)
    return "the send journal " + path + " had mode " + OctalMode(*main) +
           ", open to other users; it is now 0600" +
           (wal || shm ? ", and so " + std::string(wal && shm ? "are" : "is") + " its " + others
                       : std::string());
  if (wal || shm)
    return "the " + others + " of the send journal " + path +
           (wal && shm ? " were open to other users; they are" : " was open to other users; it is") +
           " now 0600";
  return {};
}

std::string DefaultJournalPath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  fs::path base;
  // An empty XDG_DATA_HOME is not absolute, so it falls back to HOME like an unset one.
  if (dataHome && fs::path(dataHome).is_absolute()) {
    base = dataHome;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    base = fs::path(home) / ".local" / "share";
  }
  return (base / "Tarvexo" / "sms-journal.sqlite").string();
}

}  // namespace tarvexo::journal
