#include "journal/journal_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "journal/journal.h"

namespace tarvexo::journal {

namespace fs = std::filesystem;

void MakeFolderFor(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) return;
  fs::path partial;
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
  if (errno == EEXIST) return;
  throw JournalError(path, std::string("cannot create the file: ") + std::strerror(errno));
}

std::string DefaultJournalPath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  fs::path base;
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
