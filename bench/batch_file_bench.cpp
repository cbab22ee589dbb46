// Checking a batch file of a million rows: the time beside libcsv's bare
// strict parse and OpenSSL's SHA-256 of the same bytes (the floor the check
// builds on), the same check with a template of three placeholders (the goal:
// at most 1.5 times the check without one), and the peak memory of a process
// that checks it, against the file's size (the goal: at most 3 times).
#include <benchmark/benchmark.h>
#include <csv.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/batch_file.h"
#include "core/batch_file_read.h"

namespace tarvexo {
namespace {

constexpr std::size_t kRows = 1'000'000;

// Rows of the shapes a real list has: plain text, a quoted comma, a quoted
// line break, Chinese text.
class MillionRowFile {
 public:
  MillionRowFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sms-batch-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    path_ = (folder_ / "million.csv").string();
    std::ofstream out(path_, std::ios::binary);
    out << "number,name,message\r\n";
    char number[16];
    for (std::size_t i = 0; i < kRows; ++i) {
      std::snprintf(number, sizeof number, "138%08zu", i);
      out << number << ",张" << i % 1000 << ',';
      switch (i % 4) {
        case 0: out << "Your code is " << i << " and is valid for ten minutes"; break;
        case 1: out << "\"Dear customer, your parcel " << i << " has arrived\""; break;
        case 2: out << "\"Meeting moved\r\nRoom " << i % 100 << ", 3 pm\""; break;
        default: out << "您的验证码是" << i << "，十分钟内有效"; break;
      }
      out << "\r\n";
    }
    out.close();
    size_ = std::filesystem::file_size(path_);
  }
  ~MillionRowFile() { std::filesystem::remove_all(folder_); }

  const std::string& Path() const { return path_; }
  std::size_t Size() const { return size_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
  std::size_t size_ = 0;
};

const MillionRowFile& File() {
  static const MillionRowFile file;
  return file;
}

// The peak resident memory, in bytes, of a fresh child that checks the file,
// named or (where its size is not known beforehand) on standard input.
constexpr char kTemplate[] = "{name}您好：{message}（{number}）";

BatchOptions Templated() {
  BatchOptions options;
  options.Template = kTemplate;
  return options;
}

long PeakRssOfCheck(const std::string& path, bool onStandardInput,
                    const BatchOptions& options = BatchOptions()) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (onStandardInput) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      if (fd < 0 || ::dup2(fd, STDIN_FILENO) < 0) ::_exit(1);
    }
    const BatchFile file = ReadBatchFile(onStandardInput ? "-" : path, std::cin, options);
    ::_exit(file.RowCount() == kRows ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return usage.ru_maxrss * 1024L;
}

void BM_BatchCheckOurs(benchmark::State& state) {
  const MillionRowFile& file = File();
  // Measured once, in children forked before this process has checked the
  // file, so nothing it freed but keeps counts.
  static const long peak = PeakRssOfCheck(file.Path(), false);
  static const long peakOnInput = PeakRssOfCheck(file.Path(), true);
  if (peak < 0 || peakOnInput < 0) state.SkipWithError("the child's check failed");
  std::istringstream noInput;
  for (auto _ : state) {
    const BatchFile batch = ReadBatchFile(file.Path(), noInput);
    if (batch.RowCount() != kRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(batch.Sha256());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Size()));
  state.counters["file_MB"] = static_cast<double>(file.Size()) / 1e6;
  state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1e6;
  state.counters["peak_over_size"] = static_cast<double>(peak) / static_cast<double>(file.Size());
  state.counters["stdin_peak_over_size"] =
      static_cast<double>(peakOnInput) / static_cast<double>(file.Size());
}

void BM_BatchCheckOursWithTemplate(benchmark::State& state) {
  const MillionRowFile& file = File();
  static const long peak = PeakRssOfCheck(file.Path(), false, Templated());
  if (peak < 0) state.SkipWithError("the child's check failed");
  std::istringstream noInput;
  for (auto _ : state) {
    const BatchFile batch = ReadBatchFile(file.Path(), noInput, Templated());
    if (batch.RowCount() != kRows || batch.Totals().ToSend != kRows)
      state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(batch.Sha256());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Size()));
  state.counters["peak_over_size"] = static_cast<double>(peak) / static_cast<double>(file.Size());
}

void CountField(void*, std::size_t, void* count) { ++*static_cast<std::size_t*>(count); }

void BM_BatchCheckLibcsv(benchmark::State& state) {
  const MillionRowFile& file = File();
  std::string chunk(64 * 1024, '\0');
  for (auto _ : state) {
    csv_parser parser;
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    EVP_MD_CTX* sha = EVP_MD_CTX_new();
    EVP_DigestInit_ex(sha, EVP_sha256(), nullptr);
    std::size_t fields = 0;
    const int fd = ::open(file.Path().c_str(), O_RDONLY);
    for (ssize_t got; (got = ::read(fd, chunk.data(), chunk.size())) > 0;) {
      EVP_DigestUpdate(sha, chunk.data(), static_cast<std::size_t>(got));
      csv_parse(&parser, chunk.data(), static_cast<std::size_t>(got), CountField, nullptr, &fields);
    }
    ::close(fd);
    csv_fini(&parser, CountField, nullptr, &fields);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_DigestFinal_ex(sha, digest, &size);
    EVP_MD_CTX_free(sha);
    csv_free(&parser);
    if (fields != 3 * (kRows + 1)) state.SkipWithError("wrong field count");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.Size()));
}

BENCHMARK(BM_BatchCheckOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchCheckOursWithTemplate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchCheckLibcsv)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvexo
