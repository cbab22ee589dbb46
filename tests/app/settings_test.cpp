/*
 * Tests loading of the INI settings file. The fixture gives each test its own empty folder and
 * writes INI text into it, and each test reads it back through LoadSettingsFrom or LoadSettings.
 * The cases cover a missing file, values read as written, malformed values (each reported once
 * while the default stays), the journal path that comes from the environment, and the standard
 * per-user location. UserIniFolder redirects QSettings' per-user INI folder for one test and
 * restores it when it goes out of scope.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSettings>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "app/defaults.h"

namespace tarvexo {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh, uniquely named folder under the test framework's temp folder, and
// TearDown deletes it with everything written into it.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer;
    // pattern.data() gives one, and dir takes the name it filled in.
    std::string pattern = (fs::path(::testing::TempDir()) / "settings-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Creates any missing parent folders so names such as "Tarvexo/sms-demo.ini" work, and writes in
  // binary mode so line ends stay exactly as given; returns the full path.
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = dir / name;
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the caller reads it.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  fs::path dir;
};

// Checks only these six fields; JournalFile, the reply patterns and MaxReplySize are not compared
// here.
void ExpectDefaults(const AppSettings& s) {
  EXPECT_EQ(s.GatewayUrl, kDefaultGatewayUrl);
  EXPECT_EQ(s.PresetAccountName, kDemoAccountName);
  EXPECT_EQ(s.PresetPassword, kDemoPassword);
  EXPECT_EQ(s.PresetNumber, kDemoNumber);
  EXPECT_EQ(s.CodePage, kDefaultCodePage);
  EXPECT_EQ(s.ReadTimeout, kDefaultReadTimeoutMs);
}

// A file that does not exist gives no problem, and Path still reports where it was looked for.
TEST_F(SettingsTest, MissingFileGivesTheBuiltInDefaults) {
  const std::string path = (dir / "none.ini").string();
  const LoadedSettings loaded = LoadSettingsFrom(path);
  ExpectDefaults(loaded.Values);
  EXPECT_TRUE(loaded.Problems.empty());
  EXPECT_EQ(loaded.Path, path);
}

// "12,34" checks that a value split at its comma is joined again. An empty PresetNumber gives an
// empty text, not the default. ReadTimeout=0 is accepted because it is not negative.
TEST_F(SettingsTest, ValuesComeFromTheGeneralGroup) {
  const std::string path = Write("s.ini",
                                 "[General]\n"
                                 "GatewayUrl=http://gateway.example:8080/sdk/send\n"
                                 "PresetAccountName=张三@example.com\n"
                                 "PresetPassword=12,34\n"
                                 "PresetNumber=\n"
                                 "CodePage=1252\n"
                                 "ReadTimeout=0\n");
  const LoadedSettings loaded = LoadSettingsFrom(path);
  EXPECT_TRUE(loaded.Problems.empty());
  EXPECT_EQ(loaded.Values.GatewayUrl, "http://gateway.example:8080/sdk/send");
  EXPECT_EQ(loaded.Values.PresetAccountName, "张三@example.com");
  EXPECT_EQ(loaded.Values.PresetPassword, "12,34");
  EXPECT_EQ(loaded.Values.PresetNumber, "");
  EXPECT_EQ(loaded.Values.CodePage, 1252);
  EXPECT_EQ(loaded.Values.ReadTimeout, 0);
}

// Each row holds one bad value. The defaults must stay, there must be exactly one problem, and
// that problem must show the key with its quoted value and the file's path. The value written as
// "" reads as an empty GatewayUrl, and a number too large is refused like a negative one.
TEST_F(SettingsTest, MalformedValuesAreReportedAndTheDefaultUsed) {
  const struct {
    std::string key, value, shown;
  } rows[] = {
      {"CodePage", "gbk", "CodePage=\"gbk\""},
      {"CodePage", "12345", "CodePage=\"12345\""},
      {"CodePage", "-936", "CodePage=\"-936\""},
      {"ReadTimeout", "-1", "ReadTimeout=\"-1\""},
      {"ReadTimeout", "1.5", "ReadTimeout=\"1.5\""},
      {"ReadTimeout", "99999999999", "ReadTimeout=\"99999999999\""},
      {"GatewayUrl", "127.0.0.1:18086/sdk/send", "GatewayUrl=\"127.0.0.1:18086/sdk/send\""},
      {"GatewayUrl", "://host/sdk/send", "GatewayUrl=\"://host/sdk/send\""},
      {"GatewayUrl", "\"\"", "GatewayUrl=\"\""},
  };
  // A counter gives every row its own file name.
  int n = 0;
  for (const auto& row : rows) {
    // A new file each time: the INI reader caches files by name.
    const std::string path =
        Write("bad" + std::to_string(++n) + ".ini", "[General]\n" + row.key + "=" + row.value + "\n");
    const LoadedSettings loaded = LoadSettingsFrom(path);
    ExpectDefaults(loaded.Values);
    // ASSERT stops this test before Problems[0] is read when the count is not one.
    ASSERT_EQ(loaded.Problems.size(), 1u) << row.shown;
    const std::string& problem = loaded.Problems[0];
    EXPECT_NE(problem.find(row.shown), std::string::npos) << problem;
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
  }
}

// Points the per-user INI folder somewhere for one test and back afterwards.
// QSettings reads that folder from the environment only once per process, so
// setting the environment would hold for the first test that reads alone.
class UserIniFolder {
 public:
  // The current folder is read before setPath changes it, so the destructor can put it back.
  explicit UserIniFolder(const fs::path& folder) : previous_(Current()) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString(folder.string()));
  }
  ~UserIniFolder() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, previous_); }

 private:
  // Asks a throwaway QSettings for the file name it would use in user scope and keeps only its
  // folder.
  static QString Current() {
    return QFileInfo(QSettings(QSettings::IniFormat, QSettings::UserScope, "probe").fileName())
        .path();
  }
  QString previous_;
};

// An absolute XDG_DATA_HOME holds the journal. A relative one is ignored, as the XDG base
// directory rules require, and HOME/.local/share is used instead. In the file, an empty
// JournalFile turns it off and a path is kept as given.
TEST_F(SettingsTest, JournalFileDefaultsUnderXdgDataHomeAndEmptyTurnsItOff) {
  // Both variables as they were afterwards: other tests may run in this process.
  struct Restore {
    std::string name;
    std::optional<std::string> value;
    ~Restore() { value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str()); }
  };
  const auto saved = [](const char* name) {
    const char* value = std::getenv(name);
    return Restore{name, value ? std::optional<std::string>(value) : std::nullopt};
  };
  // Both variables are saved before any setenv. They are restored in reverse order when the test
  // ends.
  const Restore dataHome = saved("XDG_DATA_HOME"), home = saved("HOME");
  ASSERT_EQ(setenv("XDG_DATA_HOME", dir.c_str(), 1), 0);
  EXPECT_EQ(fs::path(DefaultSettings().JournalFile), dir / "Tarvexo" / "sms-journal.sqlite");
  ASSERT_EQ(setenv("XDG_DATA_HOME", "relative/ignored", 1), 0);
  ASSERT_EQ(setenv("HOME", dir.c_str(), 1), 0);
  EXPECT_EQ(fs::path(DefaultSettings().JournalFile),
            dir / ".local" / "share" / "Tarvexo" / "sms-journal.sqlite");

  // Different file names keep the two reads apart.
  EXPECT_EQ(LoadSettingsFrom(Write("off.ini", "[General]\nJournalFile=\n")).Values.JournalFile, "");
  EXPECT_EQ(LoadSettingsFrom(Write("on.ini", "[General]\nJournalFile=/srv/j.sqlite\n")).Values.JournalFile,
            "/srv/j.sqlite");
}

// The file is written under dir in the folder and name that LoadSettings is expected to use. Path
// must point at it, PresetNumber must come from it, and a key it lacks, CodePage, keeps its
// default.
TEST_F(SettingsTest, TheStandardFileLivesInTheUserConfigFolder) {
  // The previous folder comes back when folder is destroyed at the end of the test.
  const UserIniFolder folder(dir);
  const std::string path = Write("Tarvexo/sms-demo.ini", "[General]\nPresetNumber=13900000000\n");
  const LoadedSettings loaded = LoadSettings();
  EXPECT_EQ(fs::path(loaded.Path), fs::path(path));
  EXPECT_EQ(loaded.Values.PresetNumber, "13900000000");
  EXPECT_EQ(loaded.Values.CodePage, kDefaultCodePage);
}

}  // namespace
}  // namespace tarvexo
