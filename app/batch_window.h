// "群发短信": sending a list from the window, in steps. First the file: a CSV
// chosen here or named on the command line, its encoding (found by itself,
// or given), its number and message columns (found by their names as
// sms-send finds them, or chosen from the header), or a template filled from
// its columns. Then the check, the same as sms-send --dry-run, on a thread of
// its own: what the file holds and what it costs in SMS, the rows it refuses
// with their lines and why (all of them savable as CSV), and a preview of
// what each row will send. Send is possible once no fault stops the file.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/batch_file.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;
class QTableWidget;
class QTimer;
class QToolButton;

namespace tarvexo {

struct BatchCheckResult;
class BatchCheckWorker;
class BatchPreviewModel;
class BatchProblemsExport;

class BatchWindow : public QWidget {
  Q_OBJECT

 public:
  // How long the check waits after the last key typed into the template.
  static constexpr int kTemplatePauseMs = 400;
  // Refused rows listed in the window; all of them go into the saved CSV.
  static constexpr int kShownProblems = 100;

  explicit BatchWindow(QWidget* parent = nullptr);
  ~BatchWindow() override;  // stops a check under way

  // Checks the file, its encoding and columns found anew; the template and
  // "跳过重复的行" stay as they are.
  void OpenFile(const QString& file);
  const QString& File() const { return file_; }
  // The check as the controls stand now.
  BatchOptions Options() const;
  // A check runs, or waits for the template's pause.
  bool Checking() const;
  // The check the window shows; null before the first, and after a cancel.
  const std::shared_ptr<const BatchCheckResult>& LastCheck() const { return check_; }

  // Ask for the file to check and where to save the refused rows; tests
  // answer in place of the file dialogs.
  std::function<QString()> ChooseFile;
  std::function<QString()> ChooseProblemsFile;

 signals:
  // A check has ended and its result is shown (a check stopped by a newer
  // one never ends).
  void CheckEnded();
  // "发送…" on a checked file.
  void SendRequested();

 private:
  void CreateControls();
  void ChooseAndOpen();
  void StartCheck();
  void ShowProgress();
  void TakeCheck(std::shared_ptr<const BatchCheckResult> check);
  void ShowHeader(const BatchCheckResult& check);
  void ShowEncoding(const BatchCheckResult* check);
  void ShowTotals(const BatchCheckResult* check);
  void ShowProblems(const BatchCheckResult* check);
  void InsertPlaceholder(const QString& column);
  void SaveProblems();
  void ProblemsSaved(std::uint64_t rows, const QString& problem);
  void Send();

  QString file_;
  std::vector<std::string> header_;  // the columns the choices offer
  std::shared_ptr<const BatchCheckResult> check_;
  BatchCheckWorker* worker_ = nullptr;
  BatchPreviewModel* model_ = nullptr;
  QPointer<BatchProblemsExport> problemsExport_;
  QTimer* templatePause_ = nullptr;
  QTimer* progressTimer_ = nullptr;

  // Step 1, the file.
  QLineEdit* edtFile = nullptr;
  QPushButton* btnChooseFile = nullptr;
  QPushButton* btnCheckAgain = nullptr;
  QComboBox* cmbEncoding = nullptr;
  QLabel* lblEncoding = nullptr;
  QComboBox* cmbNumberColumn = nullptr;
  QRadioButton* rdoMessageColumn = nullptr;
  QComboBox* cmbMessageColumn = nullptr;
  QRadioButton* rdoTemplate = nullptr;
  QPlainTextEdit* edtTemplate = nullptr;
  QToolButton* btnInsertColumn = nullptr;
  QMenu* mnuColumns = nullptr;

  // Step 2, the check.
  QProgressBar* prgCheck = nullptr;
  QPushButton* btnCancelCheck = nullptr;
  QLabel* lblCheckState = nullptr;
  QLabel* lblFault = nullptr;
  QLabel* lblRows = nullptr;
  QLabel* lblToSend = nullptr;
  QLabel* lblRefused = nullptr;
  QLabel* lblDuplicates = nullptr;
  QCheckBox* chkSkipDuplicates = nullptr;
  QLabel* lblSegments = nullptr;
  QGroupBox* grpProblems = nullptr;
  QTableWidget* tblProblems = nullptr;
  QLabel* lblMoreProblems = nullptr;
  QPushButton* btnSaveProblems = nullptr;
  QLabel* lblSavedProblems = nullptr;
  QTableView* tblPreview = nullptr;
  QPushButton* btnSend = nullptr;
};

}  // namespace tarvexo
