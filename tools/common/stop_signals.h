// SIGINT and SIGTERM as the command-line programs take them: in one place, a
// program's own loop, through a descriptor it can poll beside its other work
// (sms-send's batch) or wait on (the simulator). No work happens in a signal
// handler, and no other thread is interrupted.
#pragma once

#include <signal.h>

namespace tarvexo::tools {

class StopSignals {
 public:
  // Blocks SIGINT and SIGTERM in the calling thread, and so in every thread
  // it starts afterwards, and opens a descriptor that reads them.
  StopSignals();
  // Restores the signal mask; a signal still pending is dropped first, since
  // the work it would stop has ended.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable when a signal waits; -1 when the descriptor could not be made
  // (the signals are then simply blocked until the batch ends).
  int Fd() const { return fd_; }
  // The number of a waiting signal, or 0.
  int Take();
  // Waits for one and returns its number; also one sent to this thread
  // alone (pthread_kill), as a thread that sees its work end may do.
  int Wait();

 private:
  int fd_ = -1;
  bool restore_ = false;
  sigset_t oldMask_{};
};

}  // namespace tarvexo::tools
