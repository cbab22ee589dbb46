// "群发短信": sending a list from the window, in steps. First the file: a CSV
// chosen here or named on the command line, its encoding (found by itself,
// or given), its number and message columns (found by their names as
// sms-send finds them, or chosen from the header), or a template filled from
// its columns. Then the check, the same as sms-send --dry-run, on a thread of
// its own: what the file holds and what it costs in SMS, the rows it refuses
// with their lines and why (all of them savable as CSV), and a preview of
// what each row will send. Send is possible once no fault stops the file.
// Then the sending: core's batch run, as sms-send --batch runs it, on
// threads of its own, with a progress bar, pause, resume and stop, and a
// table of every row's outcome whose unsent rows can be saved for another
// try. A file whose batch the journal holds unfinished is offered to be
// continued.
#pragma once

#include <QPointer>
#include <QThread>
#include <QString>
#include <QWidget>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/batch_send_run.h"
#include "core/batch_file.h"
#include "core/batch_standing.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QListWidget;
class QSpinBox;
class QTabWidget;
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
class BatchResultsModel;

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
  // A check runs, or waits for the template's pause, or what the journal
  // holds of the file is being read.
  bool Checking() const;
  // The check the window shows; null before the first, and after a cancel.
  const std::shared_ptr<const BatchCheckResult>& LastCheck() const { return check_; }

  // How often the window takes a snapshot of a run, and the most rows of
  // the results table one snapshot adds.
  static constexpr int kRunUpdateMs = 150;
  static constexpr std::size_t kRowsPerUpdate = 5000;
  // Unknown rows listed in the offer to continue a batch.
  static constexpr int kShownUnknown = 200;

  // A run is under way (from the send until its last row has ended).
  bool Running() const { return run_ != nullptr; }
  // What the journal holds of the checked file's batch; read after each check.
  const std::optional<BatchStanding>& Standing() const { return standing_; }
  // A run under way: asks whether to stop it; yes stops it (the posts in
  // flight end first) and closes the window once it has ended. True when
  // there is no run or the user said yes.
  bool AskToStop();

  // Ask for the file to check and where to save the refused rows; tests
  // answer in place of the file dialogs.
  std::function<QString()> ChooseFile;
  std::function<QString()> ChooseProblemsFile;
  std::function<QString()> ChooseUnsentFile;
  // Where, as whom and through what to send, as the main window has it now;
  // nothing when there is no way to send.
  std::function<std::optional<BatchSending>()> Sending;
  // Asked before a send and before a run is stopped by closing; tests answer
  // in place of the message boxes.
  std::function<bool(const QString& question)> ConfirmSend;
  std::function<bool()> ConfirmStop;

 signals:
  // A check has ended and its result is shown (a check stopped by a newer
  // one never ends).
  void CheckEnded();
  // What the journal holds of the checked file's batch has been read.
  void StandingRead();
  // A run has ended (or was refused) and the window shows its outcome.
  void SendEnded();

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
  void ReadStanding();
  void ShowStanding();
  void PollRun();
  void ShowRun(const BatchSendRun::Snapshot& snapshot);
  void EndRun(const BatchSendRun::Snapshot& snapshot);
  void SetRunning(bool running);
  void TogglePause();
  void StopRun();
  void FilterResults();
  void SaveUnsent();
  void UnsentSaved(std::uint64_t rows, const QString& problem);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:

  QString file_;
  std::vector<std::string> header_;  // the columns the choices offer
  std::shared_ptr<const BatchCheckResult> check_;
  BatchCheckWorker* worker_ = nullptr;
  BatchPreviewModel* model_ = nullptr;
  QPointer<BatchProblemsExport> problemsExport_;
  QTimer* templatePause_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  // The run and what the window has taken of it.
  std::unique_ptr<BatchSendRun> run_;
  QTimer* runTimer_ = nullptr;
  BatchResultsModel* results_ = nullptr;
  QPointer<BatchProblemsExport> unsentExport_;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::size_t>> speedSamples_;
  bool closeWhenEnded_ = false;
  std::optional<BatchStanding> standing_;
  std::unique_ptr<QThread> standingThread_;
  int standingRead_ = 0;  // which check the standing belongs to
  bool standingPending_ = false;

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

  // A batch the journal holds unfinished.
  QGroupBox* grpUnfinished = nullptr;
  QLabel* lblUnfinished = nullptr;
  QListWidget* lstUnknown = nullptr;
  QCheckBox* chkResendUnknown = nullptr;

  // Step 3, sending.
  QSpinBox* spnParallel = nullptr;
  QDoubleSpinBox* spnRate = nullptr;
  QPushButton* btnSend = nullptr;
  QPushButton* btnPause = nullptr;
  QPushButton* btnStop = nullptr;
  QProgressBar* prgSend = nullptr;
  QLabel* lblSendState = nullptr;
  QLabel* lblSendFault = nullptr;
  QLabel* lblSent = nullptr;
  QLabel* lblFailed = nullptr;
  QLabel* lblNotSent = nullptr;
  QLabel* lblUnknown = nullptr;
  QLabel* lblSkipped = nullptr;
  QLabel* lblSpeed = nullptr;

  // Results.
  QTabWidget* tabRows = nullptr;
  QComboBox* cmbResultFilter = nullptr;
  QTableView* tblResults = nullptr;
  QPushButton* btnExportUnsent = nullptr;
  QLabel* lblExported = nullptr;
  QGroupBox* grpFileBox = nullptr;
};

}  // namespace tarvexo
