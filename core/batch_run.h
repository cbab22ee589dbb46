// A batch run: every row of a checked batch file that is to be sent is one
// press of the send button, on up to kMaxParallel clients at once, each on a
// thread of its own with its own HTTP client, code page converters and
// journal connection. The run claims its batch in the send journal first, and
// the journal decides which rows a resume sends, so that no row is sent
// twice. Plain C++: it writes nothing and takes no signal; it tells an
// observer what happens. sms-send --batch is one front end over it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/batch_counts.h"
#include "core/batch_file.h"
#include "core/resume_plan.h"
#include "core/send_button.h"
#include "core/settings.h"
#include "gateway/connection.h"

namespace tarvexo {

inline constexpr int kMaxParallel = 16;

struct BatchRunOptions {
  std::string FileName;  // as the user named the file, for messages; "-": standard input
  // The batch's id in the journal; empty: the file's SHA-256. With Resume, a
  // unique beginning of an id the journal holds will do.
  std::string BatchId;
  bool Resume = false;         // send only the rows the journal has not sent
  bool ResendUnknown = false;  // with Resume, also those that may have reached the gateway
  double Rate = 0;             // posts started per second across all clients; 0: no limit
  int Parallel = 1;            // clients, 1 to kMaxParallel
};

// What a run tells its front end. Notice and the rows planned not to be
// sent come from the thread that calls Claim, in file order; the others from
// the clients' threads, several at once, so an observer guards what it
// shares. Texts are UTF-8 without a program prefix.
class BatchRunObserver {
 public:
  virtual ~BatchRunObserver() = default;
  // What opening the journal changed that the user should hear of.
  virtual void Notice(const std::string& text) = 0;
  // A row the file's check refused, perhaps as a repeat of an earlier row.
  virtual void RowRefused(std::size_t line, std::string_view reason, bool duplicate) = 0;
  // A row to be sent that repeats an earlier row's number and message.
  virtual void RowRepeats(std::size_t line, std::size_t earlierLine) = 0;
  // A row the resume leaves out: SkipSent or SkipUnknown.
  virtual void RowSkipped(std::size_t line, RowPlan plan) = 0;
  // A row of this run ended. Returns false to stop the run: no new post.
  virtual bool RowEnded(const BatchRow& row, const PressOutcome& press) = 0;
  // A client could not go on; the run stops.
  virtual void ClientFailed(const std::string& what) = 0;
  // Every client has ended; once, from the last one's thread (or from Start
  // when there was nothing to send).
  virtual void Ended() = 0;
};

class BatchRun {
 public:
  // file and observer outlive the run. settings: checked, with the options
  // applied; password: UTF-8. The factories are called one at a time.
  BatchRun(const BatchFile& file, AppSettings settings, std::string password,
           BatchRunOptions options, BatchRunObserver& observer, ConnectionFactory connections,
           LocalClock clock);
  // Stops the run and waits for its clients.
  ~BatchRun();
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;

  // Claims the batch in the send journal (held until the run goes) and plans
  // its rows, telling the observer of those that will not be sent. Returns
  // why the batch cannot run (nothing was sent), or "".
  std::string Claim();
  // The batch's id in the journal, once claimed.
  const std::string& BatchId() const;
  // The rows this run sends, once claimed.
  std::size_t ToSend() const;

  // Starts the clients, once, after a Claim that returned "". A run stopped
  // before it starts none.
  void Start();
  // No new post; the posts in flight end, each within ReadTimeout. From any
  // thread.
  void Stop();
  // No new post until Resume; the posts in flight end. From any thread.
  void Pause();
  void Resume();
  bool Paused() const;
  // Rows handed to a client that have not ended yet: 0 while paused means
  // that nothing is going out.
  std::size_t InFlight() const;
  // Whether every client has ended (true before Start).
  bool Ended() const;
  // Waits until every client has ended.
  void Wait();

  BatchCounts Counts() const;
  // Once ended: the rows never ended count as not sent.
  BatchCounts FinalCounts() const;
  // A front end that abandons the posts in flight (sms-send at a second
  // signal) ends its process without waiting; the journal then reads their
  // rows as unknown, as these counts do.
  BatchCounts AbandonedCounts() const;
  // Why the journal could not record a row, the first time it could not;
  // read once the run has ended.
  std::optional<std::string> JournalFault() const;
  // Whether a row of this run may have gone out: it ended otherwise than not
  // sent or refused.
  bool RowsWentOut() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvexo
