/*
 * A window that lists journal entries through JournalModel, narrowed by text, batch prefix, status
 * and a range of days. Each filter change restarts one single-shot timer, so only the last change
 * in a burst reaches the model through SetQuery. The model's ReadEnded signal drives
 * ShowReadState, which shows a problem or an empty or reading state and turns export on or off.
 * Export writes the model's current query to CSV through JournalExport, behind a cancellable
 * window-modal progress box that a timer refreshes; ExportEnded removes both and reports the
 * outcome. A row's context menu emits ResendRequested with that row's number and message.
 */
#include "app/journal_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>

#include "app/journal_export.h"
#include "app/journal_model.h"
#include "journal/status_text.h"

namespace tarvexo {

namespace {

constexpr int kDefaultWidth = 760;
constexpr int kDefaultHeight = 420;
constexpr int kMessageColumnWidth = 160;
// The export's count is shown this often.
constexpr int kProgressUpdateMs = 100;

// Built from the view's pointer and length, so the text need not end in a zero byte.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The UTC stamp of local midnight at the start of a day.
std::string StartOfDay(const QDate& day) {
  // Midnight in local time turned into milliseconds since the epoch; in a zone eight hours ahead
  // of UTC, it is 16:00 UTC of the previous day.
  const QDateTime midnight(day, QTime(0, 0));
  return journal::UtcTimestamp(
      journal::MilliTime(std::chrono::milliseconds(midnight.toMSecsSinceEpoch())));
}

QDateEdit* NewDateEdit(QWidget* parent, const char* name) {
  auto* edit = new QDateEdit(QDate::currentDate(), parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setCalendarPopup(true);
  edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  // FilterQuery sets no upper bound when the last day of this range is chosen, since one day more
  // would leave it.
  edit->setDateRange(QDate(1, 1, 1), QDate(9999, 12, 31));
  // Off until its check box is ticked; NewCheckBox ties the two together.
  edit->setEnabled(false);
  return edit;
}

QCheckBox* NewCheckBox(QWidget* parent, const char* name, const QString& caption, QDateEdit* date) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  // The box starts unticked, which matches the date edit starting disabled.
  QObject::connect(box, &QCheckBox::toggled, date, &QWidget::setEnabled);
  return box;
}

}  // namespace

JournalDialog::JournalDialog(std::string path, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(std::move(path)) {
  setObjectName(QStringLiteral("dlgJournal"));
  setWindowTitle(QStringLiteral("发送记录"));
  resize(kDefaultWidth, kDefaultHeight);

  edtFilter = new QLineEdit(this);
  edtFilter->setObjectName(QStringLiteral("edtFilter"));
  edtFilter->setPlaceholderText(QStringLiteral("按号码或内容筛选"));
  edtFilter->setClearButtonEnabled(true);

  edtBatch = new QLineEdit(this);
  edtBatch->setObjectName(QStringLiteral("edtBatch"));
  edtBatch->setPlaceholderText(QStringLiteral("批次号（开头几位即可）"));
  edtBatch->setClearButtonEnabled(true);

  btnExportCsv = new QPushButton(QStringLiteral("导出 CSV…"), this);
  btnExportCsv->setObjectName(QStringLiteral("btnExportCsv"));

  cmbStatus = new QComboBox(this);
  cmbStatus->setObjectName(QStringLiteral("cmbStatus"));
  cmbStatus->addItem(QStringLiteral("全部状态"));
  for (const journal::StatusText& status : journal::StatusTexts()) {
    // The label is shown and the status word is kept as item data; the first item carries no data,
    // and FilterQuery adds a status only when ParseStatus accepts the item's word.
    cmbStatus->addItem(FromUtf8(status.Label), FromUtf8(status.Word));
    cmbStatus->setItemData(cmbStatus->count() - 1, FromUtf8(status.Tip), Qt::ToolTipRole);
  }
  dteSince = NewDateEdit(this, "dteSince");
  chkSince = NewCheckBox(this, "chkSince", QStringLiteral("从"), dteSince);
  dteUntil = NewDateEdit(this, "dteUntil");
  chkUntil = NewCheckBox(this, "chkUntil", QStringLiteral("到"), dteUntil);

  model_ = new JournalModel(path_, this);
  tblJournal = new QTableView(this);
  tblJournal->setObjectName(QStringLiteral("tblJournal"));
  tblJournal->setModel(model_);
  tblJournal->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblJournal->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblJournal->setWordWrap(false);
  tblJournal->setContextMenuPolicy(Qt::CustomContextMenu);
  // Fixed row heights: the view never measures the rows it does not show.
  tblJournal->verticalHeader()->setVisible(false);
  tblJournal->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Widths from the texts the columns hold; the result, last, takes the room
  // that is left and grows with the window. A long message or result is cut, its
  // tooltip shows it whole.
  const QFontMetrics metrics = tblJournal->fontMetrics();
  // One 'M' of room is added to each measured column and also separates the status choice from the
  // dates.
  const int padding = metrics.horizontalAdvance(QLatin1Char('M'));
  QHeaderView* header = tblJournal->horizontalHeader();
  header->setStretchLastSection(true);
  header->resizeSection(JournalModel::kTime,
                        metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + padding);
  // The status column is as wide as the widest of its header and every status label.
  int statusWidth = metrics.horizontalAdvance(QStringLiteral("状态"));
  for (const journal::StatusText& status : journal::StatusTexts())
    statusWidth = std::max(statusWidth, metrics.horizontalAdvance(FromUtf8(status.Label)));
  header->resizeSection(JournalModel::kStatus, statusWidth + padding);
  header->resizeSection(JournalModel::kNumber,
                        metrics.horizontalAdvance(QStringLiteral("13800138000")) + padding);
  header->resizeSection(JournalModel::kMessage, kMessageColumnWidth);

  lblProblem = new QLabel(this);
  lblProblem->setObjectName(QStringLiteral("lblProblem"));
  lblProblem->setWordWrap(true);
  lblProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Hidden until ShowReadState gives it a problem to show.
  lblProblem->hide();
  lblStatus = new QLabel(this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblExport = new QLabel(this);
  lblExport->setObjectName(QStringLiteral("lblExport"));
  lblExport->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* texts = new QHBoxLayout;
  texts->addWidget(edtFilter, 2);
  texts->addWidget(edtBatch, 1);
  texts->addWidget(btnExportCsv);
  auto* choices = new QHBoxLayout;
  choices->addWidget(cmbStatus);
  choices->addSpacing(padding);
  choices->addWidget(chkSince);
  choices->addWidget(dteSince);
  choices->addWidget(chkUntil);
  choices->addWidget(dteUntil);
  choices->addStretch(1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblStatus);
  bottom->addStretch(1);
  bottom->addWidget(lblExport);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(texts);
  layout->addLayout(choices);
  layout->addWidget(lblProblem);
  layout->addWidget(tblJournal, 1);
  layout->addLayout(bottom);

  // A cancelled dialog returns an empty name, and Export then does nothing.
  ChooseExportFile = [this] {
    return QFileDialog::getSaveFileName(this, QStringLiteral("导出 CSV"),
                                        QStringLiteral("sms-journal.csv"),
                                        QStringLiteral("CSV (*.csv)"));
  };

  // Each change waits for the next one a moment; only the last one reads.
  filterPause_ = new QTimer(this);
  filterPause_->setObjectName(QStringLiteral("tmrFilterPause"));
  filterPause_->setSingleShot(true);
  filterPause_->setInterval(kFilterPauseMs);
  connect(filterPause_, &QTimer::timeout, this, &JournalDialog::ApplyFilters);
  const auto changed = [this] { filterPause_->start(); };
  connect(edtFilter, &QLineEdit::textChanged, this, changed);
  connect(edtBatch, &QLineEdit::textChanged, this, changed);
  connect(cmbStatus, &QComboBox::currentIndexChanged, this, changed);
  connect(chkSince, &QCheckBox::toggled, this, changed);
  connect(chkUntil, &QCheckBox::toggled, this, changed);
  connect(dteSince, &QDateEdit::dateChanged, this, changed);
  connect(dteUntil, &QDateEdit::dateChanged, this, changed);

  connect(model_, &JournalModel::ReadEnded, this, &JournalDialog::ShowReadState);
  connect(btnExportCsv, &QPushButton::clicked, this, &JournalDialog::Export);
  connect(tblJournal, &QWidget::customContextMenuRequested, this, &JournalDialog::ShowRowMenu);
  // Called once now so the reading state, or a closed journal, shows before the model's first
  // ReadEnded.
  ShowReadState();
}

JournalDialog::~JournalDialog() = default;

void JournalDialog::Refresh() { model_->Refresh(); }

journal::Query JournalDialog::FilterQuery() const {
  journal::Query query;
  query.Text = edtFilter->text().trimmed().toStdString();
  query.Batch = edtBatch->text().trimmed().toStdString();
  // Lets the first few characters of a batch id match, as the placeholder promises.
  query.BatchPrefix = true;
  if (const auto status = journal::ParseStatus(cmbStatus->currentData().toString().toStdString()))
    query.Statuses.push_back(*status);
  if (chkSince->isChecked()) query.Since = StartOfDay(dteSince->date());
  // Up to the end of the day named.
  if (chkUntil->isChecked() && dteUntil->date() < QDate(9999, 12, 31))
    query.Until = StartOfDay(dteUntil->date().addDays(1));
  return query;
}

void JournalDialog::ApplyFilters() {
  // Stopped so that a change applied early by Export is not applied a second time when the pending
  // timeout fires.
  filterPause_->stop();
  model_->SetQuery(FilterQuery());
}

void JournalDialog::ShowReadState() {
  QString problem = model_->Problem();
  // An empty journal path replaces whatever the model reports with the message that the journal is
  // switched off.
  if (path_.empty()) problem = QStringLiteral("发送记录已关闭（设置 JournalFile 为空）。");
  lblProblem->setText(problem);
  lblProblem->setVisible(!problem.isEmpty());
  // Export stays off while a problem shows or while an export is still running.
  btnExportCsv->setEnabled(problem.isEmpty() && !export_);
  QString state;
  // "Reading" shows only while the table is empty; rows already shown keep a blank status during a
  // later read.
  if (model_->Busy() && model_->rowCount() == 0)
    state = QStringLiteral("正在读取…");
  else if (problem.isEmpty() && model_->rowCount() == 0)
    state = QStringLiteral("没有符合条件的发送记录。");
  lblStatus->setText(state);
}

void JournalDialog::Export() {
  const QString file = ChooseExportFile ? ChooseExportFile() : QString();
  if (file.isEmpty()) return;
  // What the filters show, including a change still waiting for its pause.
  if (filterPause_->isActive()) ApplyFilters();
  lblExport->clear();
  btnExportCsv->setEnabled(false);
  // The model's query, which the early ApplyFilters above has just brought up to date.
  export_ = new JournalExport(path_, model_->Query(), file, this);
  exportProgress_ =
      new QProgressDialog(QStringLiteral("正在导出…"), QStringLiteral("取消"), 0, 0, this);
  exportProgress_->setObjectName(QStringLiteral("dlgExportProgress"));
  exportProgress_->setWindowTitle(QStringLiteral("导出 CSV"));
  exportProgress_->setWindowModality(Qt::WindowModal);
  // With auto close and auto reset off, setValue never closes the box; the minimum duration keeps
  // exports shorter than half a second from showing it.
  exportProgress_->setAutoClose(false);
  exportProgress_->setAutoReset(false);
  exportProgress_->setMinimumDuration(500);
  connect(exportProgress_, &QProgressDialog::canceled, export_, &JournalExport::Cancel);
  // Parented to the progress box, so the timer is deleted along with it.
  auto* update = new QTimer(exportProgress_);
  connect(update, &QTimer::timeout, exportProgress_, [this] {
    // Either object may already be gone once ExportEnded has run.
    if (!export_ || !exportProgress_) return;
    exportProgress_->setLabelText(QStringLiteral("正在导出… 已写入 %1 行").arg(export_->Rows()));
    exportProgress_->setValue(0);  // shows the box once the export has taken a moment
  });
  update->start(kProgressUpdateMs);
  connect(export_, &JournalExport::Ended, this, &JournalDialog::ExportEnded);
  export_->Start();
}

void JournalDialog::ExportEnded(std::uint64_t rows, bool cancelled, const QString& problem) {
  // The file name is taken before the export is scheduled for deletion.
  const QString file = export_ ? export_->File() : QString();
  if (exportProgress_) exportProgress_->deleteLater();
  // deleteLater, because this slot runs from the export's own Ended signal and deleting it at once
  // would destroy the sender during its emit.
  if (export_) export_->deleteLater();
  // Cleared before ShowReadState so that the export button comes back on.
  export_.clear();
  ShowReadState();
  // A problem is reported even when the export was also cancelled.
  if (!problem.isEmpty()) {
    QMessageBox::warning(this, windowTitle(), problem);
  } else if (cancelled) {
    lblExport->setText(QStringLiteral("导出已取消，没有写入文件。"));
  } else {
    lblExport->setText(QStringLiteral("已导出 %1 行到 %2").arg(rows).arg(file));
  }
}

void JournalDialog::ShowRowMenu(const QPoint& at) {
  const QModelIndex index = tblJournal->indexAt(at);
  // A click below the last row opens no menu.
  if (!index.isValid()) return;
  QMenu menu(this);
  QAction* resend = menu.addAction(QStringLiteral("再次发送"));
  resend->setObjectName(QStringLiteral("actResend"));
  resend->setToolTip(QStringLiteral("把号码和内容填回主窗口，不会自动发送"));
  // The row as it stands now: a refresh may move it while the menu is open.
  const journal::Entry& entry = model_->EntryAt(index.row());
  QString message = FromUtf8(entry.Message);
  // Line breaks stored as CRLF go back to the main window as plain LF.
  message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The number and message are copied into the action, so a refresh that moves rows while the menu
  // is open does not change what is sent back.
  connect(resend, &QAction::triggered, this, [this, number = FromUtf8(entry.Number), message] {
    emit ResendRequested(number, message);
  });
  // exec blocks until the menu closes; the menu lives on the stack, so its action and that
  // connection end with this call.
  menu.exec(tblJournal->viewport()->mapToGlobal(at));
}

}  // namespace tarvexo
