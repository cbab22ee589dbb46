// The "群发短信" window: opened by Ctrl+B, from the result box's context menu
// and with a file named on the command line; the file chosen, its encoding
// and columns found or chosen, a template filled; the check's counts, the
// refused rows by their lines (saved whole as CSV), and the preview.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "app/batch_check_worker.h"
#include "app/batch_preview_model.h"
#include "app/batch_window.h"
#include "app/main_window.h"
#include "app/start_up.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

namespace {

// Six rows: three to send (one of them a duplicate), three refused.
constexpr char kBadRows[] =
    "number,message\n"
    "13800138000,你好\n"
    ",没有号码\n"
    "138oo138000,\"号码,有字母\"\n"
    "13900139000,\n"
    "13800138000,你好\n"
    "139 0013 9000,Hello [world]\n";

// The window's counts: rows, to send, refused, duplicates, SMS.
QString Counts(const BatchWindow* window) {
  QStringList counts;
  for (const char* name : {"lblRows", "lblToSend", "lblRefused", "lblDuplicates", "lblSegments"})
    counts << Control<QLabel>(window, name)->text();
  return counts.join(QLatin1Char(' '));
}

// The preview's rows, each as "line|number|SMS|message".
QStringList Preview(const BatchWindow* window) {
  const QAbstractItemModel* model = Control<QTableView>(window, "tblPreview")->model();
  QStringList rows;
  for (int row = 0; row < model->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < model->columnCount(); ++column)
      cells << model->index(row, column).data().toString();
    rows << cells.join(QLatin1Char('|'));
  }
  return rows;
}

// The listed refused rows, each as "line|reason".
QStringList Problems(const BatchWindow* window) {
  const auto* table = Control<QTableWidget>(window, "tblProblems");
  QStringList rows;
  for (int row = 0; row < table->rowCount(); ++row)
    rows << table->item(row, 0)->text() + QLatin1Char('|') + table->item(row, 1)->text();
  return rows;
}

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Waits for the check, and for the window to lay out what it shows.
bool Settled(const BatchWindow* window) {
  if (!QTest::qWaitFor([window] { return !window->Checking(); }, 20000)) return false;
  QCoreApplication::processEvents();
  return true;
}

bool SendEnabled(const BatchWindow* window) {
  return Control<QPushButton>(window, "btnSend")->isEnabled();
}

}  // namespace

class BatchWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<TfrmMain> main_;
  std::unique_ptr<BatchWindow> batch_;

  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = folder_->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    return path;
  }

  // A window of its own, checking the file.
  BatchWindow* Open(const QString& path) {
    batch_ = std::make_unique<BatchWindow>();
    batch_->show();
    batch_->OpenFile(path);
    return batch_.get();
  }

  void OpenMainWindow() {
    main_ = std::make_unique<TfrmMain>(SettingsFor("http://127.0.0.1:9/sdk/send"));
    main_->show();
    QVERIFY(QTest::qWaitForWindowActive(main_.get()));
  }

 private slots:
  void init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
  }
  void cleanup() {
    batch_.reset();
    main_.reset();
    folder_.reset();
  }

  void fileArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::newRow("none") << QStringList{"sms-demo"} << QString();
    QTest::newRow("a file") << QStringList{"sms-demo", "list.csv"} << "list.csv";
    QTest::newRow("after an option Qt left") << QStringList{"sms-demo", "--x", "a.csv", "b.csv"}
                                             << "a.csv";
    QTest::newRow("after --") << QStringList{"sms-demo", "--", "-a.csv"} << "-a.csv";
    QTest::newRow("-- alone") << QStringList{"sms-demo", "--"} << QString();
  }
  void fileArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QCOMPARE(BatchFileArgument(arguments), file);
  }

  // sms-demo FILE: the main window as always, and the batch window over it
  // checking the file.
  void aFileNamedAtStartIsOpenedOverTheMainWindow() {
    const QString path = Write(QStringLiteral("list.csv"), kBadRows);
    main_ = StartMainWindow({SettingsFor("http://127.0.0.1:9/sdk/send"), {}, {}}, nullptr, path);
    QVERIFY(main_->isVisible());
    BatchWindow* batch = main_->OpenBatch();
    QVERIFY(batch);
    QVERIFY(QTest::qWaitForWindowExposed(batch));
    QCOMPARE(batch->windowTitle(), QStringLiteral("群发短信"));
    QCOMPARE(batch->File(), path);
    QCOMPARE(Control<QLineEdit>(batch, "edtFile")->text(), path);
    const QPoint middle = batch->frameGeometry().center() - main_->frameGeometry().center();
    QVERIFY2(qAbs(middle.x()) <= 1 && qAbs(middle.y()) <= 1, "not centred over the main window");
    QVERIFY(Settled(batch));
    QCOMPARE(Counts(batch), QStringLiteral("6 3 3 1 3"));
  }

  // One window: Ctrl+B and the context menu bring the open one forward.
  void ctrlBAndTheContextMenuOpenOneWindow() {
    OpenMainWindow();
    QTest::keyClick(main_.get(), Qt::Key_B, Qt::ControlModifier);
    BatchWindow* batch = main_->OpenBatch();
    QVERIFY(batch);
    QVERIFY(QTest::qWaitForWindowExposed(batch));
    QVERIFY(!SendEnabled(batch));
    main_->activateWindow();
    auto* display = Control<QPlainTextEdit>(main_.get(), "mmoDisplay");
    QTimer::singleShot(0, this, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu);
      auto* action = menu->findChild<QAction*>(QStringLiteral("actShowBatch"));
      QVERIFY(action);
      QCOMPARE(action->text(), QStringLiteral("群发短信…"));
      action->trigger();
      menu->close();
    });
    emit display->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(main_->OpenBatch(), batch);
    QCOMPARE(main_->findChildren<BatchWindow*>().size(), 1);
    QTRY_COMPARE(QApplication::activeWindow(), batch);
  }

  void theChooserOpensAFile() {
    const QString path = Write(QStringLiteral("chosen.csv"), kBadRows);
    batch_ = std::make_unique<BatchWindow>();
    batch_->show();
    batch_->ChooseFile = [&] { return path; };
    QTest::mouseClick(Control<QPushButton>(batch_.get(), "btnChooseFile"), Qt::LeftButton);
    QCOMPARE(batch_->File(), path);
    QVERIFY(Settled(batch_.get()));
    QCOMPARE(Counts(batch_.get()), QStringLiteral("6 3 3 1 3"));
    QVERIFY(SendEnabled(batch_.get()));

    // Without the main window there is no account to send as: a box says so.
    QTRY_VERIFY(batch_->Standing().has_value());
    auto* send = Control<QPushButton>(batch_.get(), "btnSend");
    const MessageBoxCloser closer([](QMessageBox* box) {
      QVERIFY(box->text().contains(QStringLiteral("sms-send --batch")));
    });
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(closer.Count(), 1);
    QVERIFY(!batch_->Running());
  }

  void countsRefusedRowsAndPreviewOfAFileWithBadRows() {
    BatchWindow* batch = Open(Write(QStringLiteral("bad.csv"), kBadRows));
    QVERIFY(Settled(batch));
    QCOMPARE(Counts(batch), QStringLiteral("6 3 3 1 3"));
    QCOMPARE(Problems(batch), (QStringList{
                                  QStringLiteral("3|the number is empty"),
                                  QStringLiteral("4|the number \"138oo138000\" holds \"o\""),
                                  QStringLiteral("5|the message is empty"),
                              }));
    QCOMPARE(Preview(batch), (QStringList{
                                 QStringLiteral("2|13800138000|1|你好"),
                                 QStringLiteral("6|13800138000|1|你好"),
                                 QStringLiteral("7|13900139000|1|Hello [world]"),
                             }));
    const QModelIndex duplicate =
        Control<QTableView>(batch, "tblPreview")->model()->index(1, BatchPreviewModel::kLine);
    QVERIFY(duplicate.data(Qt::ToolTipRole).toString().contains(QStringLiteral("第 2 行")));
    QCOMPARE(Control<QLabel>(batch, "lblEncoding")->text(), QStringLiteral("检测到 UTF-8"));
    QVERIFY(!Control<QLabel>(batch, "lblFault")->isVisible());
    QVERIFY(SendEnabled(batch));

    // Skipping duplicates refuses the second 你好.
    Control<QCheckBox>(batch, "chkSkipDuplicates")->click();
    QVERIFY(Settled(batch));
    QCOMPARE(Counts(batch), QStringLiteral("6 2 4 1 2"));
    QCOMPARE(Problems(batch).last(), QStringLiteral("6|the same number and message as line 2"));
    QCOMPARE(Preview(batch).size(), 2);
  }

  // Every refused row, with its line, its reason and its cells, as a
  // spreadsheet opens it.
  void theRefusedRowsAreSavedAsCsv() {
    BatchWindow* batch = Open(Write(QStringLiteral("bad.csv"), kBadRows));
    QVERIFY(Settled(batch));
    const QString saved = folder_->filePath(QStringLiteral("problems.csv"));
    batch->ChooseProblemsFile = [&] { return saved; };
    QTest::mouseClick(Control<QPushButton>(batch, "btnSaveProblems"), Qt::LeftButton);
    QTRY_COMPARE(Control<QLabel>(batch, "lblSavedProblems")->text(),
                 QStringLiteral("已保存 3 行到 ") + saved);
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray("\xEF\xBB\xBF行,原因,number,message\r\n"
                        "3,the number is empty,,没有号码\r\n"
                        "4,\"the number \"\"138oo138000\"\" holds \"\"o\"\"\","
                        "138oo138000,\"号码,有字母\"\r\n"
                        "5,the message is empty,13900139000,\r\n"));
    QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
  }

  // The list shows the first hundred; the file has them all.
  void aHundredRefusedRowsAreListedAndAllSaved() {
    QByteArray bytes = "number,message\n13800138000,ok\n";
    for (int i = 0; i < 150; ++i) bytes += "12,too short\n";
    BatchWindow* batch = Open(Write(QStringLiteral("many.csv"), bytes));
    QVERIFY(Settled(batch));
    QCOMPARE(Counts(batch), QStringLiteral("151 1 150 0 1"));
    QCOMPARE(Control<QTableWidget>(batch, "tblProblems")->rowCount(), BatchWindow::kShownProblems);
    QCOMPARE(Problems(batch).first(),
             QStringLiteral("3|the number \"12\" has 2 digits; a number has 3 to 20"));
    QCOMPARE(Control<QLabel>(batch, "lblMoreProblems")->text(),
             QStringLiteral("只列出前 100 行，其余 50 行见保存的 CSV。"));
    const QString saved = folder_->filePath(QStringLiteral("all.csv"));
    batch->ChooseProblemsFile = [&] { return saved; };
    QTest::mouseClick(Control<QPushButton>(batch, "btnSaveProblems"), Qt::LeftButton);
    QTRY_VERIFY(Control<QLabel>(batch, "lblSavedProblems")->text().startsWith(
        QStringLiteral("已保存 150 行")));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count("\r\n"), 151);
  }

  // A template with the header's columns as placeholders, inserted from the
  // menu or typed; a placeholder that names no column stops the file.
  void aTemplateFilledFromTheColumns() {
    BatchWindow* batch = Open(Write(QStringLiteral("parcels.csv"),
                                    "手机号码,姓名,单号\r\n"
                                    "138 0013 8000,张三,SF1001\r\n"
                                    "13900139000,,SF1002\r\n"));
    QVERIFY(Settled(batch));
    // No message column: the file cannot be sent as it is.
    QVERIFY(Control<QLabel>(batch, "lblFault")->text().startsWith(
        QStringLiteral("第 1 行：the header has no message column")));
    QVERIFY(!SendEnabled(batch));
    QCOMPARE(Items(Control<QComboBox>(batch, "cmbNumberColumn")),
             (QStringList{"自动", "手机号码", "姓名", "单号"}));

    Control<QRadioButton>(batch, "rdoTemplate")->click();
    QVERIFY(Settled(batch));
    auto* menu = Control<QMenu>(batch, "mnuColumns");
    QStringList offered;
    for (const QAction* action : menu->actions()) offered << action->text();
    QCOMPARE(offered, (QStringList{"{手机号码}", "{姓名}", "{单号}"}));
    auto* text = Control<QPlainTextEdit>(batch, "edtTemplate");
    menu->actions()[1]->trigger();
    text->insertPlainText(QStringLiteral("您好，您的包裹"));
    menu->actions()[2]->trigger();
    text->insertPlainText(QStringLiteral("已到。"));
    QCOMPARE(text->toPlainText(), QStringLiteral("{姓名}您好，您的包裹{单号}已到。"));
    QVERIFY(batch->Checking());  // waits for the typing to pause
    QVERIFY(Settled(batch));
    QCOMPARE(Preview(batch), QStringList{QStringLiteral("2|13800138000|1|张三您好，您的包裹SF1001已到。")});
    QCOMPARE(Problems(batch), QStringList{QStringLiteral("3|the column 姓名 is empty")});
    QCOMPARE(Items(Control<QComboBox>(batch, "cmbNumberColumn")).first(),
             QStringLiteral("自动：手机号码"));
    QVERIFY(SendEnabled(batch));

    text->setPlainText(QStringLiteral("{名字}您好"));
    QVERIFY(Settled(batch));
    QVERIFY(Control<QLabel>(batch, "lblFault")->text().contains(QStringLiteral("名字")));
    QCOMPARE(Preview(batch).size(), 0);
    QVERIFY(!SendEnabled(batch));
  }

  // Two columns could hold the number: the check says so, and one chosen
  // from the header settles it.
  void aColumnChosenFromTheHeader() {
    BatchWindow* batch =
        Open(Write(QStringLiteral("two.csv"), "电话,手机,内容\n010-8888,13800138000,你好\n"));
    QVERIFY(Settled(batch));
    QCOMPARE(Control<QLabel>(batch, "lblFault")->text(),
             QStringLiteral("第 1 行：the columns \"电话\" and \"手机\" could both be the number "
                            "column: choose one"));
    auto* number = Control<QComboBox>(batch, "cmbNumberColumn");
    number->setCurrentIndex(number->findText(QStringLiteral("手机")));
    QVERIFY(Settled(batch));
    QVERIFY(!Control<QLabel>(batch, "lblFault")->isVisible());
    QCOMPARE(Preview(batch), QStringList{QStringLiteral("2|13800138000|1|你好")});
    QCOMPARE(Items(Control<QComboBox>(batch, "cmbMessageColumn")).first(),
             QStringLiteral("自动：内容"));
    QVERIFY(SendEnabled(batch));
  }

  // A file that is not UTF-8 is read as GB18030, and the window says so; an
  // encoding chosen by hand is taken at its word.
  void aFileThatIsNotUtf8IsReadAsGb18030() {
    // "手机号码,内容\r\n13800138000,你好\r\n" in GB18030.
    BatchWindow* batch = Open(Write(QStringLiteral("gbk.csv"),
                                    "\xCA\xD6\xBB\xFA\xBA\xC5\xC2\xEB,\xC4\xDA\xC8\xDD\r\n"
                                    "13800138000,\xC4\xE3\xBA\xC3\r\n"));
    QVERIFY(Settled(batch));
    QCOMPARE(Control<QLabel>(batch, "lblEncoding")->text(),
             QStringLiteral("文件不是 UTF-8，已按 GB18030（GBK）读取"));
    QCOMPARE(Preview(batch), QStringList{QStringLiteral("2|13800138000|1|你好")});
    QVERIFY(SendEnabled(batch));

    auto* encoding = Control<QComboBox>(batch, "cmbEncoding");
    encoding->setCurrentIndex(encoding->findText(QStringLiteral("UTF-8")));
    QVERIFY(Settled(batch));
    QVERIFY(Control<QLabel>(batch, "lblFault")->text().startsWith(
        QStringLiteral("第 1 行：not UTF-8")));
    QCOMPARE(Control<QLabel>(batch, "lblEncoding")->text(), QString());
    QVERIFY(!SendEnabled(batch));
  }

  void aFileThatCannotBeReadCannotBeSent() {
    BatchWindow* batch = Open(folder_->filePath(QStringLiteral("missing.csv")));
    QVERIFY(Settled(batch));
    QCOMPARE(Control<QLabel>(batch, "lblFault")->text(),
             QStringLiteral("cannot read: No such file or directory"));
    QCOMPARE(Counts(batch), QStringLiteral("– – – – –"));
    QVERIFY(!SendEnabled(batch));
  }

  // The view is given a page of rows at a time as it scrolls.
  void thePreviewGrowsByPages() {
    QByteArray bytes = "number,message\n";
    for (int i = 0; i < 1200; ++i) bytes += "13800138000,row " + QByteArray::number(i) + "\n";
    BatchWindow* batch = Open(Write(QStringLiteral("long.csv"), bytes));
    QVERIFY(Settled(batch));
    QAbstractItemModel* model = Control<QTableView>(batch, "tblPreview")->model();
    QCOMPARE(model->rowCount(), BatchPreviewModel::kPageRows);
    Control<QTableView>(batch, "tblPreview")->scrollToBottom();
    QTRY_COMPARE(model->rowCount(), 2 * BatchPreviewModel::kPageRows);
    while (model->canFetchMore({})) model->fetchMore({});
    QCOMPARE(model->rowCount(), 1200);
    QCOMPARE(model->index(1199, BatchPreviewModel::kMessage).data().toString(),
             QStringLiteral("row 1199"));
  }

  // While a check runs the window shows its progress and can stop it. The
  // file is a FIFO, so the check waits for each piece this test writes.
  void aCheckUnderWayShowsItsProgressAndCanBeCancelled() {
    const QString fifo = folder_->filePath(QStringLiteral("slow.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    BatchWindow* batch = Open(fifo);
    QFile writer(fifo);
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));  // once the check opens it
    QVERIFY(writer.write("number,message\n13800138000,a\n") > 0);
    auto* cancel = Control<QPushButton>(batch, "btnCancelCheck");
    QTRY_VERIFY(cancel->isVisible());
    QVERIFY(Control<QProgressBar>(batch, "prgCheck")->isVisible());
    QVERIFY(Control<QLabel>(batch, "lblCheckState")->text().startsWith(QStringLiteral("正在检查")));
    QVERIFY(!SendEnabled(batch));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(writer.write("13900139000,b\n") > 0);  // the check hears of the cancel after a piece
    writer.close();
    QVERIFY(Settled(batch));
    QVERIFY(!batch->LastCheck());
    QCOMPARE(Control<QLabel>(batch, "lblCheckState")->text(),
             QStringLiteral("检查已取消；“重新检查”再读一遍。"));
    QVERIFY(!cancel->isVisible());
    QVERIFY(!SendEnabled(batch));
  }

  // A check started while another runs stops it: only the newest ends.
  void aNewerCheckStopsTheOlderOne() {
    const QString first = Write(QStringLiteral("a.csv"), "number,message\n13800138000,a\n");
    const QString second = Write(QStringLiteral("b.csv"), "number,message\n13900139000,b\n");
    BatchCheckWorker worker;
    QSignalSpy ended(&worker, &BatchCheckWorker::Ended);
    worker.Start(first, {});
    worker.Start(second, {});
    QVERIFY(ended.wait(10000));
    QTest::qWait(50);
    QCOMPARE(ended.size(), 1);
    const auto result = ended.first().first().value<std::shared_ptr<const BatchCheckResult>>();
    QCOMPARE(result->File, second);
    QVERIFY(!worker.Busy());

    // Stopped by the user, a check ends cancelled.
    const auto cancelled =
        CheckBatchFile(first, {}, [](std::uint64_t, std::uint64_t) { return false; });
    QVERIFY(cancelled->Cancelled);
    QVERIFY(!cancelled->Batch);
  }
};

WINDOW_TEST_CLASS(BatchWindowTest);

}  // namespace tarvexo::window_test

#include "batch_window_test.moc"
