// The "群发短信" window over a list of a million rows, on the offscreen
// platform: how long its check takes (on the checking thread, beside the
// same check called directly), how long from the check's end until the
// preview is drawn with its first rows (the goal: within a second), the
// longest time the window's thread is kept from its events meanwhile (the
// longest gap between the ticks of a 1 ms timer), and the same with a
// template of three placeholders, whose messages the preview fills as it
// draws them.
//   batch_window_open [ROWS]     ROWS default 1000000
// Prints lines "NAME VALUE" (milliseconds).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/event_loop_wait.h"
#include "app/batch_check_worker.h"
#include "app/batch_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using tarvexo::BatchWindow;

constexpr int kGiveUpMs = 300000;
constexpr char kTemplate[] = "{name}您好：{message}（{number}）";

double Ms(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Rows of the shapes a real list has (as bench/batch_file_bench.cpp writes
// them): plain text, a quoted comma, a quoted line break, Chinese text.
void WriteList(const std::string& path, long rows) {
  std::ofstream out(path, std::ios::binary);
  out << "number,name,message\r\n";
  char number[24];
  for (long i = 0; i < rows; ++i) {
    std::snprintf(number, sizeof number, "138%08ld", i);
    out << number << ",张" << i % 1000 << ',';
    switch (i % 4) {
      case 0: out << "Your code is " << i << " and is valid for ten minutes"; break;
      case 1: out << "\"Dear customer, your parcel " << i << " has arrived\""; break;
      case 2: out << "\"Meeting moved\r\nRoom " << i % 100 << ", 3 pm\""; break;
      default: out << "您的验证码是" << i << "，十分钟内有效"; break;
    }
    out << "\r\n";
  }
}

// The application, noting when the preview's rows were last painted.
class WatchingApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    const bool done = QApplication::notify(receiver, event);
    if (receiver == watched_ && event->type() == QEvent::Paint) painted_ = Clock::now();
    return done;
  }
  void Watch(QObject* watched) { watched_ = watched; }
  Clock::time_point Painted() const { return painted_; }

 private:
  QObject* watched_ = nullptr;
  Clock::time_point painted_{};
};

template <typename Done>
bool RunUntil(Done done, qint64* longestGap = nullptr) {
  return tarvexo::bench::RunUntil(done, kGiveUpMs, longestGap);
}

struct Figures {
  double checkMs = 0, previewMs = 0;
  qint64 gapMs = 0;
};

// Starts a check by start() and waits until its preview is drawn.
template <typename Start>
bool Measure(WatchingApplication& app, BatchWindow& window, Start start, Figures& figures) {
  bool ended = false;
  const auto connection =
      QObject::connect(&window, &BatchWindow::CheckEnded, [&] { ended = true; });
  start();
  const bool checked = RunUntil([&] { return ended; }, &figures.gapMs);
  QObject::disconnect(connection);
  const auto check = window.LastCheck();
  if (!checked || !check || !check->Batch) return false;
  if (!RunUntil([&] { return app.Painted() > check->EndedAt; })) return false;
  figures.checkMs = Ms(check->Took);
  figures.previewMs = Ms(app.Painted() - check->EndedAt);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && std::atol(argv[1]) <= 0)) {
    std::fprintf(stderr, "usage: batch_window_open [ROWS]\n");
    return 2;
  }
  const long rows = argc == 2 ? std::atol(argv[1]) : 1'000'000;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  WatchingApplication app(argc, argv);
  QTemporaryDir folder;
  if (!folder.isValid()) return 1;
  const QString list = folder.filePath(QStringLiteral("list.csv"));
  WriteList(list.toStdString(), rows);

  // The same check called directly, with the window's options.
  BatchWindow window;
  const tarvexo::BatchOptions options = window.Options();
  double aloneMs = 0;
  {
    const auto alone = tarvexo::CheckBatchFile(list, options);
    if (!alone->Batch) return 1;
    aloneMs = Ms(alone->Took);
  }

  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  app.Watch(window.findChild<QTableView*>(QStringLiteral("tblPreview"))->viewport());
  Figures plain, templated;
  if (!Measure(app, window, [&] { window.OpenFile(list); }, plain)) return 1;
  if (!Measure(
          app, window,
          [&] {
            window.findChild<QPlainTextEdit*>(QStringLiteral("edtTemplate"))
                ->setPlainText(QString::fromUtf8(kTemplate));
            window.findChild<QRadioButton*>(QStringLiteral("rdoTemplate"))->click();
          },
          templated))
    return 1;

  std::printf("batch-rows %ld\n", rows);
  std::printf("batch-check-alone-ms %.0f\n", aloneMs);
  std::printf("batch-check-ms %.0f\n", plain.checkMs);
  std::printf("batch-preview-ms %.1f\n", plain.previewMs);
  std::printf("batch-check-gap-ms %lld\n", static_cast<long long>(plain.gapMs));
  std::printf("batch-template-check-ms %.0f\n", templated.checkMs);
  std::printf("batch-template-preview-ms %.1f\n", templated.previewMs);
  std::printf("batch-template-check-gap-ms %lld\n", static_cast<long long>(templated.gapMs));
  return 0;
}
