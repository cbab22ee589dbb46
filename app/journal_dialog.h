// "发送记录": the send journal in a window of its own, newest first, over a
// journal of any size. Filters for number and message, status, dates and
// batch run in SQL a moment after the last change; "导出 CSV…" writes what
// they show, spreadsheet-safe, on a thread of its own; a row's context menu
// "再次发送" hands its number and message to the main window. It only reads
// the journal.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "journal/journal_reader.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTableView;
class QTimer;

namespace tarvexo {

class JournalExport;
class JournalModel;

class JournalDialog : public QWidget {
  Q_OBJECT

 public:
  // How long the filters wait after the last change before they run.
  static constexpr int kFilterPauseMs = 250;

  // path: the journal file (UTF-8); empty when the journal is turned off.
  explicit JournalDialog(std::string path, QWidget* parent = nullptr);
  ~JournalDialog() override;

  // Shows the sends recorded since the last read; a send has ended or the
  // user asked.
  void Refresh();

  // The filters as the controls stand now.
  journal::Query FilterQuery() const;

  // Asks where to export; tests answer in place of the file dialog.
  std::function<QString()> ChooseExportFile;

 signals:
  // "再次发送" on a row: its number and message, line breaks as LF.
  void ResendRequested(const QString& number, const QString& message);

 private:
  void ApplyFilters();
  void ShowReadState();
  void Export();
  void ExportEnded(std::uint64_t rows, bool cancelled, const QString& problem);
  void ShowRowMenu(const QPoint& at);

  std::string path_;
  JournalModel* model_ = nullptr;
  QTimer* filterPause_ = nullptr;
  QLineEdit* edtFilter = nullptr;
  QComboBox* cmbStatus = nullptr;
  QCheckBox* chkSince = nullptr;
  QDateEdit* dteSince = nullptr;
  QCheckBox* chkUntil = nullptr;
  QDateEdit* dteUntil = nullptr;
  QLineEdit* edtBatch = nullptr;
  QPushButton* btnExportCsv = nullptr;
  QTableView* tblJournal = nullptr;
  QLabel* lblProblem = nullptr;
  QLabel* lblStatus = nullptr;
  QLabel* lblExport = nullptr;
  QPointer<JournalExport> export_;
  QPointer<QProgressDialog> exportProgress_;
};

}  // namespace tarvexo
