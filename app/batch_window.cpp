/*
 * Walks a list through three steps: pick a CSV file, check it on a BatchCheckWorker thread, then
 * send it with a BatchSendRun. A file opens through OpenFile, which calls StartCheck; the worker's
 * Ended signal then reaches TakeCheck, which fills the preview, the totals and the refused rows.
 * TakeCheck then calls ReadStanding, which reads the journal's record of the batch on a QThread;
 * ShowStanding then decides whether Send offers a new batch, a resume or nothing. Send creates
 * run_, and runTimer_ polls it through PollRun and ShowRun until the run is Refused or Ended.
 * EndRun then drops the run and reads the standing again. check_, standing_ and run_ are the
 * shared state: no check starts while run_ exists, and Send needs both check_ and standing_.
 */
#include "app/batch_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include "app/batch_check_worker.h"
#include "app/batch_preview_model.h"
#include "app/batch_problems.h"
#include "app/batch_results_model.h"
#include "journal/journal.h"

namespace tarvexo {

namespace {

constexpr int kDefaultWidth = 760;
constexpr int kDefaultHeight = 680;
// Rows per second are taken over this much of the recent past.
constexpr auto kSpeedWindow = std::chrono::seconds(5);
// Height of the template box in text lines; CreateControls turns it into pixels.
constexpr int kTemplateLines = 2;
// How often ShowProgress runs while a check is going, in milliseconds.
constexpr int kProgressUpdateMs = 100;
// The check's bar counts in thousandths of the file: 3 MB read of 12 MB gives 3e6 × 1000 / 12e6 =
// 250.
constexpr int kProgressSteps = 1000;
// Starting pixel width of the preview's message column.
constexpr int kMessageColumnWidth = 360;
// Longer column names are cut to this many characters plus "…". ShowStanding uses the same limit
// for the messages of unknown rows.
constexpr int kShownNameChars = 40;
// A check that took less is simply done.
constexpr double kShownSeconds = 0.1;
// Minimum width of the two column choice boxes, in characters, however short or long the names
// they hold.
constexpr int kColumnChoiceChars = 16;

// The size is passed explicitly because a string_view need not end in a null; the whole view
// converts, including any embedded nulls.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Decimal megabytes with one decimal: 1,234,567 bytes shows as "1.2 MB".
QString Megabytes(std::uint64_t bytes) {
  return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

// Sets the object name and hands the widget back, so a widget can be created, named and stored in
// one expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// A count label starts as "–" (no count yet), the same text ShowTotals puts back when there is no
// batch. It is selectable so its number can be copied.
QLabel* NewCount(QWidget* parent, const char* name) {
  auto* label = Named(new QLabel(QStringLiteral("–"), parent), name);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// A column may be a placeholder unless its name holds a brace (a template
// has no way to write it) or is blank.
bool CanBePlaceholder(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('{')) && !name.contains(QLatin1Char('}'));
}

// A column's name as a choice shows it: a header's field may be 64 KiB.
QString Shown(const QString& name) {
  // For example, a 50-character name shows as its first 40 characters followed by "…"; the full
  // name stays in the item's data.
  return name.size() <= kShownNameChars ? name : name.left(kShownNameChars) + QStringLiteral("…");
}

// "自动", or what automatic found: "自动：手机号码".
QString AutomaticText(const std::optional<std::string>& found) {
  return found ? QStringLiteral("自动：") + Shown(FromUtf8(*found)) : QStringLiteral("自动");
}

// Offers "自动" and the header's columns, and keeps the choice: a column the
// header no longer has stays offered, so the check can say so.
void OfferColumns(QComboBox* box, const std::vector<std::string>& header,
                  const std::optional<std::string>& found) {
  // The chosen column is read before clear() wipes the items; empty data stands for automatic.
  const QString chosen = box->currentData().toString();
  // Signals are blocked because currentIndexChanged starts a check. TakeCheck reaches this
  // function through ShowHeader, so without the blocker every finished check would start the next
  // one.
  const QSignalBlocker quiet(box);
  box->clear();
  // Item 0 is automatic, with empty data; Options passes that on as an empty column name.
  box->addItem(AutomaticText(found), QString());
  for (const std::string& column : header) box->addItem(Shown(FromUtf8(column)), FromUtf8(column));
  if (chosen.isEmpty()) return;
  // A chosen column that the new header lacks is added back at the end and kept selected, so the
  // next check reports it missing instead of silently switching to automatic.
  int at = box->findData(chosen);
  if (at < 0) {
    box->addItem(Shown(chosen), chosen);
    at = box->count() - 1;
  }
  box->setCurrentIndex(at);
}

// Rounds to whole seconds and shows m:ss, or h:mm:ss from an hour up. For example, 59.6 s becomes
// "1:00", and 3725.4 s becomes 3725 s, shown as "1:02:05".
QString Duration(double seconds) {
  const auto whole = static_cast<long long>(seconds + 0.5);
  if (whole >= 3600)
    return QStringLiteral("%1:%2:%3")
        .arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// No is the default button, so pressing Enter answers no.
bool AskYesNo(QWidget* parent, const QString& question) {
  return QMessageBox::question(parent, parent->windowTitle(), question,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace

// Qt::Window makes this a top-level window even though it has a parent.
BatchWindow::BatchWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("dlgBatch"));
  setWindowTitle(QStringLiteral("群发短信"));
  resize(kDefaultWidth, kDefaultHeight);

  // The models exist before CreateControls, because it hands them to the views with setModel.
  worker_ = new BatchCheckWorker(this);
  model_ = new BatchPreviewModel(this);
  results_ = new BatchResultsModel(this);
  CreateControls();

  // The choose and confirm steps are std::function members; here they get dialog defaults, and
  // callers check that a hook is set before calling it. The file dialog opens in the current
  // file's folder, or in the home folder before any file is open.
  ChooseFile = [this] {
    const QString folder = file_.isEmpty() ? QDir::homePath() : QFileInfo(file_).path();
    return QFileDialog::getOpenFileName(this, QStringLiteral("选择群发文件"), folder,
                                        QStringLiteral("CSV 文件 (*.csv *.txt);;所有文件 (*)"));
  };
  ChooseProblemsFile = [this] {
    // Suggests a name beside the list: /data/a.b.csv gives /data/a.b-问题.csv, since
    // completeBaseName keeps every part but the last suffix. With no file open, the name is
    // list-问题.csv in the home folder.
    const QFileInfo list(file_.isEmpty() ? QDir::home().filePath(QStringLiteral("list")) : file_);
    const QString suggested =
        QDir(list.path()).filePath(list.completeBaseName() + QStringLiteral("-问题.csv"));
    return QFileDialog::getSaveFileName(this, QStringLiteral("保存不会发送的行"), suggested,
                                        QStringLiteral("CSV 文件 (*.csv)"));
  };

  ChooseUnsentFile = [this] {
    // Same naming as the problems file, with the -未成功 suffix, for the rows a run did not get
    // through.
    const QFileInfo list(file_.isEmpty() ? QDir::home().filePath(QStringLiteral("list")) : file_);
    const QString suggested =
        QDir(list.path()).filePath(list.completeBaseName() + QStringLiteral("-未成功.csv"));
    return QFileDialog::getSaveFileName(this, QStringLiteral("导出未成功的行"), suggested,
                                        QStringLiteral("CSV 文件 (*.csv)"));
  };
  ConfirmSend = [this](const QString& question) { return AskYesNo(this, question); };
  ConfirmStop = [this] {
    return AskYesNo(this, QStringLiteral("正在群发。停止发送吗？\n正在发送的几行会先发完，"
                                         "其余的行不发送，以后打开这个文件可以继续发送。"));
  };

  // Each edit of the template restarts this single-shot timer, so the check runs once after typing
  // pauses instead of on every keystroke.
  templatePause_ = Named(new QTimer(this), "tmrTemplatePause");
  templatePause_->setSingleShot(true);
  templatePause_->setInterval(kTemplatePauseMs);
  connect(templatePause_, &QTimer::timeout, this, &BatchWindow::StartCheck);
  // Drives ShowProgress; StartCheck starts it and TakeCheck stops it.
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressUpdateMs);
  connect(progressTimer_, &QTimer::timeout, this, &BatchWindow::ShowProgress);
  // Drives PollRun while a run exists; Send starts it and EndRun stops it.
  runTimer_ = Named(new QTimer(this), "tmrRun");
  runTimer_->setInterval(kRunUpdateMs);
  connect(runTimer_, &QTimer::timeout, this, &BatchWindow::PollRun);

  // The worker's result, including a cancelled check, arrives here.
  connect(worker_, &BatchCheckWorker::Ended, this, &BatchWindow::TakeCheck);
  connect(btnChooseFile, &QPushButton::clicked, this, &BatchWindow::ChooseAndOpen);
  // editingFinished also fires when the box merely loses focus. Comparing the absolute path with
  // file_ keeps that from reopening the same file and resetting its encoding and column choices.
  connect(edtFile, &QLineEdit::editingFinished, this, [this] {
    const QString typed = edtFile->text().trimmed();
    if (!typed.isEmpty() && QFileInfo(typed).absoluteFilePath() != file_) OpenFile(typed);
  });
  connect(btnCheckAgain, &QPushButton::clicked, this, &BatchWindow::StartCheck);
  connect(btnCancelCheck, &QPushButton::clicked, worker_, &BatchCheckWorker::Cancel);
  // Drops the int or bool that each signal carries, since StartCheck takes none.
  const auto recheck = [this] { StartCheck(); };
  connect(cmbEncoding, &QComboBox::currentIndexChanged, this, recheck);
  connect(cmbNumberColumn, &QComboBox::currentIndexChanged, this, recheck);
  connect(cmbMessageColumn, &QComboBox::currentIndexChanged, this, recheck);
  connect(chkSkipDuplicates, &QCheckBox::toggled, this, recheck);
  // Only the template radio is connected. The two radios share a parent, so they are exclusive,
  // and choosing either one toggles this one. It swaps which of template editor and message column
  // is usable, then rechecks.
  connect(rdoTemplate, &QRadioButton::toggled, this, [this](bool on) {
    edtTemplate->setEnabled(on);
    btnInsertColumn->setEnabled(on);
    cmbMessageColumn->setEnabled(!on);
    StartCheck();
  });
  connect(edtTemplate, &QPlainTextEdit::textChanged, this, [this] {
    // Typing starts the pause only in template mode with a file open; otherwise the text has no
    // effect on the check.
    if (rdoTemplate->isChecked() && !file_.isEmpty()) templatePause_->start();
  });
  connect(btnSaveProblems, &QPushButton::clicked, this, &BatchWindow::SaveProblems);
  connect(btnSend, &QPushButton::clicked, this, &BatchWindow::Send);
  // Ctrl+Return clicks the send button, and clicking a disabled button does nothing, so the
  // shortcut obeys the same state as the button.
  auto* sendKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
  connect(sendKey, &QShortcut::activated, btnSend, &QPushButton::click);
  connect(btnPause, &QPushButton::clicked, this, &BatchWindow::TogglePause);
  connect(btnStop, &QPushButton::clicked, this, &BatchWindow::StopRun);
  connect(cmbResultFilter, &QComboBox::currentIndexChanged, this, &BatchWindow::FilterResults);
  connect(btnExportUnsent, &QPushButton::clicked, this, &BatchWindow::SaveUnsent);
}

BatchWindow::~BatchWindow() {
  // The controls go after this part of the window: the file box, losing the
  // focus as it goes, would still tell it that its editing finished.
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
  // The run stops, and its posts in flight end, before the window goes.
  run_.reset();
  // The standing reader's thread holds a copy of the check and a result that its finished handler
  // reads through this window, so it has to end before the window's members go.
  if (standingThread_) standingThread_->wait();
}

// Builds and lays out the three steps and the row tabs. Signals are connected in the constructor,
// after this runs.
void BatchWindow::CreateControls() {
  // Step 1: the file and how to read it.
  auto* fileBox = Named(new QGroupBox(QStringLiteral("1. 选择文件"), this), "grpFile");
  // Kept so SetRunning can disable all of step 1 with one call.
  grpFileBox = fileBox;
  edtFile = Named(new QLineEdit(fileBox), "edtFile");
  edtFile->setPlaceholderText(QStringLiteral("CSV 文件：第一行是列名，例如 手机号码,姓名,内容"));
  btnChooseFile = Named(new QPushButton(QStringLiteral("选择文件…"), fileBox), "btnChooseFile");
  btnCheckAgain = Named(new QPushButton(QStringLiteral("重新检查"), fileBox), "btnCheckAgain");
  btnCheckAgain->setToolTip(QStringLiteral("文件在别处改过之后再读一遍"));
  // Enabled by OpenFile once there is a file to read again.
  btnCheckAgain->setEnabled(false);

  cmbEncoding = Named(new QComboBox(fileBox), "cmbEncoding");
  // Each item's data is an EncodingChoice as int, which Options casts back.
  cmbEncoding->addItem(QStringLiteral("自动"), static_cast<int>(EncodingChoice::Auto));
  cmbEncoding->addItem(QStringLiteral("UTF-8"), static_cast<int>(EncodingChoice::Utf8));
  cmbEncoding->addItem(QStringLiteral("UTF-16"), static_cast<int>(EncodingChoice::Utf16));
  cmbEncoding->addItem(QStringLiteral("GB18030 (GBK)"), static_cast<int>(EncodingChoice::Gb18030));
  cmbEncoding->setItemData(0, QStringLiteral("按字节顺序标记判断；没有标记时是 UTF-8，不是 UTF-8 就按 GB18030 读"),
                           Qt::ToolTipRole);
  lblEncoding = Named(new QLabel(fileBox), "lblEncoding");
  lblEncoding->setToolTip(QStringLiteral("内容如有乱码，请选择文件的编码"));

  cmbNumberColumn = Named(new QComboBox(fileBox), "cmbNumberColumn");
  cmbMessageColumn = Named(new QComboBox(fileBox), "cmbMessageColumn");
  // Both boxes start with only the automatic choice; OfferColumns fills in the header's columns
  // after each check.
  for (QComboBox* box : {cmbNumberColumn, cmbMessageColumn}) {
    box->addItem(QStringLiteral("自动"), QString());
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(kColumnChoiceChars);
  }
  rdoMessageColumn = Named(new QRadioButton(QStringLiteral("内容列："), fileBox), "rdoMessageColumn");
  // The message column is the starting mode, so the template editor starts disabled.
  rdoMessageColumn->setChecked(true);
  rdoTemplate = Named(new QRadioButton(QStringLiteral("模板："), fileBox), "rdoTemplate");
  edtTemplate = Named(new QPlainTextEdit(fileBox), "edtTemplate");
  edtTemplate->setPlaceholderText(
      QStringLiteral("例如：{姓名}您好，您的包裹{单号}已到。"
                     "{列名} 换成这一行那一列的内容，{{ 和 }} 是括号本身"));
  edtTemplate->setTabChangesFocus(true);
  // Two line spacings, plus the top and bottom frame, plus 8 pixels of margin.
  edtTemplate->setFixedHeight(edtTemplate->fontMetrics().lineSpacing() * kTemplateLines +
                              2 * edtTemplate->frameWidth() + 8);
  edtTemplate->setEnabled(false);
  btnInsertColumn = Named(new QToolButton(fileBox), "btnInsertColumn");
  btnInsertColumn->setText(QStringLiteral("插入列"));
  btnInsertColumn->setPopupMode(QToolButton::InstantPopup);
  // ShowHeader refills this menu with one placeholder action per usable column.
  mnuColumns = Named(new QMenu(btnInsertColumn), "mnuColumns");
  btnInsertColumn->setMenu(mnuColumns);
  btnInsertColumn->setEnabled(false);

  auto* fileGrid = new QGridLayout(fileBox);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(edtFile, 1);
  fileRow->addWidget(btnChooseFile);
  fileRow->addWidget(btnCheckAgain);
  fileGrid->addWidget(new QLabel(QStringLiteral("文件："), fileBox), 0, 0);
  fileGrid->addLayout(fileRow, 0, 1, 1, 3);
  fileGrid->addWidget(new QLabel(QStringLiteral("编码："), fileBox), 1, 0);
  fileGrid->addWidget(cmbEncoding, 1, 1);
  fileGrid->addWidget(lblEncoding, 1, 2, 1, 2);
  fileGrid->addWidget(new QLabel(QStringLiteral("号码列："), fileBox), 2, 0);
  fileGrid->addWidget(cmbNumberColumn, 2, 1);
  auto* messageRow = new QHBoxLayout;
  messageRow->addWidget(rdoMessageColumn);
  messageRow->addWidget(cmbMessageColumn);
  messageRow->addStretch(1);
  fileGrid->addLayout(messageRow, 2, 2, 1, 2);
  fileGrid->addWidget(rdoTemplate, 3, 0, Qt::AlignTop);
  fileGrid->addWidget(edtTemplate, 3, 1, 1, 2);
  fileGrid->addWidget(btnInsertColumn, 3, 3, Qt::AlignTop);
  fileGrid->setColumnStretch(2, 1);

  // Step 2: the check and what it found.
  auto* checkBox = Named(new QGroupBox(QStringLiteral("2. 检查与预览"), this), "grpCheck");
  prgCheck = Named(new QProgressBar(checkBox), "prgCheck");
  prgCheck->setRange(0, kProgressSteps);
  // The bar and the cancel button stay hidden until ShowProgress finds the worker still busy, so a
  // quick check never flashes them.
  prgCheck->hide();
  btnCancelCheck = Named(new QPushButton(QStringLiteral("取消检查"), checkBox), "btnCancelCheck");
  btnCancelCheck->hide();
  lblCheckState = Named(new QLabel(QStringLiteral("请选择要群发的 CSV 文件。"), checkBox), "lblCheckState");
  lblFault = Named(new QLabel(checkBox), "lblFault");
  lblFault->setWordWrap(true);
  lblFault->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblFault->setStyleSheet(QStringLiteral("color: #b00020"));
  lblFault->hide();
  lblRows = NewCount(checkBox, "lblRows");
  lblToSend = NewCount(checkBox, "lblToSend");
  lblRefused = NewCount(checkBox, "lblRefused");
  lblDuplicates = NewCount(checkBox, "lblDuplicates");
  lblSegments = NewCount(checkBox, "lblSegments");
  chkSkipDuplicates =
      Named(new QCheckBox(QStringLiteral("跳过重复的行"), checkBox), "chkSkipDuplicates");
  chkSkipDuplicates->setToolTip(
      QStringLiteral("号码和内容都与前面某一行相同的行不发送；不选时照常发送"));

  // Built inside step 2, but CreateControls later moves it into the row tabs with its title
  // cleared.
  grpProblems = Named(new QGroupBox(QStringLiteral("不会发送的行"), checkBox), "grpProblems");
  tblProblems = Named(new QTableWidget(0, 2, grpProblems), "tblProblems");
  tblProblems->setHorizontalHeaderLabels({QStringLiteral("行"), QStringLiteral("原因")});
  tblProblems->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblProblems->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblProblems->setWordWrap(false);
  tblProblems->verticalHeader()->setVisible(false);
  tblProblems->horizontalHeader()->setStretchLastSection(true);
  lblMoreProblems = Named(new QLabel(grpProblems), "lblMoreProblems");
  btnSaveProblems =
      Named(new QPushButton(QStringLiteral("全部保存为 CSV…"), grpProblems), "btnSaveProblems");
  lblSavedProblems = Named(new QLabel(grpProblems), "lblSavedProblems");
  lblSavedProblems->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* problemsLayout = new QVBoxLayout(grpProblems);
  problemsLayout->addWidget(tblProblems, 1);
  auto* problemsBottom = new QHBoxLayout;
  problemsBottom->addWidget(lblMoreProblems);
  problemsBottom->addStretch(1);
  problemsBottom->addWidget(lblSavedProblems);
  problemsBottom->addWidget(btnSaveProblems);
  problemsLayout->addLayout(problemsBottom);

  tblPreview = Named(new QTableView(checkBox), "tblPreview");
  tblPreview->setModel(model_);
  tblPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblPreview->setWordWrap(false);
  // Fixed row heights: the view never measures the rows it does not show.
  tblPreview->verticalHeader()->setVisible(false);
  tblPreview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  const QFontMetrics metrics = tblPreview->fontMetrics();
  // The width of an "M" serves as padding for column widths and as spacing between counts.
  const int padding = metrics.horizontalAdvance(QLatin1Char('M'));
  QHeaderView* header = tblPreview->horizontalHeader();
  header->setStretchLastSection(true);
  // Each fixed column is as wide as its sample text plus padding: a seven-digit line number, a
  // long number with country code, and the segment column's header text.
  header->resizeSection(BatchPreviewModel::kLine,
                        metrics.horizontalAdvance(QStringLiteral("1000000")) + padding);
  header->resizeSection(BatchPreviewModel::kNumber,
                        metrics.horizontalAdvance(QStringLiteral("+8613800138000")) + padding);
  header->resizeSection(BatchPreviewModel::kSegments,
                        metrics.horizontalAdvance(QStringLiteral("短信条数")) + padding);
  header->resizeSection(BatchPreviewModel::kMessage, kMessageColumnWidth);

  auto* progressRow = new QHBoxLayout;
  progressRow->addWidget(lblCheckState, 1);
  progressRow->addWidget(prgCheck, 1);
  progressRow->addWidget(btnCancelCheck);
  auto* counts = new QHBoxLayout;
  // Captures counts and checkBox by reference; it is used only while this function runs.
  const auto addCount = [&](const QString& caption, QLabel* value) {
    counts->addWidget(new QLabel(caption, checkBox));
    counts->addWidget(value);
    counts->addSpacing(padding);
  };
  addCount(QStringLiteral("行数："), lblRows);
  addCount(QStringLiteral("可发送："), lblToSend);
  addCount(QStringLiteral("不发送："), lblRefused);
  addCount(QStringLiteral("短信共计（条）："), lblSegments);
  addCount(QStringLiteral("重复："), lblDuplicates);
  counts->addWidget(chkSkipDuplicates);
  counts->addStretch(1);
  auto* checkLayout = new QVBoxLayout(checkBox);
  checkLayout->addLayout(progressRow);
  checkLayout->addWidget(lblFault);
  checkLayout->addLayout(counts);

  // A batch the journal holds unfinished: what it holds, and the choices.
  grpUnfinished = Named(new QGroupBox(QStringLiteral("未完成的批次"), checkBox), "grpUnfinished");
  lblUnfinished = Named(new QLabel(grpUnfinished), "lblUnfinished");
  lblUnfinished->setWordWrap(true);
  lblUnfinished->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lstUnknown = Named(new QListWidget(grpUnfinished), "lstUnknown");
  // At most five lines high; ShowStanding also caps how many unknown rows it lists.
  lstUnknown->setMaximumHeight(metrics.lineSpacing() * 5);
  chkResendUnknown = Named(
      new QCheckBox(QStringLiteral("也重发状态未知的行（它们可能已到达网关，重发可能让对方收到两条）"),
                    grpUnfinished),
      "chkResendUnknown");
  auto* unfinishedLayout = new QVBoxLayout(grpUnfinished);
  unfinishedLayout->addWidget(lblUnfinished);
  unfinishedLayout->addWidget(lstUnknown);
  unfinishedLayout->addWidget(chkResendUnknown);
  grpUnfinished->hide();
  checkLayout->addWidget(grpUnfinished);

  // Step 3: sending.
  auto* sendBox = Named(new QGroupBox(QStringLiteral("3. 发送"), this), "grpSend");
  spnParallel = Named(new QSpinBox(sendBox), "spnParallel");
  // One connection by default; Send passes the value on as Parallel.
  spnParallel->setRange(1, kMaxParallel);
  spnParallel->setValue(1);
  spnParallel->setToolTip(QStringLiteral("同时发送的连接数（1–%1）").arg(kMaxParallel));
  spnRate = Named(new QDoubleSpinBox(sendBox), "spnRate");
  // 0 shows as "不限" through the special value text, and reaches the run unchanged as Rate.
  spnRate->setRange(0, 10000);
  spnRate->setDecimals(1);
  spnRate->setSpecialValueText(QStringLiteral("不限"));
  spnRate->setSuffix(QStringLiteral(" 行/秒"));
  spnRate->setToolTip(QStringLiteral("每秒最多开始发送的行数；0 为不限"));
  btnSend = Named(new QPushButton(QStringLiteral("发送…"), sendBox), "btnSend");
  btnSend->setEnabled(false);
  btnSend->setToolTip(QStringLiteral("文件检查无误后才能发送（Ctrl+Enter）"));
  btnPause = Named(new QPushButton(QStringLiteral("暂停"), sendBox), "btnPause");
  btnPause->setToolTip(QStringLiteral("不再开始新的发送；正在发送的行会发完"));
  btnPause->setEnabled(false);
  btnStop = Named(new QPushButton(QStringLiteral("停止"), sendBox), "btnStop");
  btnStop->setToolTip(QStringLiteral("正在发送的行发完后停止，其余的行不发送"));
  btnStop->setEnabled(false);
  prgSend = Named(new QProgressBar(sendBox), "prgSend");
  // A 0..1 range with value 0 keeps the bar from showing as busy, which is how QProgressBar draws
  // an empty 0..0 range.
  prgSend->setRange(0, 1);
  prgSend->setValue(0);
  prgSend->setFormat(QStringLiteral("%v / %m"));
  prgSend->setTextVisible(false);  // until a run has rows to count
  lblSendState = Named(new QLabel(sendBox), "lblSendState");
  lblSpeed = Named(new QLabel(sendBox), "lblSpeed");
  lblSendFault = Named(new QLabel(sendBox), "lblSendFault");
  lblSendFault->setWordWrap(true);
  lblSendFault->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblSendFault->setStyleSheet(QStringLiteral("color: #b00020"));
  lblSendFault->hide();
  lblSent = NewCount(sendBox, "lblSent");
  lblFailed = NewCount(sendBox, "lblFailed");
  lblNotSent = NewCount(sendBox, "lblNotSent");
  lblUnknown = NewCount(sendBox, "lblUnknown");
  lblSkipped = NewCount(sendBox, "lblSkipped");

  auto* sendRow = new QHBoxLayout;
  sendRow->addWidget(new QLabel(QStringLiteral("并发连接："), sendBox));
  sendRow->addWidget(spnParallel);
  sendRow->addSpacing(padding);
  sendRow->addWidget(new QLabel(QStringLiteral("速率上限："), sendBox));
  sendRow->addWidget(spnRate);
  sendRow->addStretch(1);
  sendRow->addWidget(btnSend);
  sendRow->addWidget(btnPause);
  sendRow->addWidget(btnStop);
  auto* progressLine = new QHBoxLayout;
  progressLine->addWidget(prgSend, 2);
  progressLine->addWidget(lblSpeed, 1);
  auto* outcomeRow = new QHBoxLayout;
  const auto addOutcome = [&](const QString& caption, QLabel* value) {
    outcomeRow->addWidget(new QLabel(caption, sendBox));
    outcomeRow->addWidget(value);
    outcomeRow->addSpacing(padding);
  };
  addOutcome(QStringLiteral("已发送："), lblSent);
  addOutcome(QStringLiteral("失败："), lblFailed);
  addOutcome(QStringLiteral("未发送："), lblNotSent);
  addOutcome(QStringLiteral("状态未知："), lblUnknown);
  addOutcome(QStringLiteral("之前已发送："), lblSkipped);
  outcomeRow->addStretch(1);
  outcomeRow->addWidget(lblSendState);
  auto* sendLayout = new QVBoxLayout(sendBox);
  sendLayout->addLayout(sendRow);
  sendLayout->addLayout(progressLine);
  sendLayout->addLayout(outcomeRow);
  sendLayout->addWidget(lblSendFault);

  // The rows: what will be sent, and then how each one ended.
  tabRows = Named(new QTabWidget(this), "tabRows");
  // The refused rows come first, as a spreadsheet's problems come before
  // its preview; their tab shows when there are any.
  grpProblems->setTitle(QString());
  grpProblems->setFlat(true);
  tabRows->addTab(grpProblems, QStringLiteral("不会发送的行"));
  tabRows->addTab(tblPreview, QStringLiteral("将要发送的内容"));
  // The refused rows' tab stays hidden until ShowProblems finds any.
  tabRows->setTabVisible(0, false);
  auto* resultsPage = Named(new QWidget(tabRows), "pgResults");
  cmbResultFilter = Named(new QComboBox(resultsPage), "cmbResultFilter");
  // Item data encodes the filter: -1 shows all rows, -2 shows the rows that did not succeed, and
  // any other value is a RowOutcome as int. FilterResults decodes it.
  cmbResultFilter->addItem(QStringLiteral("全部"), -1);
  cmbResultFilter->addItem(QStringLiteral("未成功（失败、未发送、未知）"), -2);
  // kRowOutcomes leaves out Pending, so the filter offers no choice for rows that have not ended.
  for (const RowOutcome outcome : kRowOutcomes)
    cmbResultFilter->addItem(QString::fromUtf8(OutcomeText(outcome)), static_cast<int>(outcome));
  btnExportUnsent =
      Named(new QPushButton(QStringLiteral("导出未成功的行…"), resultsPage), "btnExportUnsent");
  btnExportUnsent->setToolTip(
      QStringLiteral("失败、未发送和状态未知的行，带原来的各列和状态、结果，改好后可以再发"));
  // SetRunning enables the export only when no run is going and the results hold records.
  btnExportUnsent->setEnabled(false);
  lblExported = Named(new QLabel(resultsPage), "lblExported");
  lblExported->setTextInteractionFlags(Qt::TextSelectableByMouse);
  tblResults = Named(new QTableView(resultsPage), "tblResults");
  tblResults->setModel(results_);
  tblResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblResults->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblResults->setWordWrap(false);
  tblResults->verticalHeader()->setVisible(false);
  tblResults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* resultsHeader = tblResults->horizontalHeader();
  resultsHeader->setStretchLastSection(true);
  resultsHeader->resizeSection(BatchResultsModel::kLine,
                               metrics.horizontalAdvance(QStringLiteral("1000000")) + padding);
  resultsHeader->resizeSection(
      BatchResultsModel::kNumber,
      metrics.horizontalAdvance(QStringLiteral("+8613800138000")) + padding);
  resultsHeader->resizeSection(BatchResultsModel::kStatus,
                               metrics.horizontalAdvance(QStringLiteral("之前已发送")) + padding);
  auto* resultsTop = new QHBoxLayout;
  resultsTop->addWidget(new QLabel(QStringLiteral("显示："), resultsPage));
  resultsTop->addWidget(cmbResultFilter);
  resultsTop->addStretch(1);
  resultsTop->addWidget(lblExported);
  resultsTop->addWidget(btnExportUnsent);
  auto* resultsLayout = new QVBoxLayout(resultsPage);
  resultsLayout->setContentsMargins(0, 0, 0, 0);
  resultsLayout->addLayout(resultsTop);
  resultsLayout->addWidget(tblResults, 1);
  tabRows->addTab(resultsPage, QStringLiteral("发送结果"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fileBox);
  layout->addWidget(checkBox);
  layout->addWidget(sendBox);
  layout->addWidget(tabRows, 1);
}

// Reads the window's choices into the check's options. Only one of Template and MessageColumn is
// set, depending on the chosen radio.
BatchOptions BatchWindow::Options() const {
  BatchOptions options;
  options.Encoding = static_cast<EncodingChoice>(cmbEncoding->currentData().toInt());
  // Unlike the command line, the window reads a file that is not UTF-8 as
  // GB18030 and says so: the list most likely came from a spreadsheet on a
  // Chinese Windows.
  options.FallBackToGb18030 = true;
  // An empty string, from the automatic item, leaves the number column to automatic.
  options.NumberColumn = cmbNumberColumn->currentData().toString().toStdString();
  if (rdoTemplate->isChecked())
    options.Template = edtTemplate->toPlainText().toStdString();
  else
    options.MessageColumn = cmbMessageColumn->currentData().toString().toStdString();
  options.SkipDuplicates = chkSkipDuplicates->isChecked();
  // The rows that fail are saved with every column, as the file has them.
  options.KeepAllColumns = true;
  return options;
}

// True while the check's result is not final: the worker is reading, a template edit is waiting
// for its pause, or the journal standing is still being read.
bool BatchWindow::Checking() const {
  return worker_->Busy() || templatePause_->isActive() || standingPending_;
}

void BatchWindow::OpenFile(const QString& file) {
  // Stored as an absolute path so the comparison in the file box handler and the folder for the
  // dialogs work from it.
  file_ = QFileInfo(file).absoluteFilePath();
  edtFile->setText(QDir::toNativeSeparators(file_));
  // A new file's encoding and columns are found anew.
  for (QComboBox* box : {cmbEncoding, cmbNumberColumn, cmbMessageColumn}) {
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(0);
  }
  btnCheckAgain->setEnabled(true);
  StartCheck();
}

void BatchWindow::ChooseAndOpen() {
  const QString file = ChooseFile ? ChooseFile() : QString();
  if (!file.isEmpty()) OpenFile(file);
}

void BatchWindow::StartCheck() {
  // Stopping a waiting template pause keeps it from firing a second check of the same options.
  templatePause_->stop();
  // Nothing is checked while run_ exists, so check_ stays the list being sent; this also covers
  // the recheck signals, not just the disabled controls.
  if (file_.isEmpty() || run_) return;
  worker_->Start(file_, Options());
  // Send stays off until TakeCheck and then ShowStanding decide on it again.
  btnSend->setEnabled(false);
  lblCheckState->setText(QStringLiteral("正在检查…"));
  // The bar shows from the first update: a small file is checked before it.
  progressTimer_->start();
}

void BatchWindow::ShowProgress() {
  // A tick that comes after the worker ended does nothing, so the hidden bar stays hidden.
  if (!worker_->Busy()) return;
  prgCheck->show();
  btnCancelCheck->show();
  const std::uint64_t done = worker_->BytesDone();
  const std::uint64_t total = worker_->BytesTotal();
  if (total == 0) {
    prgCheck->setRange(0, 0);  // moves to and fro: the size is not known
  } else {
    prgCheck->setRange(0, kProgressSteps);
    // done is clamped to total, so the bar never passes full; 3 MB of 12 MB shows 250 of 1000.
    prgCheck->setValue(static_cast<int>(std::min(done, total) * kProgressSteps / total));
  }
  lblCheckState->setText(QStringLiteral("正在检查… 已读 %1").arg(Megabytes(done)) +
                         (total == 0 ? QString() : QStringLiteral(" / ") + Megabytes(total)));
}

void BatchWindow::TakeCheck(std::shared_ptr<const BatchCheckResult> check) {
  progressTimer_->stop();
  prgCheck->hide();
  btnCancelCheck->hide();
  lblSavedProblems->clear();
  // The preview lets go of the old rows first; the checking thread frees them.
  std::shared_ptr<const BatchCheckResult> previous = std::move(check_);
  check_ = check->Cancelled ? nullptr : check;
  model_->SetCheck(check_);
  worker_->Release(std::move(previous));

  // A cancelled check leaves the column choices as they were, since ShowHeader runs only for a
  // finished check.
  if (check->Cancelled) {
    lblCheckState->setText(QStringLiteral("检查已取消；“重新检查”再读一遍。"));
  } else {
    // Took as seconds; under kShownSeconds no time is shown, otherwise 2.34 s reads "用时 2.3 秒".
    const double seconds = std::chrono::duration<double>(check->Took).count();
    lblCheckState->setText(
        check->Failed()
            ? QStringLiteral("这个文件不能发送。改正文件后“重新检查”，或改选上面的编码、列或模板。")
        : seconds < kShownSeconds ? QStringLiteral("检查完成。")
                                  : QStringLiteral("检查完成，用时 %1 秒。").arg(seconds, 0, 'f', 1));
    ShowHeader(*check);
  }
  QString fault;
  // A FaultLine of 0 means the fault has no line, so the "第 N 行：" prefix is left off.
  if (check->Failed())
    fault = (check->FaultLine > 0 ? QStringLiteral("第 %1 行：").arg(check->FaultLine) : QString()) +
            check->Fault;
  lblFault->setText(fault);
  lblFault->setVisible(!fault.isEmpty());
  // These take the raw pointer, so a cancelled check, which leaves check_ null, resets them to
  // empty.
  ShowEncoding(check_.get());
  ShowTotals(check_.get());
  ShowProblems(check_.get());
  // Clearing standing_ keeps Send refused, and ShowStanding unused, until ReadStanding's thread
  // reports on this check.
  standing_.reset();
  grpUnfinished->hide();
  btnSend->setText(QStringLiteral("发送…"));
  btnSend->setEnabled(false);
  // Sent before the journal is read; StandingRead follows once ShowStanding has run.
  emit CheckEnded();
  ReadStanding();
}

// The choices offer the header's columns, and say which automatic found.
void BatchWindow::ShowHeader(const BatchCheckResult& check) {
  // The columns that automatic picked, named by their header text; with no batch (a failed check),
  // neither is set.
  std::optional<std::string> number, message;
  if (check.Batch) {
    const BatchFile& batch = *check.Batch;
    number = batch.Header()[batch.NumberColumn()];
    // A batch has no message column when it was read with a template.
    if (batch.MessageColumn()) message = batch.Header()[*batch.MessageColumn()];
  }
  header_ = check.Header;
  OfferColumns(cmbNumberColumn, header_, number);
  OfferColumns(cmbMessageColumn, header_, message);
  mnuColumns->clear();
  for (const std::string& column : header_) {
    const QString name = FromUtf8(column).trimmed();
    // Blank names and names holding a brace get no menu action; the name inserted is the trimmed
    // one.
    if (!CanBePlaceholder(name)) continue;
    QAction* action = mnuColumns->addAction(Shown(QLatin1Char('{') + name + QLatin1Char('}')));
    connect(action, &QAction::triggered, this, [this, name] { InsertPlaceholder(name); });
  }
}

void BatchWindow::ShowEncoding(const BatchCheckResult* check) {
  QString text;
  if (check && check->Batch) {
    const BatchFile& batch = *check->Batch;
    // The GB18030 fallback notice wins; the detected encoding is named only when the choice was
    // automatic.
    if (batch.FellBackToGb18030())
      text = QStringLiteral("文件不是 UTF-8，已按 GB18030（GBK）读取");
    else if (check->Options.Encoding == EncodingChoice::Auto)
      text = QStringLiteral("检测到 ") + QString::fromLatin1(EncodingName(batch.Encoding()));
  }
  lblEncoding->setText(text);
}

void BatchWindow::ShowTotals(const BatchCheckResult* check) {
  if (!check || !check->Batch) {
    for (QLabel* label : {lblRows, lblToSend, lblRefused, lblDuplicates, lblSegments})
      label->setText(QStringLiteral("–"));
    return;
  }
  const BatchTotals& totals = check->Batch->Totals();
  lblRows->setText(QString::number(totals.Rows));
  lblToSend->setText(QString::number(totals.ToSend));
  lblRefused->setText(QString::number(totals.Refused));
  lblDuplicates->setText(QString::number(totals.Duplicates));
  lblSegments->setText(QString::number(totals.Segments));
}

// The first refused rows, by their lines in the file; the rest go to the CSV.
void BatchWindow::ShowProblems(const BatchCheckResult* check) {
  // A failed check can exist with no Batch, and its Refused list is not used then, so the count is
  // 0.
  const std::size_t refused = check && check->Batch ? check->Refused.size() : 0;
  const int shown = static_cast<int>(std::min<std::size_t>(refused, kShownProblems));
  tblProblems->setRowCount(shown);
  for (int i = 0; i < shown; ++i) {
    const std::uint32_t row = check->Refused[static_cast<std::size_t>(i)];
    // The table shows the row's line in the file, through Line, and not its index among the rows.
    auto* line = new QTableWidgetItem(QString::number(check->Batch->Line(row)));
    line->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tblProblems->setItem(i, 0, line);
    const QString reason = FromUtf8(check->Batch->Refusal(row));
    auto* why = new QTableWidgetItem(reason);
    why->setToolTip(reason);
    tblProblems->setItem(i, 1, why);
  }
  tblProblems->resizeColumnToContents(0);
  // The tab is found by its widget, not assumed to be index 0.
  const int tab = tabRows->indexOf(grpProblems);
  tabRows->setTabText(tab, QStringLiteral("不会发送的行（%1）").arg(refused));
  // With more refused rows than kShownProblems, the label gives the count left out: for example,
  // 1200 refused with 1000 shown reads "其余 200 行".
  lblMoreProblems->setText(
      refused > static_cast<std::size_t>(shown)
          ? QStringLiteral("只列出前 %1 行，其余 %2 行见保存的 CSV。").arg(shown).arg(refused - shown)
          : QString());
  tabRows->setTabVisible(tab, refused > 0);
  // Opens the refused rows' tab when there are any, otherwise the preview.
  tabRows->setCurrentWidget(refused > 0 ? static_cast<QWidget*>(grpProblems) : tblPreview);
}

void BatchWindow::InsertPlaceholder(const QString& column) {
  edtTemplate->insertPlainText(QLatin1Char('{') + column + QLatin1Char('}'));
  edtTemplate->setFocus();
}

void BatchWindow::SaveProblems() {
  // While an export is running, another click does nothing.
  if (!check_ || problemsExport_) return;
  const QString file = ChooseProblemsFile ? ChooseProblemsFile() : QString();
  if (file.isEmpty()) return;
  lblSavedProblems->setText(QStringLiteral("正在保存…"));
  btnSaveProblems->setEnabled(false);
  problemsExport_ = new BatchProblemsExport(check_, file, this);
  connect(problemsExport_, &BatchProblemsExport::Ended, this, &BatchWindow::ProblemsSaved);
  problemsExport_->Start();
}

void BatchWindow::ProblemsSaved(std::uint64_t rows, const QString& problem) {
  // The file name is read before the export is let go. deleteLater is used because this slot runs
  // from the export's own signal.
  const QString file = problemsExport_ ? problemsExport_->File() : QString();
  if (problemsExport_) problemsExport_->deleteLater();
  problemsExport_.clear();
  btnSaveProblems->setEnabled(true);
  // A non-empty problem means the save failed; the row count is not shown then.
  if (!problem.isEmpty()) {
    lblSavedProblems->clear();
    QMessageBox::warning(this, windowTitle(), problem);
    return;
  }
  lblSavedProblems->setText(
      QStringLiteral("已保存 %1 行到 %2").arg(rows).arg(QDir::toNativeSeparators(file)));
}

// What the journal holds of the checked file's batch, read on a thread of
// its own: a batch of a million rows takes a moment.
void BatchWindow::ReadStanding() {
  // Only one reader thread exists at a time: the earlier one is waited for and deleted before a
  // new one starts.
  if (standingThread_) standingThread_->wait();
  standingThread_.reset();
  // Each read gets a number; a finished handler whose number is not the latest drops its result,
  // so a late signal from an older read cannot overwrite a newer standing.
  const int read = ++standingRead_;
  // Cleared first, so a check without a batch does not count as still checking.
  standingPending_ = false;
  if (!check_ || !check_->Batch) return;
  standingPending_ = true;
  // With no Sending hook, or no account from it, the journal file name passed on is empty.
  const std::optional<BatchSending> sending = Sending ? Sending() : std::nullopt;
  const std::string journalFile = sending ? sending->Settings.JournalFile : std::string();
  // Shared by the thread, which writes it, and the finished handler, which reads it only after the
  // thread ends, so it outlives whichever of them goes last.
  auto result = std::make_shared<std::pair<BatchStanding, std::string>>();
  // The check is captured by value, so its batch stays alive even if check_ is replaced during the
  // read.
  standingThread_.reset(QThread::create([check = check_, journalFile, result] {
    result->second = ReadBatchStanding(journalFile, *check->Batch, result->first);
  }));
  connect(standingThread_.get(), &QThread::finished, this, [this, read, result] {
    if (read != standingRead_) return;
    standingPending_ = false;
    if (result->second.empty()) standing_ = std::move(result->first);
    else standing_ = BatchStanding();  // unreadable: offered as a new batch; the run says why not
    ShowStanding();
  });
  standingThread_->start();
}

void BatchWindow::ShowStanding() {
  // Sending needs a batch with rows to send and no run going.
  const bool canSend = check_ && check_->Batch && !check_->ToSend.empty() && !run_;
  const BatchStanding& standing = *standing_;
  lstUnknown->clear();
  chkResendUnknown->setChecked(false);
  // The journal holds nothing of this file: a new batch.
  if (!standing.Held) {
    grpUnfinished->hide();
    btnSend->setText(QStringLiteral("发送…"));
    btnSend->setEnabled(canSend);
    emit StandingRead();
    return;
  }
  const QString batchId = QString::fromStdString(journal::ShortBatchId(standing.BatchId));
  // Held and finished: sending again is refused here, and the text points to a fresh batch id on
  // the command line.
  if (!standing.Unfinished()) {
    grpUnfinished->setTitle(QStringLiteral("已发送过的批次"));
    lblUnfinished->setText(
        QStringLiteral("发送记录里这个文件的批次 %1 已全部发送（%2 行）。再发送会让对方再收到一遍，"
                       "这里不再发送；确要再发，请用 sms-send --batch-id 另起一个批次。")
            .arg(batchId)
            .arg(standing.Sent));
    lstUnknown->hide();
    chkResendUnknown->hide();
    grpUnfinished->show();
    btnSend->setText(QStringLiteral("发送…"));
    btnSend->setEnabled(false);
    emit StandingRead();
    return;
  }
  grpUnfinished->setTitle(QStringLiteral("未完成的批次"));
  QString text =
      QStringLiteral("发送记录里有这个文件未完成的批次 %1（上次发送中断或停止了）："
                     "已发送 %2 行，失败 %3 行，未发送 %4 行，状态未知 %5 行，还没发过 %6 行。"
                     "“继续发送”只发还没有成功发出的行，已发送的行不会再发。")
          .arg(batchId)
          .arg(standing.Sent)
          .arg(standing.Failed)
          .arg(standing.NotSent)
          .arg(standing.Unknown)
          .arg(standing.NeverTried);
  // When another process is posting rows of this batch, the text says so but the button stays as
  // canSend has it. A missing process id shows as 0.
  if (standing.Posting > 0)
    text += QStringLiteral("\n另一个程序（进程 %1）正在发送这个批次的 %2 行；它结束后才能继续。")
                .arg(standing.SendingProcess.value_or(0))
                .arg(standing.Posting);
  if (standing.Unknown > 0)
    text += QStringLiteral("\n下面状态未知的行可能已经到达网关，默认不再发送：");
  lblUnfinished->setText(text);
  const BatchFile& batch = *check_->Batch;
  // Lists at most kShownUnknown unknown rows, each with its line, number and the start of its
  // message, then a line counting the rest.
  const std::size_t listed = std::min<std::size_t>(standing.UnknownRows.size(), kShownUnknown);
  for (std::size_t i = 0; i < listed; ++i) {
    const std::size_t row = standing.UnknownRows[i];
    const BatchRow whole = batch.Row(row);
    lstUnknown->addItem(QStringLiteral("第 %1 行：%2  %3")
                            .arg(batch.Line(row))
                            .arg(FromUtf8(whole.Number))
                            .arg(FromUtf8(whole.Message).left(kShownNameChars)));
  }
  if (standing.UnknownRows.size() > listed)
    lstUnknown->addItem(
        QStringLiteral("……还有 %1 行").arg(standing.UnknownRows.size() - listed));
  // The list and the resend box show only when unknown rows exist. The box was unchecked above, so
  // each reading starts with unknown rows not resent.
  lstUnknown->setVisible(standing.Unknown > 0);
  chkResendUnknown->setVisible(standing.Unknown > 0);
  grpUnfinished->show();
  btnSend->setText(QStringLiteral("继续发送…"));
  btnSend->setEnabled(canSend);
  emit StandingRead();
}

void BatchWindow::Send() {
  // Repeats the button's state, because Send can be reached without a click; the standing must
  // also have been read.
  if (!btnSend->isEnabled() || run_ || !check_ || !check_->Batch || !standing_) return;
  const std::optional<BatchSending> sending = Sending ? Sending() : std::nullopt;
  // Without a Sending hook that yields an account and gateway, nothing is sent and the user is
  // told where to send from.
  if (!sending) {
    QMessageBox::warning(this, windowTitle(),
                         QStringLiteral("无法发送：这个窗口没有账号和网关。请从主窗口打开群发窗口"
                                        "（Ctrl+B），或用命令行 sms-send --batch 发送。"));
    return;
  }
  BatchRunOptions options;
  options.FileName = QDir::toNativeSeparators(file_).toStdString();
  // Resumes exactly when the journal held the batch; resending unknown rows applies only to a
  // resume.
  options.Resume = standing_->Held;
  options.ResendUnknown = options.Resume && chkResendUnknown->isChecked();
  options.Rate = spnRate->value();
  options.Parallel = spnParallel->value();
  const BatchTotals& totals = check_->Batch->Totals();
  // A resume asks about the rows not yet sent; a new batch gives its row and segment counts. Both
  // show the gateway URL after journal::WithoutUserInfo, and the account name.
  const QString question =
      (options.Resume
           ? QStringLiteral("继续发送这个批次：还没有成功发出的行%1。\n")
                 .arg(options.ResendUnknown ? QStringLiteral("，连同状态未知的行")
                                            : QString())
           : QStringLiteral("发送 %1 行，共 %2 条短信。\n").arg(totals.ToSend).arg(totals.Segments)) +
      QStringLiteral("网关：%1\n账号：%2\n确定发送吗？")
          .arg(QString::fromStdString(journal::WithoutUserInfo(sending->Settings.GatewayUrl)),
               QString::fromStdString(sending->Settings.PresetAccountName));
  // With no ConfirmSend hook, the run starts without asking.
  if (ConfirmSend && !ConfirmSend(question)) return;

  lblSendFault->hide();
  lblExported->clear();
  // The results table is emptied and tied to this check before the first rows arrive.
  results_->Reset(check_);
  // Old samples would measure the new run's speed against the old run's counts.
  speedSamples_.clear();
  closeWhenEnded_ = false;
  // The run claims and starts on its own thread from its constructor; the window learns the
  // outcome only by polling.
  run_ = std::make_unique<BatchSendRun>(check_, *sending, options);
  SetRunning(true);
  tabRows->setCurrentWidget(tblResults->parentWidget());
  lblSendState->setText(QStringLiteral("正在准备…"));
  runTimer_->start();
}

// SetRunning(false) leaves Send disabled; ShowStanding, reached through EndRun's ReadStanding,
// decides on it again. The pause button's text is reset because TogglePause reads it.
void BatchWindow::SetRunning(bool running) {
  grpFileBox->setEnabled(!running);
  chkSkipDuplicates->setEnabled(!running);
  grpUnfinished->setEnabled(!running);
  spnParallel->setEnabled(!running);
  spnRate->setEnabled(!running);
  btnSend->setEnabled(false);
  btnPause->setEnabled(running);
  btnPause->setText(QStringLiteral("暂停"));
  btnStop->setEnabled(running);
  btnExportUnsent->setEnabled(!running && !results_->Records().empty());
}

void BatchWindow::PollRun() {
  if (!run_) return;
  std::vector<EndedRow> ended;
  // At most kRowsPerUpdate ended rows come per tick and the rest on later ticks, so each tick's
  // table work stays bounded however fast rows end.
  const BatchSendRun::Snapshot snapshot = run_->Take(ended, kRowsPerUpdate);
  results_->Add(ended);
  ShowRun(snapshot);
  // EndRun resets run_, so nothing after this uses the run.
  if (snapshot.Now == BatchSendRun::State::Refused || snapshot.Now == BatchSendRun::State::Ended)
    EndRun(snapshot);
}

void BatchWindow::ShowRun(const BatchSendRun::Snapshot& snapshot) {
  // Notices pile up in the fault label, one per line, for the whole run; Send hides the label
  // again for the next run.
  for (const std::string& notice : snapshot.Notices) {
    lblSendFault->setText(lblSendFault->text() + (lblSendFault->text().isEmpty() ? "" : "\n") +
                          FromUtf8(notice));
    lblSendFault->show();
  }
  // While claiming, and when refused, there are no counts yet to show.
  if (snapshot.Now == BatchSendRun::State::Claiming || snapshot.Now == BatchSendRun::State::Refused)
    return;
  const BatchCounts& counts = snapshot.Counts;
  prgSend->setTextVisible(true);
  // The range is at least 1, so a run with nothing to send does not show a busy 0..0 bar; the
  // value is clamped to the range.
  prgSend->setRange(0, static_cast<int>(std::max<std::size_t>(snapshot.ToSend, 1)));
  prgSend->setValue(static_cast<int>(std::min(snapshot.EndedRows, snapshot.ToSend)));
  lblSent->setText(QString::number(counts.Sent));
  lblFailed->setText(QString::number(counts.Failed));
  lblNotSent->setText(QString::number(counts.NotSent));
  lblUnknown->setText(QString::number(counts.Unknown));
  lblSkipped->setText(QString::number(counts.Skipped));

  // Rows per second over the recent past, and the time the rest would take.
  const auto now = std::chrono::steady_clock::now();
  // Samples older than kSpeedWindow are dropped, but two are always kept. For example, 900 rows
  // ended now and 400 rows five seconds ago give 100 rows/s; with 600 rows left, that shows "剩余约
  // 0:06".
  speedSamples_.emplace_back(now, snapshot.EndedRows);
  while (speedSamples_.size() > 2 && now - speedSamples_.front().first > kSpeedWindow)
    speedSamples_.pop_front();
  const double seconds =
      std::chrono::duration<double>(now - speedSamples_.front().first).count();
  const double rows = static_cast<double>(snapshot.EndedRows - speedSamples_.front().second);
  const double speed = seconds > 0 ? rows / seconds : 0;
  QString speedText;
  // No estimate while paused or outside Running, when the rate says nothing about the rest.
  if (snapshot.Now == BatchSendRun::State::Running && speed > 0 && !snapshot.Paused) {
    const double left =
        static_cast<double>(snapshot.ToSend - std::min(snapshot.EndedRows, snapshot.ToSend));
    speedText = QStringLiteral("%1 行/秒，剩余约 %2").arg(speed, 0, 'f', 1).arg(Duration(left / speed));
  }
  lblSpeed->setText(speedText);

  if (snapshot.Now != BatchSendRun::State::Running) return;
  // A stop wins over a pause; both say how many posts are still in flight.
  if (run_->StopAsked())
    lblSendState->setText(snapshot.InFlight > 0
                              ? QStringLiteral("正在停止…还有 %1 行在发送").arg(snapshot.InFlight)
                              : QStringLiteral("正在停止…"));
  else if (snapshot.Paused)
    lblSendState->setText(snapshot.InFlight > 0
                              ? QStringLiteral("正在暂停…还有 %1 行在发送").arg(snapshot.InFlight)
                              : QStringLiteral("已暂停"));
  else
    lblSendState->setText(QStringLiteral("正在发送…"));
}

void BatchWindow::EndRun(const BatchSendRun::Snapshot& snapshot) {
  runTimer_->stop();
  // Read before the reset, which destroys the run: the header says its destructor stops it and
  // waits for the posts in flight.
  const bool stopped = run_->StopAsked();
  run_.reset();
  SetRunning(false);
  if (snapshot.Now == BatchSendRun::State::Refused) {
    lblSendState->setText(QStringLiteral("没有发送。"));
    lblSendFault->setText(FromUtf8(snapshot.Problem));
    lblSendFault->show();
  } else {
    const BatchCounts& counts = snapshot.Counts;
    QString text = stopped ? QStringLiteral("已停止：") : QStringLiteral("发送完成：");
    text += QStringLiteral("已发送 %1 行").arg(counts.Sent);
    // Not succeeded counts failed, not sent and unknown rows: 95 sent, 3 failed and 2 unknown read
    // "发送完成：已发送 95 行，未成功 5 行。".
    if (counts.Failed + counts.NotSent + counts.Unknown > 0)
      text += QStringLiteral("，未成功 %1 行").arg(counts.Failed + counts.NotSent + counts.Unknown);
    lblSendState->setText(text + QStringLiteral("。"));
    if (snapshot.JournalFault) {
      lblSendFault->setText(QStringLiteral("发送记录写入失败，已停止：") +
                            FromUtf8(*snapshot.JournalFault));
      lblSendFault->show();
    }
  }
  lblSpeed->clear();
  emit SendEnded();
  // AskToStop set this; run_ is now null, so closeEvent lets the window close.
  if (closeWhenEnded_) {
    close();
    return;
  }
  // The journal now holds the batch: what is left of it is offered.
  ReadStanding();
}

void BatchWindow::TogglePause() {
  if (!run_) return;
  // The button's text holds the state; SetRunning resets it to "暂停" for each run. PollRun shows
  // the new state at once instead of waiting for the timer.
  if (btnPause->text() == QStringLiteral("暂停")) {
    run_->Pause();
    btnPause->setText(QStringLiteral("继续"));
  } else {
    run_->Resume();
    btnPause->setText(QStringLiteral("暂停"));
  }
  PollRun();
}

void BatchWindow::StopRun() {
  if (!run_) return;
  // Both buttons are disabled since the stop cannot be undone. The run ends on a later poll, and
  // this poll shows "正在停止…" at once.
  run_->Stop();
  btnPause->setEnabled(false);
  btnStop->setEnabled(false);
  PollRun();
}

bool BatchWindow::AskToStop() {
  // Returns true when there is nothing to stop or a stop for closing is already under way, and
  // false when the user declines.
  if (!run_ || closeWhenEnded_) return true;
  if (ConfirmStop && !ConfirmStop()) return false;
  // Set before stopping, so EndRun closes the window once the posts in flight have ended.
  closeWhenEnded_ = true;
  StopRun();
  return true;
}

void BatchWindow::closeEvent(QCloseEvent* event) {
  // Closing while a run exists is ignored. After the first ask, later close attempts only wait;
  // EndRun closes the window.
  if (run_) {
    // The window goes once the posts in flight have ended.
    event->ignore();
    if (!closeWhenEnded_) AskToStop();
    return;
  }
  QWidget::closeEvent(event);
}

void BatchWindow::FilterResults() {
  BatchResultsModel::Filter filter;
  const int chosen = cmbResultFilter->currentData().toInt();
  // -2 shows the rows that did not succeed, -1 (all) leaves the filter empty, and other values
  // pick one outcome.
  if (chosen == -2) filter.NotSucceededOnly = true;
  else if (chosen >= 0) filter.Only = static_cast<RowOutcome>(chosen);
  results_->SetFilter(filter);
}

void BatchWindow::SaveUnsent() {
  // Only between runs, one export at a time, and only when the results belong to a check.
  if (run_ || unsentExport_ || !results_->Check()) return;
  std::vector<UnsentRow> rows;
  // Records come in the order rows ended, so they are sorted by file index before export; each row
  // carries its outcome text and result line.
  for (const BatchResultsModel::Record& record : results_->Records())
    if (NotSucceeded(record.Outcome))
      rows.push_back({record.Index, OutcomeText(record.Outcome), record.Result.toStdString()});
  // In file order, as the list had them.
  std::sort(rows.begin(), rows.end(),
            [](const UnsentRow& a, const UnsentRow& b) { return a.Index < b.Index; });
  const QString file = ChooseUnsentFile ? ChooseUnsentFile() : QString();
  if (file.isEmpty()) return;
  lblExported->setText(QStringLiteral("正在保存…"));
  btnExportUnsent->setEnabled(false);
  unsentExport_ = new BatchProblemsExport(results_->Check(), std::move(rows), file, this);
  connect(unsentExport_, &BatchProblemsExport::Ended, this, &BatchWindow::UnsentSaved);
  unsentExport_->Start();
}

void BatchWindow::UnsentSaved(std::uint64_t rows, const QString& problem) {
  const QString file = unsentExport_ ? unsentExport_->File() : QString();
  if (unsentExport_) unsentExport_->deleteLater();
  unsentExport_.clear();
  // Re-enabled only when no run is going, matching SetRunning.
  btnExportUnsent->setEnabled(!run_);
  if (!problem.isEmpty()) {
    lblExported->clear();
    QMessageBox::warning(this, windowTitle(), problem);
    return;
  }
  lblExported->setText(
      QStringLiteral("已保存 %1 行到 %2").arg(rows).arg(QDir::toNativeSeparators(file)));
}

}  // namespace tarvexo
