// The rows a batch check refused, saved as a CSV file for a spreadsheet: each
// row's line in the file and why it will not be sent, then its cells as the
// file holds them, so the rows can be found and mended; and likewise the rows
// a run did not send. Written on a thread of its own, as a million rows may
// take a while; the file appears whole or not at all and is readable by its
// owner only (it holds numbers and messages).
#pragma once

#include <QObject>
#include <QString>
#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvexo {

struct BatchCheckResult;

// The CSV (UTF-8 with a byte-order mark, CR LF line ends; a cell that a
// spreadsheet would take for a formula starts with '): the header row, then
// one row per refused row of the check.
void AppendRefusedRowsHeader(std::string& out, const BatchCheckResult& check);
void AppendRefusedRow(std::string& out, const BatchCheckResult& check, std::uint32_t row);
// The whole file's text.
std::string RefusedRowsCsv(const BatchCheckResult& check);

// A row of a batch run that did not succeed, as the CSV of them has it.
struct UnsentRow {
  std::uint32_t Index = 0;  // into the checked file
  std::string Status;       // UTF-8, as the results table shows it
  std::string Result;       // UTF-8
};

// The CSV of the rows of a run that did not succeed, ready to be mended and
// sent again: the header's columns and each row's cells as the file holds
// them, then its status and the gateway's result (same format as above).
void AppendUnsentRowsHeader(std::string& out, const BatchCheckResult& check);
void AppendUnsentRow(std::string& out, const BatchCheckResult& check, const UnsentRow& row);
std::string UnsentRowsCsv(const BatchCheckResult& check, const std::vector<UnsentRow>& rows);

class BatchProblemsExport : public QObject {
  Q_OBJECT

 public:
  // The check's refused rows.
  BatchProblemsExport(std::shared_ptr<const BatchCheckResult> check, QString file,
                      QObject* parent = nullptr);
  // The rows of a run that did not succeed.
  BatchProblemsExport(std::shared_ptr<const BatchCheckResult> check, std::vector<UnsentRow> rows,
                      QString file, QObject* parent = nullptr);
  ~BatchProblemsExport() override;  // waits for its thread

  void Start();
  const QString& File() const { return file_; }

 signals:
  // problem: why the file could not be written; empty when it was.
  void Ended(std::uint64_t rows, const QString& problem);

 private:
  std::shared_ptr<const BatchCheckResult> check_;  // let go of by the thread
  std::vector<UnsentRow> unsent_;
  bool refused_ = true;  // the check's refused rows, else unsent_
  QString file_;
  // Written by the thread before it ends, read after.
  std::uint64_t rows_ = 0;
  QString problem_;
  std::unique_ptr<QThread> thread_;
};

}  // namespace tarvexo
