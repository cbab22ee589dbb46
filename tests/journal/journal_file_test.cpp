// The file itself: where and with which modes it is made, its schema version,
// and what cannot be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "journal/journal.h"
#include "journal/schema.h"
#include "journal_fixture.h"

namespace tarvexo::journal {
namespace {

using testing::RunSql;
using testing::SampleSend;
using testing::TempFolder;

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

int UserVersion(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
  sqlite3_step(statement);
  const int version = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return version;
}

bool HasTable(const std::string& path, const std::string& name) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE name = ?1", -1, &statement, nullptr);
  sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  const bool found = sqlite3_step(statement) == SQLITE_ROW;
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return found;
}

// Under a permissive umask, so the modes can only come from the journal.
class PermissiveUmask {
 public:
  PermissiveUmask() : saved_(umask(0)) {}
  ~PermissiveUmask() { umask(saved_); }

 private:
  mode_t saved_;
};

TEST(JournalFile, FoldersAre0700AndFilesAre0600) {
  TempFolder folder;
  PermissiveUmask umask0;
  std::filesystem::create_directory(folder.Path() / "existing");
  std::filesystem::permissions(folder.Path() / "existing", std::filesystem::perms(0755));
  const std::string path = folder.File("existing/Tarvexo/deeper/sms-journal.sqlite");

  Journal journal(path);
  journal.BeginSend(SampleSend());  // brings the -wal and -shm files
  EXPECT_EQ(ModeOf(folder.File("existing/Tarvexo")), 0700u);
  EXPECT_EQ(ModeOf(folder.File("existing/Tarvexo/deeper")), 0700u);
  EXPECT_EQ(ModeOf(folder.File("existing")), 0755u) << "a folder that was there is left alone";
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(path + "-wal"), 0600u);
  EXPECT_EQ(ModeOf(path + "-shm"), 0600u);
}

TEST(JournalFile, AnExistingFileKeepsItsMode) {
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  { Journal create(path); }
  chmod(path.c_str(), 0640);
  { Journal again(path); }
  EXPECT_EQ(ModeOf(path), 0640u);
}

TEST(JournalFile, VersionZeroFileIsMigratedKeepingWhatItHeld) {
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  RunSql(path, "CREATE TABLE notes (text); INSERT INTO notes VALUES ('kept');");
  ASSERT_EQ(UserVersion(path), 0);

  Journal journal(path);
  journal.BeginSend(SampleSend());
  EXPECT_EQ(UserVersion(path), kSchemaVersion);
  EXPECT_TRUE(HasTable(path, "sends"));
  EXPECT_TRUE(HasTable(path, "notes"));
  EXPECT_EQ(journal.List().size(), 1u);
}

TEST(JournalFile, FailedMigrationLeavesTheFileAsItWas) {
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  // An index of that name makes the step fail after its table was made.
  RunSql(path, "CREATE TABLE other (x); CREATE INDEX sends_by_batch_line ON other (x);");
  EXPECT_THROW(Journal{path}, JournalError);
  EXPECT_EQ(UserVersion(path), 0);
  EXPECT_FALSE(HasTable(path, "sends"));
  EXPECT_FALSE(HasTable(path, "sends_by_started"));
}

TEST(JournalFile, NewerVersionIsRefusedAndLeftUntouched) {
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  RunSql(path, "CREATE TABLE sends_v9 (x); PRAGMA user_version = 9;");
  for (const auto mode : {Journal::Mode::Write, Journal::Mode::Read}) {
    try {
      Journal journal(path, mode);
      ADD_FAILURE() << "a newer journal was opened";
    } catch (const JournalError& error) {
      EXPECT_EQ(error.Path, path);
      EXPECT_NE(error.Reason.find("newer version"), std::string::npos) << error.Reason;
      EXPECT_NE(error.Reason.find("9"), std::string::npos) << error.Reason;
    }
  }
  EXPECT_EQ(UserVersion(path), 9);
  EXPECT_FALSE(HasTable(path, "sends"));
}

TEST(JournalFile, NotADatabaseIsReportedWithItsName) {
  TempFolder folder;
  const std::string path = folder.File("notes.txt");
  { std::ofstream(path) << "these are not the droids you are looking for, not at all\n"; }
  try {
    Journal journal(path);
    ADD_FAILURE() << "a text file was taken for a journal";
  } catch (const JournalError& error) {
    EXPECT_EQ(error.Path, path);
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
  }
}

// Root may write anywhere, so the read-only folder is tried by a child that
// has given up root first.
TEST(JournalFile, ReadOnlyFolderCannotHoldAJournal) {
  TempFolder folder;
  const auto readOnly = folder.Path() / "read-only";
  std::filesystem::create_directory(readOnly);
  std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
  std::filesystem::permissions(readOnly, std::filesystem::perms(0555));
  const std::string path = (readOnly / "j.sqlite").string();

  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    try {
      Journal journal(path);
      _exit(1);
    } catch (const JournalError& error) {
      _exit(error.Path == path ? 0 : 2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened; 2: wrong path; 3: could not drop root";
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace tarvexo::journal
