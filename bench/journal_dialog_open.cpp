// The "发送记录" window over a large journal (made by journal_fill), on the
// offscreen platform: how long it takes to open drawn with its first rows,
// how much resident memory that adds, and the longest time the window's
// thread is kept from its events while a filter runs over every row and
// while a refresh after a send brings the new row in. A timer ticking every
// millisecond on the window's thread finds that longest gap.
//   journal_dialog_open FILE
// Prints lines "NAME VALUE" (milliseconds, or MB for memory).
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/journal_dialog.h"
#include "app/journal_model.h"
#include "journal/journal.h"

namespace {

using tarvexo::JournalDialog;
using tarvexo::JournalModel;

constexpr int kGiveUpMs = 120000;

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double StatusMb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field + ":")) return std::stod(line.substr(field.size() + 1)) / 1024;
  return 0;
}

// The longest wait between two ticks of a 1 ms timer on this thread.
class Heartbeat {
 public:
  Heartbeat() {
    timer_.setInterval(1);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.restart());
    });
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    timer_.start();
  }
  qint64 Stop() {
    timer_.stop();
    return std::max(longest_, clock_.elapsed());
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

JournalModel* ModelOf(JournalDialog& dialog) {
  return qobject_cast<JournalModel*>(
      dialog.findChild<QTableView*>(QStringLiteral("tblJournal"))->model());
}

bool Settled(JournalDialog& dialog) {
  JournalModel* model = ModelOf(dialog);
  auto* pause = dialog.findChild<QTimer*>(QStringLiteral("tmrFilterPause"));
  return QTest::qWaitFor([&] { return !model->Busy() && !pause->isActive(); }, kGiveUpMs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: journal_dialog_open FILE\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string path = argv[1];

  // Qt's own start (fonts, style, the platform) is not the journal's: a
  // window over an empty journal pays for it first.
  {
    JournalDialog warm(std::string{});
    warm.show();
    if (!QTest::qWaitForWindowExposed(&warm)) return 1;
    warm.grab();
  }
  QApplication::processEvents();
  const double before = StatusMb("VmRSS");

  QElapsedTimer clock;
  clock.start();
  auto dialog = std::make_unique<JournalDialog>(path);
  dialog->show();
  JournalModel* model = ModelOf(*dialog);
  if (!QTest::qWaitFor([&] { return model->rowCount() > 0; }, kGiveUpMs)) return 1;
  auto* table = dialog->findChild<QTableView*>(QStringLiteral("tblJournal"));
  table->viewport()->repaint();  // drawn, with its rows
  const qint64 openMs = clock.elapsed();
  QTest::qWait(500);  // whatever settles after the first paint counts too
  const double after = StatusMb("VmRSS");

  // A filter typed key by key that only ten rows match: the reader scans
  // every row, on its own thread.
  Heartbeat heartbeat;
  auto* filter = dialog->findChild<QLineEdit*>(QStringLiteral("edtFilter"));
  heartbeat.Start();
  clock.restart();
  for (const char* typed : {"r", "ra", "rar", "rare", "rare-", "rare-needle"}) {
    filter->setText(QString::fromLatin1(typed));
    QTest::qWait(40);
  }
  if (!Settled(*dialog)) return 1;
  const qint64 filterMs = clock.elapsed();
  const qint64 filterStall = heartbeat.Stop();
  const int found = model->rowCount();

  filter->clear();
  if (!Settled(*dialog)) return 1;
  // A send's row, then the refresh the main window makes after it.
  {
    tarvexo::journal::Journal writer(path);
    tarvexo::journal::NewSend send;
    send.Origin = "window";
    send.GatewayUrl = "http://sms.example.net/sdk/send";
    send.Number = "13800138000";
    send.Message = "刚刚发出的短信";
    writer.FinishSend(writer.BeginSend(send), tarvexo::journal::Status::Sent, "0 发送成功");
  }
  const int rowsBefore = model->rowCount();
  heartbeat.Start();
  clock.restart();
  dialog->Refresh();
  if (!QTest::qWaitFor([&] { return model->rowCount() > rowsBefore; }, kGiveUpMs)) return 1;
  table->viewport()->repaint();
  const qint64 refreshMs = clock.elapsed();
  QTest::qWait(20);
  const qint64 refreshStall = heartbeat.Stop();

  std::printf("dialog-open-ms %lld\n", static_cast<long long>(openMs));
  std::printf("dialog-rss-added-mb %.1f\n", after - before);
  std::printf("dialog-filter-ms %lld\n", static_cast<long long>(filterMs));
  std::printf("dialog-filter-rows %d\n", found);
  std::printf("dialog-filter-stall-ms %lld\n", static_cast<long long>(filterStall));
  std::printf("dialog-refresh-ms %lld\n", static_cast<long long>(refreshMs));
  std::printf("dialog-refresh-stall-ms %lld\n", static_cast<long long>(refreshStall));
  return 0;
}
