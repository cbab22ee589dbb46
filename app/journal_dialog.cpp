#include "app/journal_dialog.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <chrono>
#include <filesystem>

#include "journal/csv_export.h"
#include "journal/journal.h"

namespace tarvexo {

namespace {

enum Column { kTime, kStatus, kNumber, kMessage, kBusinessId, kResult, kColumnCount };

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), text.size()); }

// Local time to the second for a stamp the journal wrote; anything else as stored.
QString LocalTime(const std::string& stamp) {
  const auto when = journal::ParseUtcTimestamp(stamp);
  if (!when) return FromUtf8(stamp);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when->time_since_epoch());
  return QDateTime::fromMSecsSinceEpoch(ms.count()).toLocalTime().toString(
      QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Line breaks shown as marks, so each entry keeps to one row.
QString OneLine(const std::string& text) {
  QString shown = FromUtf8(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
  shown.replace(QLatin1Char('\n'), QStringLiteral("↵"));
  shown.replace(QLatin1Char('\r'), QStringLiteral("↵"));
  return shown;
}

struct StatusWords {
  const char* status;
  const char16_t* word;
  const char16_t* meaning;
};

// Each status as a word, and what it means for sending again.
constexpr StatusWords kStatusWords[] = {
    {"posting", u"发送中", u"已记下，正在发送"},
    {"sent", u"已发送", u"网关已回复成功"},
    {"failed", u"失败", u"网关回复了失败状态"},
    {"not-sent", u"未发出", u"请求一个字节也没有发出，可以放心重发"},
    {"unknown", u"未知", u"请求已开始发出但没有收到回复：网关可能已经发送了短信"},
};

const StatusWords* WordsFor(const std::string& status) {
  for (const auto& words : kStatusWords)
    if (status == words.status) return &words;
  return nullptr;
}

QString StatusMeaning(const std::string& status) {
  const StatusWords* words = WordsFor(status);
  return words ? QString::fromUtf16(words->meaning) : QString();
}

}  // namespace

QString StatusText(const std::string& status) {
  const StatusWords* words = WordsFor(status);
  return words ? QString::fromUtf16(words->word) : FromUtf8(status);
}

JournalDialog::JournalDialog(std::string path, QWidget* parent)
    : QWidget(parent, Qt::Window), path_(std::move(path)) {
  setObjectName(QStringLiteral("dlgJournal"));
  setWindowTitle(QStringLiteral("发送记录"));
  resize(760, 420);

  edtFilter = new QLineEdit(this);
  edtFilter->setObjectName(QStringLiteral("edtFilter"));
  edtFilter->setPlaceholderText(QStringLiteral("按号码或内容筛选"));
  edtFilter->setClearButtonEnabled(true);

  btnExportCsv = new QPushButton(QStringLiteral("导出 CSV…"), this);
  btnExportCsv->setObjectName(QStringLiteral("btnExportCsv"));

  tblJournal = new QTableWidget(0, kColumnCount, this);
  tblJournal->setObjectName(QStringLiteral("tblJournal"));
  tblJournal->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("状态"),
                                         QStringLiteral("号码"), QStringLiteral("内容"),
                                         QStringLiteral("业务号"), QStringLiteral("结果")});
  tblJournal->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tblJournal->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblJournal->verticalHeader()->setVisible(false);
  tblJournal->horizontalHeader()->setStretchLastSection(true);
  tblJournal->setWordWrap(false);

  lblProblem = new QLabel(this);
  lblProblem->setObjectName(QStringLiteral("lblProblem"));
  lblProblem->setWordWrap(true);
  lblProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblProblem->hide();

  auto* top = new QHBoxLayout;
  top->addWidget(edtFilter, 1);
  top->addWidget(btnExportCsv);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(lblProblem);
  layout->addWidget(tblJournal, 1);

  ChooseExportFile = [this] {
    return QFileDialog::getSaveFileName(this, QStringLiteral("导出 CSV"),
                                        QStringLiteral("sms-journal.csv"),
                                        QStringLiteral("CSV (*.csv)"));
  };
  connect(edtFilter, &QLineEdit::textChanged, this, [this] { ShowRows(); });
  connect(btnExportCsv, &QPushButton::clicked, this, [this] { Export(); });
  Refresh();
}

JournalDialog::~JournalDialog() = default;

void JournalDialog::Refresh() {
  entries_.clear();
  QString problem;
  if (path_.empty()) {
    problem = QStringLiteral("发送记录已关闭（设置 JournalFile 为空）。");
  } else {
    try {
      entries_ = journal::Journal(path_, journal::Journal::Mode::Read).List();
    } catch (const journal::JournalError& error) {
      // No file yet only means nothing has been sent; anything else is shown.
      std::error_code unreadable;
      if (std::filesystem::exists(path_, unreadable) || unreadable)
        problem = QStringLiteral("无法读取发送记录 ") + FromUtf8(error.what());
    }
  }
  lblProblem->setText(problem);
  lblProblem->setVisible(!problem.isEmpty());
  btnExportCsv->setEnabled(problem.isEmpty());
  ShowRows();
}

void JournalDialog::ShowRows() {
  const QString filter = edtFilter->text().trimmed();
  tblJournal->setRowCount(0);
  for (const auto& entry : entries_) {
    const QString number = FromUtf8(entry.Number);
    const QString message = FromUtf8(entry.Message);
    if (!filter.isEmpty() && !number.contains(filter, Qt::CaseInsensitive) &&
        !message.contains(filter, Qt::CaseInsensitive))
      continue;
    const int row = tblJournal->rowCount();
    tblJournal->insertRow(row);
    const QString cells[kColumnCount] = {LocalTime(entry.Started), StatusText(entry.Status),
                                         number,                   OneLine(entry.Message),
                                         FromUtf8(entry.BusinessId), OneLine(entry.Result)};
    for (int column = 0; column < kColumnCount; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      if (column == kStatus) item->setToolTip(StatusMeaning(entry.Status));
      if (column == kMessage) item->setToolTip(message);
      tblJournal->setItem(row, column, item);
    }
  }
  tblJournal->resizeColumnsToContents();
}

QString JournalDialog::ExportCsv(const QString& file) const {
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return QStringLiteral("无法写入 ") + file + QStringLiteral("：") + out.errorString();
  std::string csv = journal::CsvHeader();
  for (const auto& entry : entries_) csv += journal::CsvRow(entry);
  if (out.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) ||
      !out.flush())
    return QStringLiteral("无法写入 ") + file + QStringLiteral("：") + out.errorString();
  return {};
}

void JournalDialog::Export() {
  const QString file = ChooseExportFile ? ChooseExportFile() : QString();
  if (file.isEmpty()) return;
  Refresh();  // the file has every entry as it stands now, as sms-journal would
  if (const QString problem = ExportCsv(file); !problem.isEmpty())
    QMessageBox::warning(this, windowTitle(), problem);
}

}  // namespace tarvexo
