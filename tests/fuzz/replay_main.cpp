// Runs a fuzz target without libFuzzer: every file named, and every file in
// every folder named, is fed to the target once, in name order. The seed
// corpora thus run as regression tests in the ordinary and sanitizer builds.
// A target reports a fault by aborting; a folder without files is an error,
// so a misnamed corpus cannot pass by replaying nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool CollectInputs(const fs::path& named, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (!fs::is_directory(named, error)) {
    if (!fs::is_regular_file(named, error)) {
      std::fprintf(stderr, "replay: no such file or folder: %s\n", named.c_str());
      return false;
    }
    inputs.push_back(named);
    return true;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(named, error))
    if (entry.is_regular_file()) files.push_back(entry.path());
  if (error || files.empty()) {
    std::fprintf(stderr, "replay: no input files in %s\n", named.c_str());
    return false;
  }
  std::sort(files.begin(), files.end());
  inputs.insert(inputs.end(), files.begin(), files.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i)
    if (!CollectInputs(argv[i], inputs)) return 1;

  for (const fs::path& input : inputs) {
    // Named before it runs, so a crash's log tells which input caused it.
    std::printf("replay: %s\n", input.c_str());
    std::fflush(stdout);
    std::ifstream file(input, std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "replay: cannot read %s\n", input.c_str());
      return 1;
    }
    const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A buffer of exactly the input's size, as libFuzzer gives, so the
    // sanitizers catch a read one byte past its end.
    const auto exact = std::make_unique<std::uint8_t[]>(bytes.size());
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    LLVMFuzzerTestOneInput(exact.get(), bytes.size());
  }
  std::printf("replay: %zu inputs, no fault\n", inputs.size());
  return 0;
}
