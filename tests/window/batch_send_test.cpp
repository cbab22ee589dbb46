// The "群发短信" window's sending: a list sent to a gateway on the loopback
// with its progress, counts and results table agreeing with the journal;
// Pause and Stop with posts in flight; the rows that did not succeed saved as
// CSV; the offer to continue a batch that a stop or a killed run left
// unfinished; and closing during a run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

#include "app/batch_check_worker.h"
#include "app/batch_window.h"
#include "app/main_window.h"
#include "journal/journal.h"
#include "support/batch_gateway.h"
#include "support/fixed_time.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

namespace {

// Four rows to send, one refused (line 4); the gateway refuses the number
// ending in 4 (line 5).
constexpr char kList[] =
    "number,message\n"
    "13800138000,one\n"
    "13800138001,two\n"
    ",three\n"
    "13800138004,four\n"
    "13800138002,five\n";

constexpr char kAccount[] = "acc";

// The results table's rows, each as "line|status", in the order shown.
QStringList Results(const BatchWindow* window) {
  const QAbstractItemModel* model = Control<QTableView>(window, "tblResults")->model();
  QStringList rows;
  for (int row = 0; row < model->rowCount(); ++row)
    rows << model->index(row, 0).data().toString() + QLatin1Char('|') +
                model->index(row, 2).data().toString();
  rows.sort();
  return rows;
}

// The counts of the outcomes: sent, failed, not sent, unknown, sent before.
QString Outcomes(const BatchWindow* window) {
  QStringList counts;
  for (const char* name : {"lblSent", "lblFailed", "lblNotSent", "lblUnknown", "lblSkipped"})
    counts << Control<QLabel>(window, name)->text();
  return counts.join(QLatin1Char(' '));
}

// How often the gateway had each number.
std::map<std::string, int> PostsByNumber(const BatchGateway& gateway) {
  std::map<std::string, int> posts;
  for (const std::string& body : gateway.Bodies()) {
    const std::size_t at = body.find("aimcodes=") + 9;
    ++posts[body.substr(at, body.find('&', at) - at)];
  }
  return posts;
}

}  // namespace

class BatchSendTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  std::unique_ptr<BatchWindow> batch_;
  std::unique_ptr<TfrmMain> main_;

  std::string JournalFile() const {
    return folder_->filePath(QStringLiteral("journal.sqlite")).toStdString();
  }

  QString WriteList() {
    const QString path = folder_->filePath(QStringLiteral("list.csv"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(kList);
    return path;
  }

  AppSettings Settings(const BatchGateway& gateway) const {
    AppSettings settings = SettingsFor(gateway.Url());
    settings.JournalFile = JournalFile();
    settings.PresetAccountName = kAccount;
    settings.ReadTimeout = 30000;  // the gated gateway holds its answers
    return settings;
  }

  // A window of its own sending to the gateway, with the list checked and
  // what the journal holds of it read.
  BatchWindow* Open(const BatchGateway& gateway, const QString& list) {
    batch_ = std::make_unique<BatchWindow>();
    batch_->Sending = [settings = Settings(gateway)] {
      return std::optional<BatchSending>(
          BatchSending{settings, "123456", PosixConnectionFactory(), testing::SampleSendTime});
    };
    batch_->ConfirmSend = [](const QString&) { return true; };
    batch_->show();
    return Reopen(list);
  }

  BatchWindow* Reopen(const QString& list) {
    QSignalSpy read(batch_.get(), &BatchWindow::StandingRead);
    batch_->OpenFile(list);
    if (!read.wait(20000)) return nullptr;
    return batch_.get();
  }

  static bool Send(BatchWindow* batch) {
    auto* send = Control<QPushButton>(batch, "btnSend");
    if (!send->isEnabled()) return false;
    send->click();
    return batch->Running();
  }

  // Waits for the run to end and for what the journal then holds to be read.
  static bool WaitForEnd(BatchWindow* batch) {
    return QTest::qWaitFor([batch] { return !batch->Running() && !batch->Checking(); }, 30000);
  }

  // The latest journal entry's status of each line of the batch.
  std::map<int, QString> JournalStatuses(const std::string& batchId) const {
    journal::Journal journal(JournalFile(), journal::Journal::Mode::Read);
    std::map<int, QString> statuses;
    for (const auto& [line, entry] : journal.LatestByLine(batchId))
      statuses[static_cast<int>(line)] = QString::fromStdString(entry.Status);
    return statuses;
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

  // The progress reaches the end, the counts and the results table say
  // what the journal holds, and each row went out once.
  void sendsTheListAndTheResultsAgreeWithTheJournal() {
    BatchGateway gateway;
    BatchWindow* batch = Open(gateway, WriteList());
    QVERIFY(batch);
    QVERIFY(!Control<QWidget>(batch, "grpUnfinished")->isVisible());
    Control<QSpinBox>(batch, "spnParallel")->setValue(3);
    QVERIFY(Send(batch));
    QVERIFY(WaitForEnd(batch));

    const auto* progress = Control<QProgressBar>(batch, "prgSend");
    QCOMPARE(progress->maximum(), 4);
    QCOMPARE(progress->value(), 4);
    QCOMPARE(Outcomes(batch), QStringLiteral("3 1 0 0 0"));
    QVERIFY(Control<QLabel>(batch, "lblSendState")->text().startsWith(QStringLiteral("发送完成")));
    QCOMPARE(Results(batch), (QStringList{"2|已发送", "3|已发送", "4|不发送", "5|失败", "6|已发送"}));
    const std::map<int, QString> journal = JournalStatuses(batch->LastCheck()->Batch->Sha256());
    QCOMPARE(journal,
             (std::map<int, QString>{{2, "sent"}, {3, "sent"}, {5, "failed"}, {6, "sent"}}));
    QCOMPARE(PostsByNumber(gateway),
             (std::map<std::string, int>{
                 {"13800138000", 1}, {"13800138001", 1}, {"13800138002", 1}, {"13800138004", 1}}));

    // The filter shows the rows that did not succeed.
    auto* filter = Control<QComboBox>(batch, "cmbResultFilter");
    filter->setCurrentIndex(filter->findData(-2));
    QCOMPARE(Results(batch), QStringList{"5|失败"});
    // The failed row leaves the batch unfinished: continuing it is offered.
    QVERIFY(Control<QWidget>(batch, "grpUnfinished")->isVisible());
    QCOMPARE(Control<QPushButton>(batch, "btnSend")->text(), QStringLiteral("继续发送…"));
  }

  // A pause starts no new post; the one in flight ends; the resume sends
  // the rest.
  void aPauseHoldsTheRowsUntilTheResume() {
    BatchGateway gateway(true);
    BatchWindow* batch = Open(gateway, WriteList());
    QVERIFY(batch);
    QVERIFY(Send(batch));
    QTRY_COMPARE_WITH_TIMEOUT(gateway.Posts(), 1, 20000);
    auto* pause = Control<QPushButton>(batch, "btnPause");
    QTest::mouseClick(pause, Qt::LeftButton);
    QCOMPARE(pause->text(), QStringLiteral("继续"));
    auto* state = Control<QLabel>(batch, "lblSendState");
    QCOMPARE(state->text(), QStringLiteral("正在暂停…还有 1 行在发送"));
    gateway.Release(1);
    QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("已暂停"), 20000);
    QCOMPARE(Outcomes(batch), QStringLiteral("1 0 0 0 0"));
    gateway.Open();
    // Paused, nothing more goes out, whatever the gateway would take.
    QTest::qWait(3 * BatchWindow::kRunUpdateMs);
    QCOMPARE(gateway.Posts(), 1);
    QVERIFY(batch->Running());

    QTest::mouseClick(pause, Qt::LeftButton);
    QVERIFY(WaitForEnd(batch));
    QCOMPARE(Outcomes(batch), QStringLiteral("3 1 0 0 0"));
    QCOMPARE(gateway.Posts(), 4);
  }

  // A stop lets the post in flight end and sends nothing more; the rest are
  // saved as CSV, and continuing the batch later sends each of them once.
  void aStopLeavesTheRestToSaveAndToContinue() {
    BatchGateway gateway(true);
    const QString list = WriteList();
    BatchWindow* batch = Open(gateway, list);
    QVERIFY(batch);
    QVERIFY(Send(batch));
    QTRY_COMPARE_WITH_TIMEOUT(gateway.Posts(), 1, 20000);
    QTest::mouseClick(Control<QPushButton>(batch, "btnStop"), Qt::LeftButton);
    gateway.Release(1);
    QVERIFY(WaitForEnd(batch));
    QCOMPARE(gateway.Posts(), 1);
    QCOMPARE(Outcomes(batch), QStringLiteral("1 0 3 0 0"));
    QVERIFY(Control<QLabel>(batch, "lblSendState")->text().startsWith(QStringLiteral("已停止")));
    QCOMPARE(Results(batch), (QStringList{"2|已发送", "3|未发送", "4|不发送", "5|未发送", "6|未发送"}));

    const QString saved = folder_->filePath(QStringLiteral("unsent.csv"));
    batch->ChooseUnsentFile = [&] { return saved; };
    QTest::mouseClick(Control<QPushButton>(batch, "btnExportUnsent"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        Control<QLabel>(batch, "lblExported")->text().startsWith(QStringLiteral("已保存 3 行")), 20000);
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stopped = "没有发送：发送在这一行之前停止了";
    QCOMPARE(file.readAll(), "\xEF\xBB\xBF" "number,message,状态,结果\r\n"
                             "13800138001,two,未发送," + stopped + "\r\n"
                             "13800138004,four,未发送," + stopped + "\r\n"
                             "13800138002,five,未发送," + stopped + "\r\n");
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The batch is offered to be continued, in this window or a new one.
    QVERIFY(Control<QWidget>(batch, "grpUnfinished")->isVisible());
    batch = Reopen(list);
    QVERIFY(batch);
    QVERIFY(Control<QLabel>(batch, "lblUnfinished")->text().contains(QStringLiteral("还没发过 3 行")));
    QCOMPARE(Control<QPushButton>(batch, "btnSend")->text(), QStringLiteral("继续发送…"));
    gateway.Open();
    QVERIFY(Send(batch));
    QVERIFY(WaitForEnd(batch));
    QCOMPARE(Outcomes(batch), QStringLiteral("2 1 0 0 1"));
    QCOMPARE(Results(batch), (QStringList{"2|之前已发送", "3|已发送", "4|不发送", "5|失败", "6|已发送"}));
    QCOMPARE(PostsByNumber(gateway),
             (std::map<std::string, int>{
                 {"13800138000", 1}, {"13800138001", 1}, {"13800138002", 1}, {"13800138004", 1}}));
  }

  // A run killed with a post in flight leaves its row unknown: the window
  // lists it, continues without it, and sends it again only when told to.
  void aKilledRunIsOfferedToBeContinued() {
    BatchGateway gateway;
    const QString list = WriteList();
    BatchWindow* batch = Open(gateway, list);
    QVERIFY(batch);
    const std::string batchId = batch->LastCheck()->Batch->Sha256();
    const std::string journalFile = JournalFile();
    const std::string url = gateway.Url();
    const pid_t child = fork();
    if (child == 0) {
      // The killed run: line 2 sent, line 3 posting when the kill came.
      journal::Journal journal(journalFile);
      journal::NewSend send{"sms-send", url, kAccount, "13800138000", "one", "", batchId, 2};
      journal.FinishSend(journal.BeginSend(send), journal::Status::Sent, "0");
      send.Number = "13800138001";
      send.Message = "two";
      send.BatchLine = 3;
      journal.BeginSend(send);
      raise(SIGKILL);
      _exit(1);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));

    batch = Reopen(list);
    QVERIFY(batch);
    QVERIFY(Control<QWidget>(batch, "grpUnfinished")->isVisible());
    const QString said = Control<QLabel>(batch, "lblUnfinished")->text();
    QVERIFY2(said.contains(QStringLiteral("已发送 1 行，失败 0 行，未发送 0 行，状态未知 1 行，还没发过 2 行")),
             qPrintable(said));
    auto* unknown = Control<QListWidget>(batch, "lstUnknown");
    QCOMPARE(unknown->count(), 1);
    QCOMPARE(unknown->item(0)->text(), QStringLiteral("第 3 行：13800138001  two"));
    auto* resend = Control<QCheckBox>(batch, "chkResendUnknown");
    QVERIFY(resend->isVisible());
    QVERIFY(!resend->isChecked());

    // Continued: the unknown row stays out.
    QVERIFY(Send(batch));
    QVERIFY(WaitForEnd(batch));
    QCOMPARE(Results(batch), (QStringList{"2|之前已发送", "3|之前未知", "4|不发送", "5|失败", "6|已发送"}));
    QCOMPARE(PostsByNumber(gateway),
             (std::map<std::string, int>{{"13800138002", 1}, {"13800138004", 1}}));

    // Told to, it sends the unknown row again (and the failed one).
    QVERIFY(resend->isVisible());
    resend->setChecked(true);
    QVERIFY(Send(batch));
    QVERIFY(WaitForEnd(batch));
    QCOMPARE(Results(batch), (QStringList{"2|之前已发送", "3|已发送", "4|不发送", "5|失败", "6|之前已发送"}));
    QCOMPARE(PostsByNumber(gateway),
             (std::map<std::string, int>{
                 {"13800138001", 1}, {"13800138002", 1}, {"13800138004", 2}}));
  }

  // Closing the program during a run asks; yes stops the run, and the
  // windows close once the post in flight has ended.
  void closingDuringARunAsksAndLetsThePostInFlightEnd() {
    BatchGateway gateway(true);
    main_ = std::make_unique<TfrmMain>(Settings(gateway));
    main_->show();
    main_->ShowBatch(WriteList());
    QPointer<BatchWindow> batch = main_->OpenBatch();
    QVERIFY(batch);
    batch->ConfirmSend = [](const QString&) { return true; };
    int asked = 0;
    batch->ConfirmStop = [&] { return ++asked, true; };
    QTRY_VERIFY_WITH_TIMEOUT(Control<QPushButton>(batch, "btnSend")->isEnabled(), 20000);
    QVERIFY(Send(batch));
    QTRY_COMPARE_WITH_TIMEOUT(gateway.Posts(), 1, 20000);

    main_->close();
    QCOMPARE(asked, 1);
    QVERIFY(main_->isVisible());
    QVERIFY(batch && batch->isVisible());
    gateway.Release(1);
    QTRY_VERIFY_WITH_TIMEOUT(!main_->isVisible(), 20000);
    QVERIFY(!batch);
    QCOMPARE(gateway.Posts(), 1);
    // The account came from the main window's box.
    QVERIFY(gateway.Bodies().front().find("accName=acc&") != std::string::npos);
  }
};

WINDOW_TEST_CLASS(BatchSendTest);

}  // namespace tarvexo::window_test

#include "batch_send_test.moc"
