/*
 * Builds CSV text for a check's refused rows or a run's unsent rows, and saves it on a worker
 * thread. The Append functions write the header and each row into a string, passing every field
 * through AppendCsvField in its spreadsheet-safe style. RefusedRowsCsv and UnsentRowsCsv gather a
 * whole file in memory, while BatchProblemsExport::Start writes the same text in pieces through a
 * QSaveFile. Once its thread has finished, Ended carries the row count and any problem. check_ is
 * moved into the thread, and unsent_ is freed there after writing.
 */
#include "app/batch_problems.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <QSaveFile>

#include "app/batch_check_worker.h"
#include "journal/csv_export.h"

namespace tarvexo {

namespace {

using journal::AppendCsvField;
using journal::CsvStyle;

// Rows are gathered into writes of about this size.
constexpr std::size_t kWriteSize = 256 * 1024;

}  // namespace

void AppendRefusedRowsHeader(std::string& out, const BatchCheckResult& check) {
  // The byte-order mark goes once, before the header, so a spreadsheet reads the text as UTF-8.
  out += journal::kUtf8ByteOrderMark;
  AppendCsvField(out, "行", CsvStyle::SpreadsheetSafe);
  out += ',';
  AppendCsvField(out, "原因", CsvStyle::SpreadsheetSafe);
  // The file's columns follow the line and reason, matching each row's order: line, refusal, then
  // its cells.
  for (const std::string& column : check.Header) {
    out += ',';
    AppendCsvField(out, column, CsvStyle::SpreadsheetSafe);
  }
  out += "\r\n";
}

void AppendRefusedRow(std::string& out, const BatchCheckResult& check, std::uint32_t row) {
  const BatchFile& batch = *check.Batch;
  // A line number is plain digits and needs no quoting.
  out += std::to_string(batch.Line(row));
  out += ',';
  AppendCsvField(out, batch.Refusal(row), CsvStyle::SpreadsheetSafe);
  for (const std::string_view cell : batch.Cells(row)) {
    out += ',';
    AppendCsvField(out, cell, CsvStyle::SpreadsheetSafe);
  }
  out += "\r\n";
}

void AppendUnsentRowsHeader(std::string& out, const BatchCheckResult& check) {
  out += journal::kUtf8ByteOrderMark;
  // Each file column is followed by a comma, so status and result always come last; with an empty
  // Header the row starts with the status.
  for (const std::string& column : check.Header) {
    AppendCsvField(out, column, CsvStyle::SpreadsheetSafe);
    out += ',';
  }
  AppendCsvField(out, "状态", CsvStyle::SpreadsheetSafe);
  out += ',';
  AppendCsvField(out, "结果", CsvStyle::SpreadsheetSafe);
  out += "\r\n";
}

void AppendUnsentRow(std::string& out, const BatchCheckResult& check, const UnsentRow& row) {
  for (const std::string_view cell : check.Batch->Cells(row.Index)) {
    AppendCsvField(out, cell, CsvStyle::SpreadsheetSafe);
    out += ',';
  }
  AppendCsvField(out, row.Status, CsvStyle::SpreadsheetSafe);
  out += ',';
  AppendCsvField(out, row.Result, CsvStyle::SpreadsheetSafe);
  out += "\r\n";
}

std::string UnsentRowsCsv(const BatchCheckResult& check, const std::vector<UnsentRow>& rows) {
  std::string out;
  AppendUnsentRowsHeader(out, check);
  for (const UnsentRow& row : rows) AppendUnsentRow(out, check, row);
  return out;
}

std::string RefusedRowsCsv(const BatchCheckResult& check) {
  std::string out;
  AppendRefusedRowsHeader(out, check);
  // Without a Batch only the header is written.
  if (check.Batch)
    for (const std::uint32_t row : check.Refused) AppendRefusedRow(out, check, row);
  return out;
}

BatchProblemsExport::BatchProblemsExport(std::shared_ptr<const BatchCheckResult> check,
                                         QString file, QObject* parent)
    : QObject(parent), check_(std::move(check)), file_(std::move(file)) {}

BatchProblemsExport::BatchProblemsExport(std::shared_ptr<const BatchCheckResult> check,
                                         std::vector<UnsentRow> rows, QString file,
                                         QObject* parent)
    : QObject(parent),
      check_(std::move(check)),
      unsent_(std::move(rows)),
      refused_(false),
      file_(std::move(file)) {}

BatchProblemsExport::~BatchProblemsExport() {
  // Waiting keeps the thread's lambda, which uses this object, from outliving it.
  if (thread_) thread_->wait();
}

void BatchProblemsExport::Start() {
  thread_.reset(QThread::create([this] {
    // The last hold on the checked rows may be this one: they are freed here.
    const std::shared_ptr<const BatchCheckResult> check = std::move(check_);
    QSaveFile file(file_);
    // failed only records problem_; returning before commit() leaves the QSaveFile uncommitted,
    // and its temporary file is discarded.
    const auto failed = [this](const QString& reason) {
      problem_ = QStringLiteral("无法写入 ") + file_ + QStringLiteral("：") + reason;
    };
    if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());
    // The temporary file is made the owner's alone before a byte is in it.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0)
      return failed(QString::fromLocal8Bit(std::strerror(errno)));
    std::string pending;
    // flush writes all of pending and empties it, reporting false on a short write.
    const auto flush = [&file, &pending] {
      const bool written =
          file.write(pending.data(), static_cast<qint64>(pending.size())) ==
          static_cast<qint64>(pending.size());
      pending.clear();
      return written;
    };
    if (refused_) {
      AppendRefusedRowsHeader(pending, *check);
      if (check->Batch) {
        for (const std::uint32_t row : check->Refused) {
          AppendRefusedRow(pending, *check, row);
          // Writing once pending reaches 256 KiB keeps memory to about one write plus one row.
          if (pending.size() >= kWriteSize && !flush()) return failed(file.errorString());
        }
      }
      rows_ = check->Refused.size();
    } else {
      AppendUnsentRowsHeader(pending, *check);
      for (const UnsentRow& row : unsent_) {
        AppendUnsentRow(pending, *check, row);
        if (pending.size() >= kWriteSize && !flush()) return failed(file.errorString());
      }
      rows_ = unsent_.size();
      // Freed here too.
      std::vector<UnsentRow>().swap(unsent_);
    }
    // The last piece is written, then commit() moves the whole file into place; a failure at
    // either step leaves no file.
    if (!flush() || !file.commit()) return failed(file.errorString());
  }));
  // finished is delivered on this object's thread after the lambda has written rows_ and problem_,
  // so Ended reads them safely.
  connect(thread_.get(), &QThread::finished, this, [this] { emit Ended(rows_, problem_); });
  thread_->start();
}

}  // namespace tarvexo
