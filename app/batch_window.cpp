#include "app/batch_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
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

namespace tarvexo {

namespace {

constexpr int kDefaultWidth = 760;
constexpr int kDefaultHeight = 680;
constexpr int kTemplateLines = 2;
constexpr int kProgressUpdateMs = 100;
constexpr int kProgressSteps = 1000;
constexpr int kMessageColumnWidth = 360;
constexpr int kShownNameChars = 40;
// A check that took less is simply done.
constexpr double kShownSeconds = 0.1;
constexpr int kColumnChoiceChars = 16;

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Megabytes(std::uint64_t bytes) {
  return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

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
  const QString chosen = box->currentData().toString();
  const QSignalBlocker quiet(box);
  box->clear();
  box->addItem(AutomaticText(found), QString());
  for (const std::string& column : header) box->addItem(Shown(FromUtf8(column)), FromUtf8(column));
  if (chosen.isEmpty()) return;
  int at = box->findData(chosen);
  if (at < 0) {
    box->addItem(Shown(chosen), chosen);
    at = box->count() - 1;
  }
  box->setCurrentIndex(at);
}

}  // namespace

BatchWindow::BatchWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("dlgBatch"));
  setWindowTitle(QStringLiteral("群发短信"));
  resize(kDefaultWidth, kDefaultHeight);

  worker_ = new BatchCheckWorker(this);
  model_ = new BatchPreviewModel(this);
  CreateControls();

  ChooseFile = [this] {
    const QString folder = file_.isEmpty() ? QDir::homePath() : QFileInfo(file_).path();
    return QFileDialog::getOpenFileName(this, QStringLiteral("选择群发文件"), folder,
                                        QStringLiteral("CSV 文件 (*.csv *.txt);;所有文件 (*)"));
  };
  ChooseProblemsFile = [this] {
    const QFileInfo list(file_.isEmpty() ? QDir::home().filePath(QStringLiteral("list")) : file_);
    const QString suggested =
        QDir(list.path()).filePath(list.completeBaseName() + QStringLiteral("-问题.csv"));
    return QFileDialog::getSaveFileName(this, QStringLiteral("保存不会发送的行"), suggested,
                                        QStringLiteral("CSV 文件 (*.csv)"));
  };

  templatePause_ = Named(new QTimer(this), "tmrTemplatePause");
  templatePause_->setSingleShot(true);
  templatePause_->setInterval(kTemplatePauseMs);
  connect(templatePause_, &QTimer::timeout, this, &BatchWindow::StartCheck);
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressUpdateMs);
  connect(progressTimer_, &QTimer::timeout, this, &BatchWindow::ShowProgress);

  connect(worker_, &BatchCheckWorker::Ended, this, &BatchWindow::TakeCheck);
  connect(btnChooseFile, &QPushButton::clicked, this, &BatchWindow::ChooseAndOpen);
  connect(edtFile, &QLineEdit::editingFinished, this, [this] {
    const QString typed = edtFile->text().trimmed();
    if (!typed.isEmpty() && QFileInfo(typed).absoluteFilePath() != file_) OpenFile(typed);
  });
  connect(btnCheckAgain, &QPushButton::clicked, this, &BatchWindow::StartCheck);
  connect(btnCancelCheck, &QPushButton::clicked, worker_, &BatchCheckWorker::Cancel);
  const auto recheck = [this] { StartCheck(); };
  connect(cmbEncoding, &QComboBox::currentIndexChanged, this, recheck);
  connect(cmbNumberColumn, &QComboBox::currentIndexChanged, this, recheck);
  connect(cmbMessageColumn, &QComboBox::currentIndexChanged, this, recheck);
  connect(chkSkipDuplicates, &QCheckBox::toggled, this, recheck);
  connect(rdoTemplate, &QRadioButton::toggled, this, [this](bool on) {
    edtTemplate->setEnabled(on);
    btnInsertColumn->setEnabled(on);
    cmbMessageColumn->setEnabled(!on);
    StartCheck();
  });
  connect(edtTemplate, &QPlainTextEdit::textChanged, this, [this] {
    if (rdoTemplate->isChecked() && !file_.isEmpty()) templatePause_->start();
  });
  connect(btnSaveProblems, &QPushButton::clicked, this, &BatchWindow::SaveProblems);
  connect(btnSend, &QPushButton::clicked, this, &BatchWindow::Send);
}

BatchWindow::~BatchWindow() {
  // The controls go after this part of the window: the file box, losing the
  // focus as it goes, would still tell it that its editing finished.
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

void BatchWindow::CreateControls() {
  // Step 1: the file and how to read it.
  auto* fileBox = Named(new QGroupBox(QStringLiteral("1. 选择文件"), this), "grpFile");
  edtFile = Named(new QLineEdit(fileBox), "edtFile");
  edtFile->setPlaceholderText(QStringLiteral("CSV 文件：第一行是列名，例如 手机号码,姓名,内容"));
  btnChooseFile = Named(new QPushButton(QStringLiteral("选择文件…"), fileBox), "btnChooseFile");
  btnCheckAgain = Named(new QPushButton(QStringLiteral("重新检查"), fileBox), "btnCheckAgain");
  btnCheckAgain->setToolTip(QStringLiteral("文件在别处改过之后再读一遍"));
  btnCheckAgain->setEnabled(false);

  cmbEncoding = Named(new QComboBox(fileBox), "cmbEncoding");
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
  for (QComboBox* box : {cmbNumberColumn, cmbMessageColumn}) {
    box->addItem(QStringLiteral("自动"), QString());
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(kColumnChoiceChars);
  }
  rdoMessageColumn = Named(new QRadioButton(QStringLiteral("内容列："), fileBox), "rdoMessageColumn");
  rdoMessageColumn->setChecked(true);
  rdoTemplate = Named(new QRadioButton(QStringLiteral("模板："), fileBox), "rdoTemplate");
  edtTemplate = Named(new QPlainTextEdit(fileBox), "edtTemplate");
  edtTemplate->setPlaceholderText(
      QStringLiteral("例如：{姓名}您好，您的包裹{单号}已到。"
                     "{列名} 换成这一行那一列的内容，{{ 和 }} 是括号本身"));
  edtTemplate->setTabChangesFocus(true);
  edtTemplate->setFixedHeight(edtTemplate->fontMetrics().lineSpacing() * kTemplateLines +
                              2 * edtTemplate->frameWidth() + 8);
  edtTemplate->setEnabled(false);
  btnInsertColumn = Named(new QToolButton(fileBox), "btnInsertColumn");
  btnInsertColumn->setText(QStringLiteral("插入列"));
  btnInsertColumn->setPopupMode(QToolButton::InstantPopup);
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
  grpProblems->hide();

  tblPreview = Named(new QTableView(checkBox), "tblPreview");
  tblPreview->setModel(model_);
  tblPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblPreview->setWordWrap(false);
  // Fixed row heights: the view never measures the rows it does not show.
  tblPreview->verticalHeader()->setVisible(false);
  tblPreview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  const QFontMetrics metrics = tblPreview->fontMetrics();
  const int padding = metrics.horizontalAdvance(QLatin1Char('M'));
  QHeaderView* header = tblPreview->horizontalHeader();
  header->setStretchLastSection(true);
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
  // The refused rows above what will be sent, as a spreadsheet's problems
  // come before its preview; they take a third of the room when there are any.
  auto* checkLayout = new QVBoxLayout(checkBox);
  checkLayout->addLayout(progressRow);
  checkLayout->addWidget(lblFault);
  checkLayout->addLayout(counts);
  checkLayout->addWidget(grpProblems, 1);
  checkLayout->addWidget(new QLabel(QStringLiteral("将要发送的内容："), checkBox));
  checkLayout->addWidget(tblPreview, 2);

  btnSend = Named(new QPushButton(QStringLiteral("发送…"), this), "btnSend");
  btnSend->setEnabled(false);
  btnSend->setToolTip(QStringLiteral("文件检查无误后才能发送"));
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(btnSend);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(fileBox);
  layout->addWidget(checkBox, 1);
  layout->addLayout(bottom);
}

BatchOptions BatchWindow::Options() const {
  BatchOptions options;
  options.Encoding = static_cast<EncodingChoice>(cmbEncoding->currentData().toInt());
  // Unlike the command line, the window reads a file that is not UTF-8 as
  // GB18030 and says so: the list most likely came from a spreadsheet on a
  // Chinese Windows.
  options.FallBackToGb18030 = true;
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

bool BatchWindow::Checking() const { return worker_->Busy() || templatePause_->isActive(); }

void BatchWindow::OpenFile(const QString& file) {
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
  templatePause_->stop();
  if (file_.isEmpty()) return;
  worker_->Start(file_, Options());
  btnSend->setEnabled(false);
  lblCheckState->setText(QStringLiteral("正在检查…"));
  // The bar shows from the first update: a small file is checked before it.
  progressTimer_->start();
}

void BatchWindow::ShowProgress() {
  if (!worker_->Busy()) return;
  prgCheck->show();
  btnCancelCheck->show();
  const std::uint64_t done = worker_->BytesDone();
  const std::uint64_t total = worker_->BytesTotal();
  if (total == 0) {
    prgCheck->setRange(0, 0);  // moves to and fro: the size is not known
  } else {
    prgCheck->setRange(0, kProgressSteps);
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

  if (check->Cancelled) {
    lblCheckState->setText(QStringLiteral("检查已取消；“重新检查”再读一遍。"));
  } else {
    const double seconds = std::chrono::duration<double>(check->Took).count();
    lblCheckState->setText(
        check->Failed()
            ? QStringLiteral("这个文件不能发送。改正文件后“重新检查”，或改选上面的编码、列或模板。")
        : seconds < kShownSeconds ? QStringLiteral("检查完成。")
                                  : QStringLiteral("检查完成，用时 %1 秒。").arg(seconds, 0, 'f', 1));
    ShowHeader(*check);
  }
  QString fault;
  if (check->Failed())
    fault = (check->FaultLine > 0 ? QStringLiteral("第 %1 行：").arg(check->FaultLine) : QString()) +
            check->Fault;
  lblFault->setText(fault);
  lblFault->setVisible(!fault.isEmpty());
  ShowEncoding(check_.get());
  ShowTotals(check_.get());
  ShowProblems(check_.get());
  btnSend->setEnabled(check_ && check_->Batch && !check_->ToSend.empty());
  emit CheckEnded();
}

// The choices offer the header's columns, and say which automatic found.
void BatchWindow::ShowHeader(const BatchCheckResult& check) {
  std::optional<std::string> number, message;
  if (check.Batch) {
    const BatchFile& batch = *check.Batch;
    number = batch.Header()[batch.NumberColumn()];
    if (batch.MessageColumn()) message = batch.Header()[*batch.MessageColumn()];
  }
  header_ = check.Header;
  OfferColumns(cmbNumberColumn, header_, number);
  OfferColumns(cmbMessageColumn, header_, message);
  mnuColumns->clear();
  for (const std::string& column : header_) {
    const QString name = FromUtf8(column).trimmed();
    if (!CanBePlaceholder(name)) continue;
    QAction* action = mnuColumns->addAction(Shown(QLatin1Char('{') + name + QLatin1Char('}')));
    connect(action, &QAction::triggered, this, [this, name] { InsertPlaceholder(name); });
  }
}

void BatchWindow::ShowEncoding(const BatchCheckResult* check) {
  QString text;
  if (check && check->Batch) {
    const BatchFile& batch = *check->Batch;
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
  const std::size_t refused = check && check->Batch ? check->Refused.size() : 0;
  const int shown = static_cast<int>(std::min<std::size_t>(refused, kShownProblems));
  tblProblems->setRowCount(shown);
  for (int i = 0; i < shown; ++i) {
    const std::uint32_t row = check->Refused[static_cast<std::size_t>(i)];
    auto* line = new QTableWidgetItem(QString::number(check->Batch->Line(row)));
    line->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    tblProblems->setItem(i, 0, line);
    const QString reason = FromUtf8(check->Batch->Refusal(row));
    auto* why = new QTableWidgetItem(reason);
    why->setToolTip(reason);
    tblProblems->setItem(i, 1, why);
  }
  tblProblems->resizeColumnToContents(0);
  grpProblems->setTitle(QStringLiteral("不会发送的行（%1）").arg(refused));
  lblMoreProblems->setText(
      refused > static_cast<std::size_t>(shown)
          ? QStringLiteral("只列出前 %1 行，其余 %2 行见保存的 CSV。").arg(shown).arg(refused - shown)
          : QString());
  grpProblems->setVisible(refused > 0);
}

void BatchWindow::InsertPlaceholder(const QString& column) {
  edtTemplate->insertPlainText(QLatin1Char('{') + column + QLatin1Char('}'));
  edtTemplate->setFocus();
}

void BatchWindow::SaveProblems() {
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
  const QString file = problemsExport_ ? problemsExport_->File() : QString();
  if (problemsExport_) problemsExport_->deleteLater();
  problemsExport_.clear();
  btnSaveProblems->setEnabled(true);
  if (!problem.isEmpty()) {
    lblSavedProblems->clear();
    QMessageBox::warning(this, windowTitle(), problem);
    return;
  }
  lblSavedProblems->setText(
      QStringLiteral("已保存 %1 行到 %2").arg(rows).arg(QDir::toNativeSeparators(file)));
}

void BatchWindow::Send() {
  if (!btnSend->isEnabled()) return;
  if (isSignalConnected(QMetaMethod::fromSignal(&BatchWindow::SendRequested))) {
    emit SendRequested();
    return;
  }
  QMessageBox::information(
      this, windowTitle(),
      QStringLiteral("从这个窗口发送还没有做好。请用命令行 sms-send --batch 发送这个文件，"
                     "编码、列、模板和“跳过重复的行”用与这里相同的选项（见 sms-send --help）。"));
}

}  // namespace tarvexo
