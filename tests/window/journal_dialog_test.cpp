// The "发送记录" window: opened by Ctrl+J and from the result box's context
// menu, showing a send's row once the send has ended, filtering, exporting,
// and handing a row back to the main window.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/journal_dialog.h"
#include "app/journal_model.h"
#include "app/main_window.h"
#include "journal/csv_export.h"
#include "journal/journal.h"
#include "journal/journal_reader.h"
#include "journal/status_text.h"
#include "support/fixed_time.h"
#include "support/journal_rows.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

class JournalDialogTest : public QObject {
  Q_OBJECT

 private:
  // Each test gets a fresh temporary folder, so the journal file and any export start out absent
  // and are removed with the folder in cleanup.
  std::unique_ptr<QTemporaryDir> folder_;
  // The main window under test; it is rebuilt by OpenWindow and destroyed in cleanup or mid-test,
  // as filterAndExport does.
  std::unique_ptr<TfrmMain> window_;
  // Handles every message box shown during a test so a modal box cannot stall it;
  // anExportThatCannotBeWrittenSaysSo swaps it for one that records the box's text.
  std::unique_ptr<MessageBoxCloser> closer_;

  // Both the main window's settings and the test's own direct reads of the journal use this path,
  // so they see the same file.
  std::string JournalPath() const { return folder_->filePath(QStringLiteral("j.sqlite")).toStdString(); }

  // The settings come from SettingsFor for the given gateway, with JournalFile pointed into this
  // test's folder, so every send the window makes is journalled there.
  void OpenWindow(const std::string& gatewayUrl) {
    AppSettings settings = SettingsFor(gatewayUrl);
    settings.JournalFile = JournalPath();
    // The fixed send time makes the business number in the time cell's tooltip predictable for
    // ctrlJOpensItAndASendShowsUp.
    window_ = std::make_unique<TfrmMain>(settings, PosixConnectionFactory(),
                                         testing::SampleSendTime);
    window_->show();
    // Key clicks such as Ctrl+J reach the window only once it is active, so the helper fails early
    // if it never becomes active.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }

  // Send only fills the two boxes and clicks the button; it does not wait, so callers wait for the
  // row with QTRY_COMPARE or QTRY_VERIFY.
  void Send(const QString& number, const QString& message) {
    Control<QLineEdit>(window_.get(), "edtTel")->setText(number);
    Control<QPlainTextEdit>(window_.get(), "mmoSmsCon")->setPlainText(message);
    QTest::mouseClick(Control<QPushButton>(window_.get(), "btnSendSms"), Qt::LeftButton);
  }

  // Finds the journal table by its object name; every helper below reads rows through it.
  static QTableView* Table(const JournalDialog* dialog) {
    return Control<QTableView>(dialog, "tblJournal");
  }
  // The shown rows, each as "status|number|message|result".
  static QStringList Rows(const JournalDialog* dialog) {
    const QAbstractItemModel* model = Table(dialog)->model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
      QStringList cells;
      // Column 0 is skipped, so each row string starts at column 1; the four remaining columns
      // give the "status|number|message|result" shape.
      for (int column = 1; column < model->columnCount(); ++column)
        cells << model->index(row, column).data().toString();
      rows << cells.join(QLatin1Char('|'));
    }
    return rows;
  }
  // Reads the dialog the main window currently has open, so it is only usable after Ctrl+J,
  // ShowJournal or the context menu has opened one.
  QStringList Rows() const { return Rows(window_->OpenJournal()); }
  // Waits for the reads of the dialog's filters (after their pause) to end.
  static bool Settled(const JournalDialog* dialog) {
    // The table's model must be a JournalModel for Busy() to be reachable; the cast yields null
    // for any other model.
    const auto* model = qobject_cast<const JournalModel*>(Table(dialog)->model());
    // Settled means both the filter pause timer has stopped and the model has no read under way;
    // qWaitFor returns false after 10 seconds, which fails the caller's QVERIFY.
    return QTest::qWaitFor(
        [&] { return !model->Busy() && !Control<QTimer>(dialog, "tmrFilterPause")->isActive(); }, 10000);
  }
  // Chooses the row's "再次发送" from its context menu.
  static void Resend(JournalDialog* dialog, int row) {
    QTableView* table = Table(dialog);
    // The lambda is queued before the emit and finds the menu as the active popup when it runs,
    // because the menu is created by the dialog and no pointer to it is available here.
    QTimer::singleShot(0, dialog, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu);
      auto* action = menu->findChild<QAction*>(QStringLiteral("actResend"));
      QVERIFY(action);
      QCOMPARE(action->text(), QStringLiteral("再次发送"));
      action->trigger();
      menu->close();
    });
    // The request is emitted directly at the centre of the row's first cell, so the dialog's
    // handler resolves the position to that row.
    emit table->customContextMenuRequested(table->visualRect(table->model()->index(row, 0)).center());
  }

 private slots:
  void init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    // A new closer per test; cleanup resets it so no handler outlives its test.
    closer_ = std::make_unique<MessageBoxCloser>();
  }
  // The order matters: the window, which writes the journal, goes before the folder that holds the
  // journal file is removed.
  void cleanup() {
    closer_.reset();
    window_.reset();
    folder_.reset();
  }

  void ctrlJOpensItAndASendShowsUp() {
    testing::LoopbackPeer gateway = OkGateway("0 发送成功");
    OpenWindow(gateway.Url());
    // The shortcut goes to the main window; OpenJournal then returns the dialog it opened, or null
    // if none opened.
    QTest::keyClick(window_.get(), Qt::Key_J, Qt::ControlModifier);
    JournalDialog* dialog = window_->OpenJournal();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("发送记录"));
    QVERIFY(Settled(dialog));
    // No send has happened yet, so the fresh journal has no rows.
    QCOMPARE(Rows().size(), 0);

    Send(QStringLiteral("13800138000"), QStringLiteral("第一行\n第二行"));
    // The row appears only after the send has ended, hence QTRY; the message's line break is shown
    // as ↵ in the table.
    QTRY_COMPARE(Rows(), QStringList{QStringLiteral("已发送|13800138000|第一行↵第二行|0 发送成功")});
    const QModelIndex time = Table(dialog)->model()->index(0, JournalModel::kTime);
    QCOMPARE(time.data().toString().size(), 19);  // local time to the second
    QCOMPARE(time.data(Qt::ToolTipRole).toString(),
             QStringLiteral("业务号：20240301130509\n来源：window"));
  }

  // "再次发送" fills the main window's number and message boxes and sends
  // nothing by itself.
  void resendFillsTheMainWindowsBoxes() {
    testing::LoopbackPeer gateway = OkGateway("0");
    OpenWindow(gateway.Url());
    Send(QStringLiteral("13800138000"), QStringLiteral("第一行\n第二行"));
    window_->ShowJournal();
    QTRY_COMPARE(Rows().size(), 1);
    auto* number = Control<QLineEdit>(window_.get(), "edtTel");
    auto* message = Control<QPlainTextEdit>(window_.get(), "mmoSmsCon");
    // The send clears the number box, so any number found there afterwards can only come from
    // "再次发送".
    QCOMPARE(number->text(), QString());  // emptied by the send
    Resend(window_->OpenJournal(), 0);
    QCOMPARE(number->text(), QStringLiteral("13800138000"));
    QCOMPARE(message->toPlainText(), QStringLiteral("第一行\n第二行"));
    // Still one journal entry after the resend: filling the boxes did not start a second send.
    QCOMPARE(journal::Journal(JournalPath(), journal::Journal::Mode::Read).List().size(), 1u);
  }

  void contextMenuOfTheResultBoxOpensIt() {
    // Nothing is sent in this test, so this gateway address is never contacted.
    OpenWindow("http://127.0.0.1:9/sdk/send");
    auto* display = Control<QPlainTextEdit>(window_.get(), "mmoDisplay");
    // Same queued popup lookup as in Resend, here for the result box's own context menu.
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
    // A gateway reply starting with "=" is used so the spreadsheet-safe CSV must neutralise it, as
    // the check against the expected bytes shows.
    testing::LoopbackPeer first = OkGateway("=HYPERLINK(\"http://evil.example\")");
    OpenWindow(first.Url());
    Send(QStringLiteral("13800138000"), QStringLiteral("你好, \"world\""));
    testing::LoopbackPeer second = OkGateway("0");
    // A second window, with the second gateway, writes into the same journal file, so the dialog
    // has to show both windows' sends.
    window_.reset();
    OpenWindow(second.Url());
    Send(QStringLiteral("13900139000"), QStringLiteral("明天见"));
    window_->ShowJournal();
    JournalDialog* dialog = window_->OpenJournal();
    // The second send is newer, so it is row 0.
    QTRY_COMPARE(Rows().size(), 2);
    QVERIFY(Rows()[0].contains(QStringLiteral("明天见")));  // newest first

    auto* filter = Control<QLineEdit>(dialog, "edtFilter");
    // Each typed key restarts the filter pause; Settled waits for the pause and for the read that
    // follows it.
    QTest::keyClicks(filter, QStringLiteral("1380"));
    QVERIFY(Settled(dialog));
    QCOMPARE(Rows().size(), 1);
    QVERIFY(Rows()[0].contains(QStringLiteral("你好")));
    filter->setText(QStringLiteral("明天"));  // typed keys are ASCII only in Qt Test
    QVERIFY(Settled(dialog));
    QCOMPARE(Rows().size(), 1);
    QVERIFY(Rows()[0].contains(QStringLiteral("13900139000")));

    // What the filter shows, byte for byte as sms-journal --format csv
    // --spreadsheet-safe writes it, typed a moment ago or not, made 0600.
    filter->setText(QStringLiteral("1380"));
    const QString exported = folder_->filePath(QStringLiteral("out.csv"));
    // The file chooser is replaced by a lambda that returns a fixed path, so no dialog opens
    // during the test.
    dialog->ChooseExportFile = [&] { return exported; };
    QTest::mouseClick(Control<QPushButton>(dialog, "btnExportCsv"), Qt::LeftButton);
    auto* said = Control<QLabel>(dialog, "lblExport");
    QTRY_COMPARE(said->text(), QStringLiteral("已导出 1 行到 ") + exported);
    QFile file(exported);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The expected bytes are built with the same CSV functions over the same query: BOM, header,
    // then one row per entry the reader yields for "1380".
    std::string expected(journal::kUtf8ByteOrderMark);
    journal::AppendCsvHeader(expected, journal::CsvStyle::SpreadsheetSafe);
    journal::Query query;
    query.Text = "1380";
    journal::JournalReader(JournalPath()).ForEach(query, [&](const journal::Entry& entry) {
      // The comma operator discards AppendCsvRow's result and returns true for each entry.
      return journal::AppendCsvRow(expected, entry, journal::CsvStyle::SpreadsheetSafe), true;
    });
    QCOMPARE(file.readAll().toStdString(), expected);
    // A message holding a comma and quotes is quoted as a whole field, with each inner quote
    // doubled.
    QVERIFY(expected.find("\"你好, \"\"world\"\"\"") != std::string::npos);
    // The reply's leading "=" gets a prefixed apostrophe, and the field is quoted because it
    // contains quotes.
    QVERIFY(expected.find(",\"'=HYPERLINK(\"\"http://evil.example\"\")\",") != std::string::npos);
    struct stat info {};
    QCOMPARE(stat(exported.toLocal8Bit().constData(), &info), 0);
    // Masking with 0777 drops the file-type bits; 0600 leaves read and write for the owner only.
    QCOMPARE(info.st_mode & 0777, 0600u);
  }

  // Status, dates and batch narrow the rows as the text does; the result
  // column keeps room to be read at the window's size.
  void statusDateAndBatchFilters() {
    const std::string path = JournalPath();
    testing::AddJournalRows(path, 3000);
    // A dialog built from a path alone, without the main window, reading the 3000 rows the helper
    // added.
    JournalDialog dialog(path);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(Settled(&dialog));
    QTableView* table = Table(&dialog);
    // A gateway's usual failure, whole, beside the other columns.
    QVERIFY(table->columnWidth(JournalModel::kResult) >=
            table->fontMetrics().horizontalAdvance(
                QStringLiteral("Socket Error # 10061 Connection refused.")));

    const auto* model = qobject_cast<const JournalModel*>(table->model());
    const auto all = [&](const std::function<bool(const journal::Entry&)>& test) {
      // An empty model counts as false, so a filter that wrongly hides everything cannot pass
      // vacuously.
      if (model->rowCount() == 0) return false;
      for (int row = 0; row < model->rowCount(); ++row)
        if (!test(model->EntryAt(row))) return false;
      return true;
    };
    auto* status = Control<QComboBox>(&dialog, "cmbStatus");
    // The item is chosen by its shown word, while the entries are checked against the stored word
    // "failed".
    status->setCurrentIndex(status->findText(QStringLiteral("失败")));
    QVERIFY(Settled(&dialog));
    QVERIFY(all([](const journal::Entry& e) { return e.Status == "failed"; }));
    Control<QLineEdit>(&dialog, "edtBatch")->setText(QStringLiteral("batch-2"));
    QVERIFY(Settled(&dialog));
    QVERIFY(all([](const journal::Entry& e) { return e.Status == "failed" && e.BatchId == "batch-2"; }));
    // The status line stays empty while some rows match.
    QVERIFY(Control<QLabel>(&dialog, "lblStatus")->text().isEmpty());

    // Rows start on 2024-03-01 (UTC): a day before it has none, a range
    // around it all of them.
    Control<QDateEdit>(&dialog, "dteUntil")->setDate(QDate(2024, 2, 27));
    // The until date only applies once its check box is on.
    Control<QCheckBox>(&dialog, "chkUntil")->setChecked(true);
    QVERIFY(Settled(&dialog));
    // No row matches, so the model is empty and the status line below says so.
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(Control<QLabel>(&dialog, "lblStatus")->text(), QStringLiteral("没有符合条件的发送记录。"));
    // With until pushed to 9999-12-31 and since on 2024-02-27, the range covers every row, and the
    // status and batch filters still apply.
    Control<QDateEdit>(&dialog, "dteUntil")->setDate(QDate(9999, 12, 31));
    Control<QDateEdit>(&dialog, "dteSince")->setDate(QDate(2024, 2, 27));
    Control<QCheckBox>(&dialog, "chkSince")->setChecked(true);
    QVERIFY(Settled(&dialog));
    QVERIFY(all([](const journal::Entry& e) { return e.Status == "failed" && e.BatchId == "batch-2"; }));
    // With the failed and batch-2 filters still set, no matching row starts on or after
    // 2024-03-03.
    Control<QDateEdit>(&dialog, "dteSince")->setDate(QDate(2024, 3, 3));
    QVERIFY(Settled(&dialog));
    QCOMPARE(model->rowCount(), 0);
  }

  // The status filter offers every status in the window's words, each with
  // the tooltip that says what it means for sending again, from the one table
  // sms-journal's help shares; the column shows the same word and tooltip.
  void statusWordsAndTooltips() {
    const std::string path = JournalPath();
    testing::AddJournalRows(path, 50);
    JournalDialog dialog(path);
    QVERIFY(Settled(&dialog));
    auto* status = Control<QComboBox>(&dialog, "cmbStatus");
    const auto& texts = journal::StatusTexts();
    // One more item than there are status texts, because item 0, "全部状态", selects no status.
    QCOMPARE(status->count(), static_cast<int>(texts.size()) + 1);
    QCOMPARE(status->itemText(0), QStringLiteral("全部状态"));
    const QStringList labels = {QStringLiteral("发送中"), QStringLiteral("已发送"),
                                QStringLiteral("失败"), QStringLiteral("未发出"),
                                QStringLiteral("未知")};
    for (int i = 1; i < status->count(); ++i) {
      // Item i corresponds to status text i - 1 because of that leading item.
      const journal::StatusText& text = texts[static_cast<std::size_t>(i - 1)];
      QCOMPARE(status->itemText(i), labels[i - 1]);
      QCOMPARE(status->itemData(i).toString().toStdString(), std::string(text.Word));
      const QString tip = status->itemData(i, Qt::ToolTipRole).toString();
      QCOMPARE(tip.toStdString(), std::string(text.Tip));
      QVERIFY2(!tip.isEmpty(), qPrintable(labels[i - 1]));
    }
    // The tooltip for "未发出" tells the user a resend is safe.
    QVERIFY(status->itemData(status->findText(QStringLiteral("未发出")), Qt::ToolTipRole)
                .toString()
                .contains(QStringLiteral("可以放心重发")));

    const QAbstractItemModel* model = Table(&dialog)->model();
    QVERIFY(model->rowCount() > 0);
    for (int row = 0; row < model->rowCount(); ++row) {
      const QModelIndex cell = model->index(row, JournalModel::kStatus);
      // A find result above 0 means the cell's word is one of the status items rather than the
      // "全部状态" item at 0.
      const int at = status->findText(cell.data().toString());
      QVERIFY2(at > 0, qPrintable(cell.data().toString()));
      QCOMPARE(cell.data(Qt::ToolTipRole).toString(),
               status->itemData(at, Qt::ToolTipRole).toString());
    }
  }

  // An export to a place that cannot be written says where and why in a
  // message box, writes nothing, and leaves the export button usable.
  void anExportThatCannotBeWrittenSaysSo() {
    const std::string path = JournalPath();
    testing::AddJournalRows(path, 10);
    // The default closer is dropped so that only the recording closer below handles the error box.
    closer_.reset();
    QString shown;
    const MessageBoxCloser closer([&](QMessageBox* box) { shown = box->text(); });
    JournalDialog dialog(path);
    QVERIFY(Settled(&dialog));
    // A folder that is not there: no write permission that root would ignore.
    const QString exported = folder_->filePath(QStringLiteral("missing/out.csv"));
    dialog.ChooseExportFile = [&] { return exported; };
    auto* exportButton = Control<QPushButton>(&dialog, "btnExportCsv");
    QTest::mouseClick(exportButton, Qt::LeftButton);
    // The export fails asynchronously, so the test waits for exactly one box.
    QTRY_COMPARE(closer.Count(), 1);
    QVERIFY2(shown.startsWith(QStringLiteral("无法写入 ") + exported + QStringLiteral("：")),
             qPrintable(shown));
    // The box must go on past the colon, so it gives a reason and not just the path.
    QVERIFY(shown.size() > (QStringLiteral("无法写入 ") + exported + QStringLiteral("：")).size());
    QVERIFY(Control<QLabel>(&dialog, "lblExport")->text().isEmpty());
    QVERIFY(!QFile::exists(exported));
    // The button may stay disabled while the failed export winds down, hence QTRY_VERIFY.
    QTRY_VERIFY(exportButton->isEnabled());
  }

  // Off, unreadable, or not there yet: only the first two are problems.
  void journalOffOrUnreadableSaysSo() {
    // A non-empty file that is not a journal is the unreadable case.
    const QString notes = folder_->filePath(QStringLiteral("notes.txt"));
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a journal, but long enough to be taken for a database header\n");
    file.close();
    // An empty path means the journal is off, and the message names the JournalFile setting; the
    // text file shows its own path; a missing file shows no problem.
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
      QVERIFY(Settled(&dialog));
      auto* problem = Control<QLabel>(&dialog, "lblProblem");
      QVERIFY(problem);
      // The problem label is hidden exactly when no text is expected; for the missing file,
      // contains() with an empty string always passes.
      QCOMPARE(problem->isHidden(), c.shown.isEmpty());
      QVERIFY(problem->text().contains(c.shown));
      // Export is disabled only while a problem is shown.
      QCOMPARE(Control<QPushButton>(&dialog, "btnExportCsv")->isEnabled(), c.shown.isEmpty());
      QCOMPARE(Table(&dialog)->model()->rowCount(), 0);
    }
  }
};

WINDOW_TEST_CLASS(JournalDialogTest);

}  // namespace tarvexo::window_test

#include "journal_dialog_test.moc"
