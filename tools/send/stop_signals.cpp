/*
 * Takes SIGINT and SIGTERM by blocking them in the calling thread and reading them from a
 * non-blocking signalfd, which Take polls without waiting. The destructor drains what is pending,
 * closes the descriptor and restores the earlier mask.
 */
#include "tools/send/stop_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tarvexo::sms_send {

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
  // When masking fails nothing is restored and no descriptor is made, so Take always returns 0.
  if (pthread_sigmask(SIG_BLOCK, &set, &oldMask_) != 0) return;
  restore_ = true;
  fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

StopSignals::~StopSignals() {
  while (Take() != 0) {
  }
  if (fd_ >= 0) close(fd_);
  if (restore_) pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
}

int StopSignals::Take() {
  if (fd_ < 0) return 0;
  signalfd_siginfo info{};
  const ssize_t got = read(fd_, &info, sizeof info);
  // A short read, or none waiting (EAGAIN), gives 0.
  return got == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

}  // namespace tarvexo::sms_send
