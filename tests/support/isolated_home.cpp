// Linked into every test program: before main, HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME and XDG_RUNTIME_DIR are pointed at a temporary folder of the
// program's own, removed after main. However a test is run (scripts/test,
// a plain ctest, the program by hand), neither it nor any program it starts
// can read the user's settings or write the user's send journal.
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class IsolatedHome {
 public:
  IsolatedHome() {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "sms-test-home-XXXXXX").string();
    if (error || !mkdtemp(pattern.data())) {
      // Without a home of its own no test may run at all.
      std::fprintf(stderr, "cannot make a temporary home like %s\n", pattern.c_str());
      std::abort();
    }
    home_ = pattern;
    const struct {
      const char* variable;
      const char* folder;
    } homes[] = {{"HOME", ""},
                 {"XDG_CONFIG_HOME", ".config"},
                 {"XDG_DATA_HOME", ".local/share"},
                 {"XDG_RUNTIME_DIR", "run"}};
    for (const auto& [variable, folder] : homes) {
      const std::filesystem::path path = home_ / folder;
      std::filesystem::create_directories(path, error);
      chmod(path.c_str(), 0700);  // what a runtime folder must be
      setenv(variable, path.c_str(), 1);
    }
  }
  ~IsolatedHome() {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

 private:
  std::filesystem::path home_;
};

const IsolatedHome isolatedHome;

}  // namespace
