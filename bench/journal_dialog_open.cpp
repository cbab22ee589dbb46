// The "发送记录" window over a large journal (made by journal_fill), on the
// offscreen platform: how long it takes to open drawn with its first rows,
// how much resident memory that adds, and the longest time the window's
// thread is kept from its events while a filter runs over every row and
// while a refresh after a send brings the new row in: the longest single
// event (a key, a timer, a page arriving, a paint), and the longest gap
// between the ticks of a 1 ms timer, which also holds what the system gave
// to other threads and processes.
//   journal_dialog_open FILE
// Prints lines "NAME VALUE" (milliseconds, or MB for memory).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>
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

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The application, timing each event it hands out on the window's thread
// (a key, a timer, a page arriving from the reading thread, a paint): the
// longest one in wall time and in the thread's own CPU time is what the
// window cannot answer meanwhile.
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (!measuring_ || depth_ > 0 || QThread::currentThread() != thread())
      return QApplication::notify(receiver, event);
    ++depth_;
    QElapsedTimer wall;
    wall.start();
    const double cpu = ThreadCpuMs();
    const bool done = QApplication::notify(receiver, event);
    longestWall_ = std::max(longestWall_, wall.nsecsElapsed() / 1e6);
    longestCpu_ = std::max(longestCpu_, ThreadCpuMs() - cpu);
    --depth_;
    return done;
  }
  void Start() {
    longestWall_ = longestCpu_ = 0;
    measuring_ = true;
  }
  void Stop() { measuring_ = false; }
  double LongestWall() const { return longestWall_; }
  double LongestCpu() const { return longestCpu_; }

 private:
  bool measuring_ = false;
  int depth_ = 0;
  double longestWall_ = 0, longestCpu_ = 0;
};

// The longest gap between the ticks of a 1 ms timer on this thread: besides
// the events' own time, the time the system gave to other threads.
class Heartbeat {
 public:
  Heartbeat() {
    timer_.setInterval(1);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this] { longest_ = std::max(longest_, clock_.restart()); });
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

// Runs the event loop, as the program does, until done() or the give-up
// time; Qt Test's own waits sleep between their checks, which would look
// like a window that does not answer.
template <typename Done>
bool RunUntil(Done done, int giveUpMs = kGiveUpMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  check.start(1);
  QTimer::singleShot(giveUpMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

void RunFor(int ms) {
  QElapsedTimer clock;
  clock.start();
  RunUntil([&] { return clock.elapsed() >= ms; });
}

bool Settled(JournalDialog& dialog) {
  JournalModel* model = ModelOf(dialog);
  auto* pause = dialog.findChild<QTimer*>(QStringLiteral("tmrFilterPause"));
  return RunUntil([&] { return !model->Busy() && !pause->isActive(); });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: journal_dialog_open FILE\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TimedApplication app(argc, argv);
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
  if (!RunUntil([&] { return model->rowCount() > 0; })) return 1;
  auto* table = dialog->findChild<QTableView*>(QStringLiteral("tblJournal"));
  table->viewport()->repaint();  // drawn, with its rows
  const qint64 openMs = clock.elapsed();
  RunFor(500);  // whatever settles after the first paint counts too
  const double after = StatusMb("VmRSS");

  // A filter typed key by key that only ten rows match: the reader scans
  // every row, on its own thread.
  Heartbeat heartbeat;
  auto* filter = dialog->findChild<QLineEdit*>(QStringLiteral("edtFilter"));
  app.Start();
  heartbeat.Start();
  clock.restart();
  for (const char* typed : {"r", "ra", "rar", "rare", "rare-", "rare-needle"}) {
    filter->setText(QString::fromLatin1(typed));
    RunFor(40);
  }
  if (!Settled(*dialog)) return 1;
  const qint64 filterMs = clock.elapsed();
  app.Stop();
  const qint64 filterGap = heartbeat.Stop();
  const double filterWall = app.LongestWall(), filterCpu = app.LongestCpu();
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
  app.Start();
  heartbeat.Start();
  clock.restart();
  dialog->Refresh();
  if (!RunUntil([&] { return model->rowCount() > rowsBefore; })) return 1;
  table->viewport()->repaint();
  const qint64 refreshMs = clock.elapsed();
  RunFor(20);
  app.Stop();
  const qint64 refreshGap = heartbeat.Stop();

  std::printf("dialog-open-ms %lld\n", static_cast<long long>(openMs));
  std::printf("dialog-rss-added-mb %.1f\n", after - before);
  std::printf("dialog-filter-ms %lld\n", static_cast<long long>(filterMs));
  std::printf("dialog-filter-rows %d\n", found);
  std::printf("dialog-filter-event-ms %.1f\n", filterWall);
  std::printf("dialog-filter-event-cpu-ms %.1f\n", filterCpu);
  std::printf("dialog-filter-gap-ms %lld\n", static_cast<long long>(filterGap));
  std::printf("dialog-refresh-ms %lld\n", static_cast<long long>(refreshMs));
  std::printf("dialog-refresh-event-ms %.1f\n", app.LongestWall());
  std::printf("dialog-refresh-event-cpu-ms %.1f\n", app.LongestCpu());
  std::printf("dialog-refresh-gap-ms %lld\n", static_cast<long long>(refreshGap));
  return 0;
}
