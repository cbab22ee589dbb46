// The "发送记录" window: opened by Ctrl+J and from the result box's context
// menu, showing a send's row once the send has ended, filtering, exporting.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/journal_dialog.h"
#include "app/main_window.h"
#include "journal/csv_export.h"
#include "journal/journal.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

class JournalDialogTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<TfrmMain> window_;
  std::unique_ptr<MessageBoxCloser> closer_;

  std::string JournalPath() const { return folder_->filePath(QStringLiteral("j.sqlite")).toStdString(); }

  void OpenWindow(const std::string& gatewayUrl) {
    AppSettings settings = SettingsFor(gatewayUrl);
    settings.JournalFile = JournalPath();
    window_ = std::make_unique<TfrmMain>(settings, PosixConnectionFactory(),
                                         [] { return FixedLocalTime(); });
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }

  void Send(const QString& number, const QString& message) {
    Control<QLineEdit>(window_.get(), "edtTel")->setText(number);
    Control<QPlainTextEdit>(window_.get(), "mmoSmsCon")->setPlainText(message);
    QTest::mouseClick(Control<QPushButton>(window_.get(), "btnSendSms"), Qt::LeftButton);
  }

  QTableWidget* Table() const {
    return Control<QTableWidget>(window_->OpenJournal(), "tblJournal");
  }
  // The shown rows, each as "status|number|message|business id|result".
  QStringList Rows() const {
    QStringList rows;
    for (int row = 0; row < Table()->rowCount(); ++row) {
      QStringList cells;
      for (int column = 1; column < Table()->columnCount(); ++column)
        cells << Table()->item(row, column)->text();
      rows << cells.join(QLatin1Char('|'));
    }
    return rows;
  }

 private slots:
  void init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    closer_ = std::make_unique<MessageBoxCloser>();
  }
  void cleanup() {
    closer_.reset();
    window_.reset();
    folder_.reset();
  }

  void ctrlJOpensItAndASendShowsUp() {
    testing::LoopbackPeer gateway = OkGateway("0 发送成功");
    OpenWindow(gateway.Url());
    QTest::keyClick(window_.get(), Qt::Key_J, Qt::ControlModifier);
    JournalDialog* dialog = window_->OpenJournal();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("发送记录"));
    QCOMPARE(Table()->rowCount(), 0);

    Send(QStringLiteral("13800138000"), QStringLiteral("第一行\n第二行"));
    QCOMPARE(Rows(), QStringList{QStringLiteral("已发送|13800138000|第一行↵第二行|20240301130509|0 发送成功")});
    QCOMPARE(Table()->item(0, 0)->text().size(), 19);  // local time to the second
  }

  void contextMenuOfTheResultBoxOpensIt() {
    OpenWindow("http://127.0.0.1:9/sdk/send");
    auto* display = Control<QPlainTextEdit>(window_.get(), "mmoDisplay");
    QTimer::singleShot(0, this, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu);
      auto* action = menu->findChild<QAction*>(QStringLiteral("actShowJournal"));
      QVERIFY(action);
      QCOMPARE(action->text(), QStringLiteral("发送记录…"));
      action->trigger();
      menu->close();
    });
    emit display->customContextMenuRequested(QPoint(5, 5));
    QVERIFY(window_->OpenJournal());
  }

  void filterAndExport() {
    testing::LoopbackPeer first = OkGateway("0");
    OpenWindow(first.Url());
    Send(QStringLiteral("13800138000"), QStringLiteral("你好, \"world\""));
    testing::LoopbackPeer second = OkGateway("0");
    window_.reset();
    OpenWindow(second.Url());
    Send(QStringLiteral("13900139000"), QStringLiteral("明天见"));
    window_->ShowJournal();
    QCOMPARE(Rows().size(), 2);
    QVERIFY(Rows()[0].contains(QStringLiteral("明天见")));  // newest first

    auto* filter = Control<QLineEdit>(window_->OpenJournal(), "edtFilter");
    QTest::keyClicks(filter, QStringLiteral("1380"));
    QCOMPARE(Rows().size(), 1);
    QVERIFY(Rows()[0].contains(QStringLiteral("你好")));
    filter->setText(QStringLiteral("明天"));  // typed keys are ASCII only in Qt Test
    QCOMPARE(Rows().size(), 1);
    QVERIFY(Rows()[0].contains(QStringLiteral("13900139000")));

    // Every entry, filter or not, byte for byte as sms-journal --format csv.
    const QString exported = folder_->filePath(QStringLiteral("out.csv"));
    window_->OpenJournal()->ChooseExportFile = [&] { return exported; };
    QTest::mouseClick(Control<QPushButton>(window_->OpenJournal(), "btnExportCsv"), Qt::LeftButton);
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    std::string expected = journal::CsvHeader();
    for (const auto& entry : journal::Journal(JournalPath(), journal::Journal::Mode::Read).List())
      expected += journal::CsvRow(entry);
    QCOMPARE(file.readAll().toStdString(), expected);
    QVERIFY(expected.find("\"你好, \"\"world\"\"\"") != std::string::npos);
  }

  // Off, unreadable, or not there yet: only the first two are problems.
  void journalOffOrUnreadableSaysSo() {
    const QString notes = folder_->filePath(QStringLiteral("notes.txt"));
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a journal, but long enough to be taken for a database header\n");
    file.close();
    const struct {
      std::string path;
      QString shown;
    } cases[] = {
        {"", QStringLiteral("JournalFile")},
        {notes.toStdString(), notes},
        {folder_->filePath(QStringLiteral("none.sqlite")).toStdString(), QString()},
    };
    for (const auto& c : cases) {
      JournalDialog dialog(c.path);
      auto* problem = Control<QLabel>(&dialog, "lblProblem");
      QVERIFY(problem);
      QCOMPARE(problem->isHidden(), c.shown.isEmpty());
      QVERIFY(problem->text().contains(c.shown));
      QCOMPARE(Control<QPushButton>(&dialog, "btnExportCsv")->isEnabled(), c.shown.isEmpty());
      QCOMPARE(Control<QTableWidget>(&dialog, "tblJournal")->rowCount(), 0);
    }
  }
};

WINDOW_TEST_CLASS(JournalDialogTest);

}  // namespace tarvexo::window_test

#include "journal_dialog_test.moc"
