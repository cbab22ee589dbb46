// Whether the process that wrote a row, or holds a batch, still runs: the
// same process, one that ended, one whose id a later process took over, and
// one that ended but that its parent has not reaped yet (a zombie).
#include "journal/process_identity.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "journal_fixture.h"

namespace tarvexo::journal {
namespace {

// A child that runs until told to end, and then stays a zombie until reaped.
class Child {
 public:
  Child() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[1]);
      char byte;
      while (read(fds[0], &byte, 1) < 0) {
      }
      _exit(0);
    }
    close(fds[0]);
    end_ = fds[1];
  }
  ~Child() {
    End();
    Reap();
  }
  pid_t Pid() const { return pid_; }
  // Ends the child and waits until it has, without collecting its status.
  void End() {
    if (end_ < 0) return;
    close(end_);
    end_ = -1;
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
  }
  void Reap() {
    if (pid_ <= 0) return;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -pid_;
  }

 private:
  pid_t pid_ = -1;
  int end_ = -1;
};

TEST(ProcessIdentity, LiveDeadReusedAndZombie) {
  const ProcessIdentity self = CurrentProcess();
  ASSERT_FALSE(self.Stamp.empty());
  EXPECT_EQ(ProcessStamp(self.Pid), self.Stamp);

  Child child;
  const pid_t pid = child.Pid();
  ASSERT_GT(pid, 0);
  const std::optional<std::string> childStamp = ProcessStamp(pid);
  ASSERT_TRUE(childStamp);
  const std::string& stamp = *childStamp;
  const std::string bootId = self.Stamp.substr(0, self.Stamp.find('/'));

  const struct {
    const char* name;
    std::int64_t pid;
    std::string stamp;
    bool running;
  } live[] = {
      {"this process", self.Pid, self.Stamp, true},
      {"a running child", pid, stamp, true},
      {"a running child, no stamp", pid, "", true},
      {"its id taken by another process", self.Pid, bootId + "/1", false},
      {"an earlier boot", self.Pid, "another-boot/" + self.Stamp.substr(self.Stamp.find('/') + 1),
       false},
      {"no such process", testing::EndedPid(), "", false},
      {"no such process, with a stamp", testing::EndedPid(), stamp, false},
  };
  for (const auto& row : live) EXPECT_EQ(StillRunning(row.pid, row.stamp), row.running) << row.name;

  child.End();
  EXPECT_FALSE(StillRunning(pid, stamp)) << "a zombie has ended";
  EXPECT_FALSE(StillRunning(pid, "")) << "a zombie has ended, stamp or not";
  EXPECT_EQ(ProcessStamp(pid), std::nullopt);
  child.Reap();
  EXPECT_FALSE(StillRunning(pid, stamp)) << "reaped";
}

}  // namespace
}  // namespace tarvexo::journal
