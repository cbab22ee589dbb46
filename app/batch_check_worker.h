// The "群发短信" window's check of a batch file: the same check as
// sms-send --dry-run, run on a thread of its own so that a file of a million
// rows neither stops the window nor waits for it. The window polls the bytes
// read for its progress bar; a newer check stops an older one, whose result
// never arrives, and the user can cancel. A result is freed on the checking
// thread too: a million rows take a while to free.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/batch_file.h"

namespace tarvexo {

// What one check found.
struct BatchCheckResult {
  QString File;  // as the window named it
  BatchOptions Options;
  // The checked rows; null when a fault stopped the whole file or the check
  // was cancelled.
  std::shared_ptr<const BatchFile> Batch;
  bool Cancelled = false;
  // The fault that stops the whole file: its line (0 when it is not on a
  // line) and what is wrong; Fault is empty when there is none.
  std::size_t FaultLine = 0;
  QString Fault;
  // The header's columns: the file's, or the fault's once its header row
  // was read; empty otherwise.
  std::vector<std::string> Header;
  // Indexes into Batch of the rows that will be sent, and of those refused,
  // in file order.
  std::vector<std::uint32_t> ToSend;
  std::vector<std::uint32_t> Refused;
  std::chrono::steady_clock::duration Took{};
  std::chrono::steady_clock::time_point EndedAt;  // on the checking thread

  bool Failed() const { return !Fault.isEmpty(); }
};

class BatchCheckWorker : public QObject {
  Q_OBJECT

 public:
  explicit BatchCheckWorker(QObject* parent = nullptr);
  ~BatchCheckWorker() override;  // stops the check under way and waits for its thread

  // Checks file (a path as the user gave it). A check under way is stopped;
  // its result never arrives.
  void Start(const QString& file, const BatchOptions& options);
  // Stops the check under way; it ends with Cancelled.
  void Cancel();
  bool Busy() const { return job_ != nullptr; }
  // The bytes the check under way has read, and the file's size (0 when not
  // known), for a progress bar.
  std::uint64_t BytesDone() const;
  std::uint64_t BytesTotal() const;

  // Hands a result over to be freed on the checking thread.
  void Release(std::shared_ptr<const BatchCheckResult> result);

 signals:
  // The newest check has ended, on this object's thread.
  void Ended(std::shared_ptr<const BatchCheckResult> result);

 private:
  struct Job {
    std::atomic<bool> cancel{false};
    std::atomic<bool> superseded{false};
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
  };

  void Take(const std::shared_ptr<Job>& job, std::shared_ptr<const BatchCheckResult> result);

  std::shared_ptr<Job> job_;  // the check under way
  QThread thread_;
  QObject* checking_ = nullptr;  // lives on thread_: what checks are posted to
};

// Runs one check where it is called: what the worker runs on its thread.
// keepGoing hears the bytes read and the file's size after each piece;
// returning false cancels.
std::shared_ptr<BatchCheckResult> CheckBatchFile(
    const QString& file, const BatchOptions& options,
    const std::function<bool(std::uint64_t done, std::uint64_t total)>& keepGoing = {});

}  // namespace tarvexo
