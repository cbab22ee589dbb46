// A temporary folder per test, removed with everything in it (even what a
// test made read-only) when the test is done.
#pragma once

#include <filesystem>
#include <string>

namespace tarvexo::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace tarvexo::testing
