// The file itself: where and with which modes it is made, its schema version,
// and what cannot be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "journal/journal.h"
#include "journal/journal_reader.h"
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

// A journal left open to other users by an older version or by hand is
// closed to them, with a line saying so; one another user owns is not ours
// to change.
TEST(JournalFile, LooserModesAreTightenedTo0600) {
  const struct {
    const char* name;
    mode_t mode;      // of the file, its -wal and its -shm
    bool otherOwner;  // the files belong to another user
    bool tightened;
  } rows[] = {
      {"0644", 0644, false, true},
      {"0640", 0640, false, true},
      {"0604", 0604, false, true},
      {"0600", 0600, false, false},
      {"another user's 0644", 0644, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.otherOwner && geteuid() != 0) continue;  // only root can give a file away
    TempFolder folder;
    const std::string path = folder.File("j.sqlite");
    Journal first(path);
    first.BeginSend(SampleSend());  // the -wal and -shm files stay while it is open
    for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
      ASSERT_EQ(chmod(file.c_str(), row.mode), 0) << file;
      if (row.otherOwner) {
        ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0) << file;
      }
    }
    Journal second(path);
    const mode_t expected = row.tightened ? 0600 : row.mode;
    for (const std::string& file : {path, path + "-wal", path + "-shm"})
      EXPECT_EQ(ModeOf(file), expected) << file;
    if (row.tightened) {
      ASSERT_EQ(second.Notices().size(), 1u);
      EXPECT_EQ(second.Notices()[0],
                "the send journal " + path + " had mode " + std::string(row.name) +
                    ", open to other users; it is now 0600, and so are its -wal and -shm files");
    } else {
      EXPECT_TRUE(second.Notices().empty());
    }
    EXPECT_NO_THROW(second.BeginSend(SampleSend()));
  }
}

// SQLite would read a FIFO as "disk I/O error" and a folder as "unable to
// open database file".
TEST(JournalFile, SomethingElseInItsPlaceIsNotARegularFile) {
  TempFolder folder;
  std::filesystem::create_directory(folder.Path() / "folder");
  ASSERT_EQ(mkfifo(folder.File("fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* reason;
  } rows[] = {
      {folder.File("folder"), "it is not a regular file but a folder"},
      {folder.File("fifo"), "it is not a regular file but a FIFO"},
      {"/dev/null", "it is not a regular file but a device"},
  };
  for (const auto& row : rows) {
    for (const auto mode : {Journal::Mode::Write, Journal::Mode::Read}) {
      try {
        Journal journal(row.path, mode);
        ADD_FAILURE() << row.path << " was opened";
      } catch (const JournalError& error) {
        EXPECT_EQ(error.Path, row.path);
        EXPECT_EQ(error.Reason, row.reason);
      }
    }
  }
}

// A run that goes on writing into a deleted file loses every row with it,
// and a later resume would send them all again.
TEST(JournalFile, ADeletedOrReplacedFileStopsTheNextSend) {
  const struct {
    const char* name;
    bool replace;
    const char* says;
  } rows[] = {
      {"deleted", false, "the file was deleted after this program opened it"},
      {"replaced", true, "another file took its place after this program opened it"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder folder;
    const std::string path = folder.File("j.sqlite");
    Journal journal(path);
    journal.BeginSend(SampleSend());
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    if (row.replace) {
      Journal other(folder.File("other.sqlite"));
      std::filesystem::rename(folder.File("other.sqlite"), path);
    }
    try {
      journal.BeginSend(SampleSend());
      ADD_FAILURE() << "a send was recorded in a file that is gone";
    } catch (const JournalError& error) {
      EXPECT_EQ(error.Path, path);
      EXPECT_NE(error.Reason.find(row.says), std::string::npos) << error.Reason;
    }
  }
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

// A reader that may read the file but not write its folder cannot make the
// -shm file that reading a WAL file needs; the journal is read as it stands.
TEST(JournalFile, AFolderThatCannotBeWrittenCanStillBeRead) {
  TempFolder folder;
  const auto shelf = folder.Path() / "shelf";
  std::filesystem::create_directory(shelf);
  const std::string path = (shelf / "j.sqlite").string();
  {
    Journal journal(path);
    journal.FinishSend(journal.BeginSend(SampleSend()), Status::Sent, "0");
  }
  ASSERT_FALSE(std::filesystem::exists(path + "-shm"));
  std::filesystem::permissions(folder.Path(), std::filesystem::perms(0755));
  // Root may write anywhere: the file goes to another user, who reads it.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  std::filesystem::permissions(shelf, std::filesystem::perms(0555));

  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    try {
      Journal journal(path, Journal::Mode::Read);
      const auto rows = journal.List();
      JournalReader reader(path);  // as sms-journal and the window read
      const auto page = reader.Page(Query(), std::nullopt, 10);
      _exit(rows.size() == 1 && rows[0].Status == "sent" && page.size() == 1 ? 0 : 1);
    } catch (const JournalError&) {
      _exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong rows; 2: not read; 3: could not drop root";
  std::filesystem::permissions(shelf, std::filesystem::perms(0755));
}

// Someone else's journal, or one made read-only, that the folder lets a reader
// beside: sms-journal and the window read it as it stands, and leave it so.
TEST(JournalFile, AJournalThatCannotBeWrittenCanStillBeRead) {
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  {
    Journal journal(path);
    journal.FinishSend(journal.BeginSend(SampleSend()), Status::Sent, "0");
  }
  // Root may write anywhere: the file stays root's, and a child that has given
  // up root reads it.
  std::filesystem::permissions(path, std::filesystem::perms(0444));
  std::filesystem::permissions(folder.Path(), std::filesystem::perms(0777));
  const auto sizeBefore = std::filesystem::file_size(path);

  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    if (access(path.c_str(), W_OK) == 0) _exit(4);
    try {
      Journal journal(path, Journal::Mode::Read);
      const auto rows = journal.List();
      JournalReader reader(path);
      const auto page = reader.Page(Query(), std::nullopt, 10);
      _exit(rows.size() == 1 && rows[0].Status == "sent" && page.size() == 1 ? 0 : 1);
    } catch (const JournalError&) {
      _exit(2);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "1: wrong rows; 2: not read; 3: could not drop root; 4: the file was writable";
  EXPECT_EQ(ModeOf(path), 0444u);
  EXPECT_EQ(std::filesystem::file_size(path), sizeBefore);
}

}  // namespace
}  // namespace tarvexo::journal
