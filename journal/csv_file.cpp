#include "journal/csv_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvexo::journal {

namespace {

// Rows are gathered into writes of about this size.
constexpr std::size_t kWriteSize = 256 * 1024;
// progress is called after every this many rows.
constexpr std::uint64_t kProgressRows = 1000;

// The temporary file beside the target, removed unless it took the target's name.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target) : target_(target) {
    name_ = target + ".XXXXXX";
    // mkstemp makes the file 0600 whatever the umask; say so anyway.
    fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    if (fd_ < 0) Fail();
    if (::fchmod(fd_, S_IRUSR | S_IWUSR) != 0) Fail();
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!done_) ::unlink(name_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) Fail();
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  // On disk, then under the target's name.
  void Commit() {
    if (::fsync(fd_) != 0) Fail();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) Fail();
    if (::rename(name_.c_str(), target_.c_str()) != 0) Fail();
    done_ = true;
  }

 private:
  [[noreturn]] void Fail() const { throw CsvFileError(target_, std::strerror(errno)); }

  std::string target_;
  std::string name_;
  int fd_ = -1;
  bool done_ = false;
};

}  // namespace

CsvFileResult WriteCsvFile(JournalReader& reader, const Query& query, const std::string& path,
                           CsvStyle style, const std::function<bool(std::uint64_t)>& progress) {
  TemporaryFile file(path);
  std::string pending;
  pending.reserve(kWriteSize * 2);
  if (style == CsvStyle::SpreadsheetSafe) pending += kUtf8ByteOrderMark;
  AppendCsvHeader(pending, style);
  CsvFileResult result;
  try {
    reader.ForEach(query, [&](const Entry& entry) {
      AppendCsvRow(pending, entry, style);
      if (pending.size() >= kWriteSize) {
        file.Write(pending);
        pending.clear();
      }
      ++result.Rows;
      if (progress && result.Rows % kProgressRows == 0 && !progress(result.Rows)) {
        result.Cancelled = true;
        return false;
      }
      return true;
    });
  } catch (const ReadCancelled&) {
    result.Cancelled = true;
  }
  if (result.Cancelled) return result;  // the temporary file goes with `file`
  file.Write(pending);
  file.Commit();
  if (progress) progress(result.Rows);
  return result;
}

}  // namespace tarvexo::journal
