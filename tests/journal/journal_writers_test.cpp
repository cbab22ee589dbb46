// Several writers on one file at once: threads with a connection each, and
// separate processes. Every row must arrive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "journal/journal.h"
#include "journal_fixture.h"

namespace tarvexo::journal {
namespace {

using testing::SampleSend;
using testing::TempFolder;

constexpr int kRowsEach = 60;

// Begins and finishes kRowsEach sends numbered "<writer>-<n>".
void WriteRows(const std::string& path, int writer) {
  Journal journal(path);
  for (int n = 0; n < kRowsEach; ++n) {
    const auto id = journal.BeginSend(SampleSend(std::to_string(writer) + "-" + std::to_string(n)));
    journal.FinishSend(id, Status::Sent, "0");
  }
}

void ExpectEveryRow(const std::string& path, int writers) {
  Journal journal(path, Journal::Mode::Read);
  std::set<std::string> numbers;
  std::set<std::int64_t> ids;
  for (const Entry& entry : journal.List()) {
    EXPECT_EQ(entry.Status, "sent") << entry.Number;
    numbers.insert(entry.Number);
    ids.insert(entry.Id);
  }
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(writers * kRowsEach));
  EXPECT_EQ(ids.size(), numbers.size());
}

TEST(JournalWriters, ThreadsWithAConnectionEach) {
  TempFolder folder;
  const std::string path = folder.File("j.sqlite");
  std::vector<std::thread> threads;
  for (int writer = 0; writer < 3; ++writer) threads.emplace_back(WriteRows, path, writer);
  for (auto& thread : threads) thread.join();
  ExpectEveryRow(path, 3);
}

TEST(JournalWriters, SeparateProcessesOnANewFile) {
  TempFolder folder;
  // No process made the file before: the first ones race to create and
  // migrate it as well.
  const std::string path = folder.File("new/j.sqlite");
  std::vector<pid_t> children;
  for (int writer = 0; writer < 3; ++writer) {
    const pid_t child = fork();
    if (child == 0) {
      try {
        WriteRows(path, writer);
        _exit(0);
      } catch (const std::exception& error) {
        fprintf(stderr, "writer %d: %s\n", writer, error.what());
        _exit(1);
      }
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ExpectEveryRow(path, 3);
}

}  // namespace
}  // namespace tarvexo::journal
