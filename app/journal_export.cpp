/*
 * Exports the rows matching a query as a CSV file on a QThread made in Start; the worker opens its
 * own JournalReader and leaves the row count, cancellation and any problem in members, which the
 * thread's finished signal passes on as Ended on this object's thread.
 */
#include "app/journal_export.h"

#include <QFile>

#include "journal/csv_file.h"
#include "journal/journal.h"

namespace tarvexo {

JournalExport::JournalExport(std::string journalPath, journal::Query query, QString file,
                             QObject* parent)
    : QObject(parent),
      journalPath_(std::move(journalPath)),
      query_(std::move(query)),
      file_(std::move(file)) {}

JournalExport::~JournalExport() {
  // Without a thread, Start never ran; otherwise the wait keeps the worker from touching a
  // destroyed object.
  if (!thread_) return;
  Cancel();
  thread_->wait();
}

void JournalExport::Start() {
  thread_.reset(QThread::create([this] {
    const std::string target = QFile::encodeName(file_).toStdString();
    try {
      journal::JournalReader reader(journalPath_);
      reader.SetCancelCheck([this] { return cancel_.load(std::memory_order_relaxed); });
      const journal::CsvFileResult result = journal::WriteCsvFile(
          reader, query_, target, journal::CsvStyle::SpreadsheetSafe, [this](std::uint64_t rows) {
            // Progress for Rows(); returning false stops the write once Cancel has run.
            rows_ = rows;
            return !cancel_.load(std::memory_order_relaxed);
          });
      rows_ = result.Rows;
      cancelled_ = result.Cancelled;
    } catch (const journal::CsvFileError& error) {
      problem_ = QStringLiteral("无法写入 ") + file_ + QStringLiteral("：") +
                 QString::fromUtf8(error.Reason.c_str());
    } catch (const journal::JournalError& error) {
      problem_ = QStringLiteral("无法读取发送记录 ") + QString::fromUtf8(error.what());
    }
  }));
  // Queued to this object's thread after the worker ends, so cancelled_ and problem_ are complete
  // when read.
  connect(thread_.get(), &QThread::finished, this,
          [this] { emit Ended(rows_.load(), cancelled_, problem_); });
  thread_->start();
}

void JournalExport::Cancel() { cancel_ = true; }

}  // namespace tarvexo
