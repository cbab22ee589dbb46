/*
 * Blocks SIGINT and SIGTERM in the calling thread and reads them through a non-blocking signalfd.
 * Take reads one without waiting, Wait polls until one comes or falls back to sigwait without a
 * descriptor, and the destructor drains and closes the descriptor before it restores the old mask.
 */
#include "tools/common/stop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace tarvexo::tools {

namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  const sigset_t set = StopSet();
  if (pthread_sigmask(SIG_BLOCK, &set, &oldMask_) != 0) return;
  restore_ = true;
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

StopSignals::~StopSignals() {
  // Pending signals are read off first: unblocking them would deliver them with their usual
  // action.
  while (Take() != 0) {
  }
  if (fd_ >= 0) close(fd_);
  if (restore_) pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
}

int StopSignals::Wait() {
  if (fd_ < 0) {
    const sigset_t set = StopSet();
    int received = 0;
    return sigwait(&set, &received) == 0 ? received : 0;
  }
  for (;;) {
    pollfd ready{fd_, POLLIN, 0};
    // An interrupted poll is tried again, and a wakeup that yields no whole record goes back to
    // polling.
    if (poll(&ready, 1, -1) < 0 && errno != EINTR) return 0;
    if (const int signal = Take()) return signal;
  }
}

int StopSignals::Take() {
  if (fd_ < 0) return 0;
  signalfd_siginfo info{};
  const ssize_t got = read(fd_, &info, sizeof info);
  return got == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

}  // namespace tarvexo::tools
