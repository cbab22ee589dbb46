// The rows a batch check refused, saved as a CSV file for a spreadsheet: each
// row's line in the file and why it will not be sent, then its cells as the
// file holds them, so the rows can be found and mended. Written on a thread
// of its own, as a million refused rows may take a while; the file appears
// whole or not at all and is readable by its owner only (it holds numbers
// and messages).
#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <cstdint>
#include <memory>
#include <string>

namespace tarvexo {

struct BatchCheckResult;

// The CSV (UTF-8 with a byte-order mark, CR LF line ends; a cell that a
// spreadsheet would take for a formula starts with '): the header row, then
// one row per refused row of the check.
void AppendRefusedRowsHeader(std::string& out, const BatchCheckResult& check);
void AppendRefusedRow(std::string& out, const BatchCheckResult& check, std::uint32_t row);
// The whole file's text.
std::string RefusedRowsCsv(const BatchCheckResult& check);

class BatchProblemsExport : public QObject {
  Q_OBJECT

 public:
  BatchProblemsExport(std::shared_ptr<const BatchCheckResult> check, QString file,
                      QObject* parent = nullptr);
  ~BatchProblemsExport() override;  // waits for its thread

  void Start();
  const QString& File() const { return file_; }

 signals:
  // problem: why the file could not be written; empty when it was.
  void Ended(std::uint64_t rows, const QString& problem);

 private:
  std::shared_ptr<const BatchCheckResult> check_;  // let go of by the thread
  QString file_;
  // Written by the thread before it ends, read after.
  std::uint64_t rows_ = 0;
  QString problem_;
  std::unique_ptr<QThread> thread_;
};

}  // namespace tarvexo
