// The suite never reaches the user's files: every test program runs with its
// home and XDG folders in a temporary folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "journal/journal.h"

namespace tarvexo::journal {
namespace {

TEST(IsolatedHome, EveryTestProgramHasAHomeOfItsOwn) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  EXPECT_EQ(std::string(home).rfind((temp / "sms-test-home-").string(), 0), 0u) << home;
  for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    const char* folder = std::getenv(variable);
    ASSERT_NE(folder, nullptr) << variable;
    EXPECT_EQ(std::string(folder).rfind(home, 0), 0u) << variable << "=" << folder;
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  }
  EXPECT_EQ(DefaultJournalPath().rfind(home, 0), 0u) << DefaultJournalPath();
}

}  // namespace
}  // namespace tarvexo::journal
