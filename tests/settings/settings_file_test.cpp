/*
 * Tests the loading of the settings INI file. LoadSettingsFrom reads a given path and returns the
 * values, the path it looked at and a list of problems; LoadSettings finds the file under
 * XDG_CONFIG_HOME. Each test writes its files into a temporary folder through the fixture's Write.
 * The tests check that good values come from the General group, and that a bad value or an
 * unreadable file gives exactly one problem with the built-in default in its place. Environment
 * variables a test changes are put back by small guard objects, because later tests run in the
 * same process.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "core/defaults.h"
#include "support/temp_folder.h"

namespace tarvexo {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
 protected:
  // Any missing parent folders are made first, so a name like "locked/sms-demo.ini" works. The
  // text is written in binary mode so UTF-8 bytes and line ends reach the file unchanged, and the
  // full path is returned for LoadSettingsFrom.
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = dir / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }

  // temp must stay declared before dir: members are built in declaration order, and dir reads
  // temp's path while it is built.
  testing::TempFolder temp;
  const fs::path dir = temp.Path();
};

// The values every failed load must fall back to. 64u << 20 is 67108864 bytes. The accepted
// pattern takes a lone 0 after any spaces, so " 0 ok" matches but "01" does not; the refused
// pattern takes any signed whole number.
void ExpectDefaults(const AppSettings& s) {
  EXPECT_EQ(s.GatewayUrl, kDefaultGatewayUrl);
  EXPECT_EQ(s.PresetAccountName, kDemoAccountName);
  EXPECT_EQ(s.PresetPassword, kDemoPassword);
  EXPECT_EQ(s.PresetNumber, kDemoNumber);
  EXPECT_EQ(s.CodePage, kDefaultCodePage);
  EXPECT_EQ(s.ReadTimeout, kDefaultReadTimeoutMs);
  EXPECT_EQ(s.MaxReplySize, 64u << 20);
  EXPECT_EQ(s.AcceptedReply, "^[[:space:]]*0(?![0-9])");
  EXPECT_EQ(s.RefusedReply, "^[[:space:]]*[-+]?[0-9]+");
}

// A file that does not exist is not a problem, and Path still names the file that was looked for.
TEST_F(SettingsTest, MissingFileGivesTheBuiltInDefaults) {
  const std::string path = (dir / "none.ini").string();
  const LoadedSettings loaded = LoadSettingsFrom(path);
  ExpectDefaults(loaded.Values);
  EXPECT_TRUE(loaded.Problems.empty());
  EXPECT_EQ(loaded.Path, path);
}

TEST_F(SettingsTest, ValuesComeFromTheGeneralGroup) {
  const std::string path = Write("s.ini",
                                 "[General]\n"
                                 "GatewayUrl=http://gateway.example:8080/sdk/send\n"
                                 "PresetAccountName=张三@example.com\n"
                                 "PresetPassword=12,34\n"
                                 "PresetNumber=\n"
                                 "CodePage=1252\n"
                                 "ReadTimeout=0\n"
                                 "MaxReplySize=5000000000\n"
                                 // A backslash is written twice, and a comma or
                                 // a semicolon needs quotes.
                                 "AcceptedReply=\"^\\\\s*(OK|0)\\\\b;\"\n"
                                 "RefusedReply=^ERR [0-9]{1,3}\n");
  const LoadedSettings loaded = LoadSettingsFrom(path);
  EXPECT_TRUE(loaded.Problems.empty());
  EXPECT_EQ(loaded.Values.GatewayUrl, "http://gateway.example:8080/sdk/send");
  EXPECT_EQ(loaded.Values.PresetAccountName, "张三@example.com");
  // The unquoted comma in 12,34 still comes back as the single text 12,34.
  EXPECT_EQ(loaded.Values.PresetPassword, "12,34");
  EXPECT_EQ(loaded.Values.PresetNumber, "");
  EXPECT_EQ(loaded.Values.CodePage, 1252);
  EXPECT_EQ(loaded.Values.ReadTimeout, 0);
  // 5000000000 is above the 32-bit range, so MaxReplySize must hold at least 64 bits. ReadTimeout
  // 0 and an empty PresetNumber are taken as they stand.
  EXPECT_EQ(loaded.Values.MaxReplySize, 5000000000u);
  // The file held ^\\s and \\b; each loaded value has a single backslash and keeps the semicolon
  // that the quotes protected.
  EXPECT_EQ(loaded.Values.AcceptedReply, "^\\s*(OK|0)\\b;");
  EXPECT_EQ(loaded.Values.RefusedReply, "^ERR [0-9]{1,3}");
}

TEST_F(SettingsTest, MalformedValuesAreReportedAndTheDefaultUsed) {
  // Each row writes one key. shown is a fragment the report must contain: the quoted value, a
  // reason such as "plain http only", or, for 1000 nines, only the first 80 followed by an
  // ellipsis, so a long value is cut short in the message.
  const struct {
    std::string key, value, shown;
  } rows[] = {
      {"CodePage", "gbk", "CodePage=\"gbk\""},
      {"CodePage", "12345", "CodePage=\"12345\""},
      {"CodePage", "-936", "CodePage=\"-936\""},
      {"ReadTimeout", "-1", "ReadTimeout=\"-1\""},
      {"ReadTimeout", "1.5", "ReadTimeout=\"1.5\""},
      {"ReadTimeout", "99999999999", "ReadTimeout=\"99999999999\""},
      {"MaxReplySize", "64MiB", "MaxReplySize=\"64MiB\""},
      {"MaxReplySize", "-1", "MaxReplySize=\"-1\""},
      {"GatewayUrl", "127.0.0.1:18086/sdk/send", "GatewayUrl=\"127.0.0.1:18086/sdk/send\""},
      {"GatewayUrl", "://host/sdk/send", "GatewayUrl=\"://host/sdk/send\""},
      {"GatewayUrl", "\"\"", "GatewayUrl=\"\""},
      {"GatewayUrl", "https://gateway.example/sdk/send", "plain http only"},
      {"GatewayUrl", "ftp://gateway.example/sdk/send", "no port"},
      {"CodePage", "1200", "CodePage=\"1200\" in"},
      {"CodePage", "37", "does not keep ASCII"},
      {"ReadTimeout", std::string(1000, '9'), "ReadTimeout=\"" + std::string(80, '9') + "…\""},
      {"AcceptedReply", "^0(", "AcceptedReply=\"^0(\" in"},
      {"RefusedReply", "[0-9", "is not a regular expression (U_REGEX_MISSING_CLOSE_BRACKET"},
      {"AcceptedReply", "\"\"", "is empty, and would match every reply"},
  };
  int n = 0;
  for (const auto& row : rows) {
    // A new file each time: the INI reader caches files by name.
    const std::string path =
        Write("bad" + std::to_string(++n) + ".ini", "[General]\n" + row.key + "=" + row.value + "\n");
    const LoadedSettings loaded = LoadSettingsFrom(path);
    ExpectDefaults(loaded.Values);
    // Exactly one problem per row, and ExpectDefaults above shows that the one bad key fell back
    // without disturbing the others.
    ASSERT_EQ(loaded.Problems.size(), 1u) << row.shown;
    // WithFallback gives the fault together with what was used instead; it must also name the
    // file's path.
    const std::string problem = loaded.Problems[0].WithFallback();
    EXPECT_NE(problem.find(row.shown), std::string::npos) << problem;
    EXPECT_NE(problem.find(path), std::string::npos) << problem;
  }
}

// Anything but a missing file or a readable regular file is a problem, and
// nothing of it is used.
TEST_F(SettingsTest, ASettingsFileThatCannotBeReadIsAProblem) {
  const fs::path file = dir / "sms-demo.ini";
  // The first four rows all reuse one name. A link named sms-demo.ini pointing to itself gives the
  // loop error. In the last row, config is a plain file, so a path through it fails with Not a
  // directory.
  const struct {
    const char* name;
    fs::path path;
    std::function<void()> make;
    const char* why;
  } rows[] = {
      {"folder", file, [&] { fs::create_directory(file); }, "it is a folder"},
      {"FIFO", file, [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, "it is a FIFO"},
      {"symlink loop", file, [&] { fs::create_symlink(file.filename(), file); },
       "Too many levels of symbolic links"},
      {"dangling symlink", file, [&] { fs::create_symlink("gone.ini", file); },
       "it is a symbolic link to a file that does not exist"},
      {"a file in its folder's place", dir / "config" / "sms-demo.ini",
       [&] { Write("config", "x"); }, "Not a directory"},
  };
  for (const auto& row : rows) {
    // Clears whatever the previous row left at the shared name; without this, mkfifo and
    // create_symlink would fail on an existing entry.
    fs::remove_all(file);
    row.make();
    const LoadedSettings loaded = LoadSettingsFrom(row.path.string());
    ExpectDefaults(loaded.Values);
    ASSERT_EQ(loaded.Problems.size(), 1u) << row.name;
    EXPECT_NE(loaded.Problems[0].Fault.find(row.path.string() + " cannot be read: " + row.why),
              std::string::npos)
        << row.name << ": " << loaded.Problems[0].Fault;
    // Every unreadable-file case falls back to the same fixed text, whatever the reason.
    EXPECT_EQ(loaded.Problems[0].Fallback, "the built-in defaults") << row.name;
  }
}

// A folder that cannot be entered. Root enters every folder, so as root the
// file is read by a child that has given up root.
TEST_F(SettingsTest, AFolderThatCannotBeEnteredIsAProblem) {
  const std::string path = Write("locked/sms-demo.ini", "[General]\nPresetNumber=1\n");
  // Others may pass through dir, so a child running as user 65534 reaches locked and is refused
  // there.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(dir / "locked", fs::perms::none);

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is dropped before the user, because once it has given up root the process can no
    // longer change its group. Exit code 3 marks a failed drop.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    const LoadedSettings loaded = LoadSettingsFrom(path);
    // The first fault goes back to the parent through the pipe. _exit ends the child without
    // running the destructors and test cleanup that belong to the parent. Code 0 means the write
    // worked and the defaults were kept; 4 means otherwise.
    const std::string first = loaded.Problems.empty() ? "" : loaded.Problems[0].Fault;
    const bool defaults = loaded.Values.PresetNumber == kDemoNumber;
    _exit(write(pipeFds[1], first.data(), first.size()) >= 0 && defaults ? 0 : 4);
  }
  // The parent closes its write end so the read loop sees end of file once the child exits;
  // otherwise the loop would wait forever.
  close(pipeFds[1]);
  std::string problem;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) problem.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Access is given back before the checks, so the temporary folder can still be removed even when
  // an expectation fails.
  fs::permissions(dir / "locked", fs::perms::owner_all);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(problem.find(path + " cannot be read: Permission denied"), std::string::npos)
      << problem;
}

// Points XDG_CONFIG_HOME somewhere for one test and back afterwards.
// LoadSettings asks for the folder on every call (it never lets QSettings
// read the file before it has been checked), so the variable is all it takes.
class ConfigFolder {
 public:
  // Keeps the earlier value, if any, so the destructor can put it back.
  explicit ConfigFolder(const fs::path& folder) {
    if (const char* value = std::getenv("XDG_CONFIG_HOME")) previous_ = value;
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  // A variable that was unset before is unset again rather than left holding the test's folder.
  ~ConfigFolder() {
    if (previous_)
      setenv("XDG_CONFIG_HOME", previous_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }

 private:
  std::optional<std::string> previous_;
};

TEST_F(SettingsTest, JournalFileDefaultsUnderXdgDataHomeAndEmptyTurnsItOff) {
  // Both variables as they were afterwards: other tests may run in this process.
  struct Restore {
    std::string name;
    std::optional<std::string> value;
    // Puts back the saved value, or unsets the variable when none was saved.
    ~Restore() { value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str()); }
  };
  const auto saved = [](const char* name) {
    const char* value = std::getenv(name);
    return Restore{name, value ? std::optional<std::string>(value) : std::nullopt};
  };
  // Both guards exist before any setenv, so an ASSERT that returns early still leaves the
  // variables as they were.
  const Restore dataHome = saved("XDG_DATA_HOME"), home = saved("HOME");
  ASSERT_EQ(setenv("XDG_DATA_HOME", dir.c_str(), 1), 0);
  EXPECT_EQ(fs::path(DefaultSettings().JournalFile), dir / "Tarvexo" / "sms-journal.sqlite");
  // A relative XDG_DATA_HOME is not valid under the XDG base directory rules, so the default falls
  // back to HOME/.local/share.
  ASSERT_EQ(setenv("XDG_DATA_HOME", "relative/ignored", 1), 0);
  ASSERT_EQ(setenv("HOME", dir.c_str(), 1), 0);
  EXPECT_EQ(fs::path(DefaultSettings().JournalFile),
            dir / ".local" / "share" / "Tarvexo" / "sms-journal.sqlite");

  // An empty JournalFile stays empty instead of being replaced by the default, which turns the
  // journal off.
  EXPECT_EQ(LoadSettingsFrom(Write("off.ini", "[General]\nJournalFile=\n")).Values.JournalFile, "");
  EXPECT_EQ(LoadSettingsFrom(Write("on.ini", "[General]\nJournalFile=/srv/j.sqlite\n")).Values.JournalFile,
            "/srv/j.sqlite");
}

TEST_F(SettingsTest, TheStandardFileLivesInTheUserConfigFolder) {
  // The guard lives to the end of the test, so LoadSettings below sees dir as the config folder.
  const ConfigFolder folder(dir);
  const std::string path = Write("Tarvexo/sms-demo.ini", "[General]\nPresetNumber=13900000000\n");
  const LoadedSettings loaded = LoadSettings();
  EXPECT_EQ(fs::path(loaded.Path), fs::path(path));
  EXPECT_EQ(loaded.Values.PresetNumber, "13900000000");
  // Keys the file leaves out keep their defaults.
  EXPECT_EQ(loaded.Values.CodePage, kDefaultCodePage);
}

// Only a password the file itself sets wins over the keyring; the built-in
// demo password and an empty value leave the keyring its say.
TEST_F(SettingsTest, OnlyAPasswordTheFileSetsCountsAsSet) {
  const struct {
    std::string text;
    bool set;
  } rows[] = {
      {"[General]\nPresetPassword=654321\n", true},
      {"[General]\nPresetPassword=\n", false},
      {"[General]\nPresetNumber=13900000000\n", false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(LoadSettingsFrom(Write("p.ini", row.text)).Values.PresetPasswordSet, row.set)
        << row.text;
  // With no file at all, the demo password counts as not set.
  EXPECT_FALSE(LoadSettingsFrom((dir / "none.ini").string()).Values.PresetPasswordSet);
}

}  // namespace
}  // namespace tarvexo
