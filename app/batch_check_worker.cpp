/*
 * Runs batch-file checks off the window's thread and brings their results back to it.
 * CheckBatchFile reads and checks one file, splits its row indexes into those to send and those
 * refused, and turns each kind of failure into fields of the result. BatchCheckWorker posts each
 * check to an object living on its own thread, and shares a Job of atomics with that check for
 * progress and cancelling. It then re-posts the result to its own thread, where Take drops it if a
 * newer Job has replaced it. Release posts results back to the checking thread to be freed there.
 */
#include "app/batch_check_worker.h"

#include <QFile>

#include <exception>
#include <new>
#include <sstream>

#include "core/batch_file_read.h"

namespace tarvexo {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::shared_ptr<BatchCheckResult> CheckBatchFile(
    const QString& file, const BatchOptions& options,
    const std::function<bool(std::uint64_t, std::uint64_t)>& keepGoing) {
  const auto started = std::chrono::steady_clock::now();
  auto result = std::make_shared<BatchCheckResult>();
  result->File = file;
  result->Options = options;
  // The window never reads standard input: "-" is a file's name there.
  std::istringstream noInput;
  try {
    auto batch = std::make_shared<BatchFile>(
        ReadBatchFile(QFile::encodeName(file).toStdString(), noInput, options, keepGoing));
    result->Header = batch->Header();
    const std::size_t rows = batch->RowCount();
    // Reserving from the totals keeps the loop below from regrowing the lists over a million rows.
    result->ToSend.reserve(batch->Totals().ToSend);
    result->Refused.reserve(batch->Totals().Refused);
    // Each row goes to exactly one list: an empty refusal means it will be sent.
    for (std::size_t i = 0; i < rows; ++i)
      (batch->Refusal(i).empty() ? result->ToSend : result->Refused)
          .push_back(static_cast<std::uint32_t>(i));
    // Batch is set only here, so a null Batch marks a cancelled or failed check.
    result->Batch = std::move(batch);
  } catch (const BatchFileCancelled&) {
    result->Cancelled = true;
  } catch (const BatchFileError& error) {
    result->FaultLine = error.Line;
    result->Fault = FromUtf8(error.Reason);
    // The fault's header keeps any columns read before the fault.
    result->Header = error.Header;
  } catch (const std::bad_alloc&) {
    result->Fault = QStringLiteral("内存不足，无法检查这个文件");
  } catch (const std::exception& error) {
    // Nothing else is expected; whatever it is stops this file, not the window.
    result->Fault = QString::fromUtf8(error.what());
  }
  const auto ended = std::chrono::steady_clock::now();
  result->Took = ended - started;
  result->EndedAt = ended;
  return result;
}

BatchCheckWorker::BatchCheckWorker(QObject* parent) : QObject(parent) {
  thread_.setObjectName(QStringLiteral("batch check"));
  // checking_ has no parent so that it can be moved to thread_, and it is deleted there once the
  // thread finishes.
  checking_ = new QObject;
  checking_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, checking_, &QObject::deleteLater);
  thread_.start();
}

BatchCheckWorker::~BatchCheckWorker() {
  if (job_) {
    // Both flags are set, so a queued check returns without reading and a running one stops at its
    // next progress call.
    job_->superseded = true;
    job_->cancel = true;
  }
  thread_.quit();
  // This blocks until a check under way has returned.
  thread_.wait();
}

void BatchCheckWorker::Start(const QString& file, const BatchOptions& options) {
  if (job_) {
    job_->superseded = true;
    job_->cancel = true;
  }
  auto job = std::make_shared<Job>();
  // Take compares its job with job_, so only this newest job's result is emitted.
  job_ = job;
  QMetaObject::invokeMethod(
      checking_,
      [this, job, file, options] {
        // A job superseded while still queued is skipped without opening the file.
        if (job->superseded) return;
        std::shared_ptr<const BatchCheckResult> result =
            CheckBatchFile(file, options, [&job](std::uint64_t done, std::uint64_t total) {
              // The window polls these counters through BytesDone and BytesTotal; relaxed order is
              // used because they are only read for display.
              job->done.store(done, std::memory_order_relaxed);
              job->total.store(total, std::memory_order_relaxed);
              return !job->cancel.load(std::memory_order_relaxed);
            });
        if (job->superseded) return;  // freed here, on this thread
        // Back on the window's thread; this object outlives the thread.
        QMetaObject::invokeMethod(
            this, [this, job, result] { Take(job, result); }, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void BatchCheckWorker::Take(const std::shared_ptr<Job>& job,
                            std::shared_ptr<const BatchCheckResult> result) {
  // A Start that ran after this check passed its superseded test leaves job_ pointing at a newer
  // job; the result is handed back to be freed.
  if (job != job_) {
    // Finished just as a newer check started.
    Release(std::move(result));
    return;
  }
  // job_ is cleared before the signal, so Busy() is already false in slots connected to Ended.
  job_.reset();
  emit Ended(std::move(result));
}

void BatchCheckWorker::Cancel() {
  if (job_) job_->cancel = true;
}

std::uint64_t BatchCheckWorker::BytesDone() const {
  return job_ ? job_->done.load(std::memory_order_relaxed) : 0;
}

std::uint64_t BatchCheckWorker::BytesTotal() const {
  return job_ ? job_->total.load(std::memory_order_relaxed) : 0;
}

void BatchCheckWorker::Release(std::shared_ptr<const BatchCheckResult> result) {
  if (!result) return;
  QMetaObject::invokeMethod(
      checking_, [result = std::move(result)]() mutable { result.reset(); }, Qt::QueuedConnection);
}

}  // namespace tarvexo
