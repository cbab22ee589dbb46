// SIGINT and SIGTERM while a batch runs. They are taken in one place, the
// batch's own loop, through a descriptor it can poll beside its other work:
// no work happens in a signal handler, and no client thread is interrupted.
#pragma once

#include <signal.h>

namespace tarvexo::sms_send {

class StopSignals {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread, and so in every thread
  // it starts afterwards, and opens a descriptor that reads them.
  StopSignals();
  // Restores the signal mask; a signal still pending is dropped first, since
  // the batch it would stop has ended.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable when a signal waits; -1 when the descriptor could not be made
  // (the signals are then simply blocked until the batch ends).
  int Fd() const { return fd_; }
  // The number of a waiting signal, or 0.
  int Take();

 private:
  int fd_ = -1;
  bool restore_ = false;
  sigset_t oldMask_{};
};

}  // namespace tarvexo::sms_send
