// The "发送记录" window's export: the rows its filters show, written as a
// spreadsheet-safe CSV file on a thread of its own, so a million rows neither
// stop the window nor wait for it. It can be cancelled at any time; a
// cancelled or failed export leaves no file behind.
#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "journal/journal_reader.h"

namespace tarvexo {

class JournalExport : public QObject {
  Q_OBJECT

 public:
  // journalPath and file as UTF-8 and as the user named it.
  JournalExport(std::string journalPath, journal::Query query, QString file,
                QObject* parent = nullptr);
  ~JournalExport() override;  // cancels the export and waits for its thread

  void Start();
  void Cancel();
  // Rows written so far; any thread may ask.
  std::uint64_t Rows() const { return rows_.load(); }
  const QString& File() const { return file_; }

 signals:
  // problem: why the file could not be written, or the journal read; empty
  // when it was (or the export was cancelled).
  void Ended(std::uint64_t rows, bool cancelled, const QString& problem);

 private:
  std::string journalPath_;
  journal::Query query_;
  QString file_;
  std::atomic<std::uint64_t> rows_{0};
  std::atomic<bool> cancel_{false};
  // Written by the thread before it ends, read after.
  bool cancelled_ = false;
  QString problem_;
  std::unique_ptr<QThread> thread_;
};

}  // namespace tarvexo
