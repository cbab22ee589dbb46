// "发送记录": the send journal in a window of its own, newest first, with a
// filter over number and message and an export to the same CSV as
// `sms-journal --format csv`. It only reads the journal.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "journal/entry.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarvexo {

class JournalDialog : public QWidget {
  Q_OBJECT

 public:
  // path: the journal file (UTF-8); empty when the journal is turned off.
  explicit JournalDialog(std::string path, QWidget* parent = nullptr);
  ~JournalDialog() override;

  // Reads the journal again; a send has ended or the user asked.
  void Refresh();

  // Writes every entry as CSV to the file; an error text, or empty.
  QString ExportCsv(const QString& file) const;

  // Asks where to export; tests answer in place of the file dialog.
  std::function<QString()> ChooseExportFile;

 private:
  void ShowRows();
  void Export();

  std::string path_;
  std::vector<journal::Entry> entries_;
  QLineEdit* edtFilter = nullptr;
  QTableWidget* tblJournal = nullptr;
  QLabel* lblProblem = nullptr;
  QPushButton* btnExportCsv = nullptr;
};

// A status as the dialog shows it: a word, never a colour alone.
QString StatusText(const std::string& status);

}  // namespace tarvexo
