/*
 * Reads a batch file in 64 KiB pieces into a BatchFileReader, from a path through a POSIX
 * descriptor or, for "-", from a stream, calling the progress callback after each piece so it can
 * cancel. Only a regular file's size serves as the progress total; a stream always reports 0. When
 * auto encoding finds a path not UTF-8 and fallback is on, the path is read again as GB18030,
 * which standard input never is.
 */
#include "core/batch_file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <istream>

namespace tarvexo {

namespace {

// Large enough that a read costs little per byte, small enough to stay out of
// the memory budget, which is counted against the file's size.
constexpr std::size_t kReadChunk = 64 * 1024;

using Progress = std::function<bool(std::uint64_t, std::uint64_t)>;

void Report(const Progress& progress, std::uint64_t done, std::uint64_t total) {
  if (progress && !progress(done, total)) throw BatchFileCancelled();
}

BatchFile ReadStream(const std::string& file, std::istream& in, const BatchOptions& options,
                     const Progress& progress) {
  BatchFileReader reader(file, options);
  std::string chunk(kReadChunk, '\0');
  std::uint64_t done = 0;
  // A last read that hits the end still sets gcount, so its partial piece is fed before the loop
  // stops.
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    reader.Feed(std::string_view(chunk.data(), got));
    done += got;
    Report(progress, done, 0);
  }
  // Reaching the end also fails the stream, so only bad() marks a real read error.
  if (in.bad()) throw BatchFileError(file, "cannot read the file");
  return reader.Finish();
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

BatchFile ReadPath(const std::string& file, const BatchOptions& options, const Progress& progress) {
  const auto cannotRead = [&file] {
    return BatchFileError(file, std::string("cannot read: ") + std::strerror(errno));
  };
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw cannotRead();
  struct stat info {};
  // A pipe or device has no meaningful st_size, so its total stays 0, meaning unknown.
  const bool regular = ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
  const std::uint64_t total = regular ? static_cast<std::uint64_t>(info.st_size) : 0;
  BatchFileReader reader(file, options);
  std::string chunk(kReadChunk, '\0');
  std::uint64_t done = 0;
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    // A read interrupted by a signal is simply retried.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw cannotRead();
    if (got == 0) break;
    reader.Feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    done += static_cast<std::uint64_t>(got);
    Report(progress, done, total);
  }
  return reader.Finish();
}

}  // namespace

BatchFile ReadBatchFile(const std::string& file, std::istream& standardInput,
                        const BatchOptions& options, const Progress& progress) {
  if (file == "-") return ReadStream(file, standardInput, options, progress);
  try {
    return ReadPath(file, options, progress);
  } catch (const NotUtf8Error&) {
    // Any other option set rethrows; falling out of the catch starts a second full read.
    if (options.Encoding != EncodingChoice::Auto || !options.FallBackToGb18030) throw;
  }
  BatchOptions again = options;
  again.Encoding = EncodingChoice::Gb18030;
  BatchFile result = ReadPath(file, again, progress);
  result.fellBack_ = true;
  return result;
}

}  // namespace tarvexo
