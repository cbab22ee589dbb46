// The "群发短信" window sending a list to a gateway, on the offscreen
// platform, as bench/batch_throughput runs sms-send on the same list against
// the same simulator: the rows per second from the press of send until the
// window shows the run's end, and the longest time the window's thread was
// kept from its events meanwhile (the longest gap between the ticks of a
// 1 ms timer).
//   batch_window_send URL LIST JOURNAL PARALLEL
// Prints "window-parallel-N <rows per second>" and
// "window-parallel-N-gap-ms <ms>".
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/event_loop_wait.h"
#include "app/batch_check_worker.h"
#include "app/batch_window.h"
#include "core/settings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGiveUpMs = 600000;

template <typename Done>
bool RunUntil(Done done, qint64& longestGap) {
  return tarvexo::bench::RunUntil(done, kGiveUpMs, &longestGap);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || std::atoi(argv[4]) < 1) {
    std::fprintf(stderr, "usage: batch_window_send URL LIST JOURNAL PARALLEL\n");
    return 2;
  }
  const std::string url = argv[1];
  const QString list = QString::fromLocal8Bit(argv[2]);
  const std::string journal = argv[3];
  const int parallel = std::atoi(argv[4]);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  tarvexo::BatchWindow window;
  window.Sending = [&] {
    tarvexo::BatchSending sending;
    sending.Settings = tarvexo::DefaultSettings();
    sending.Settings.GatewayUrl = url;
    sending.Settings.JournalFile = journal;
    sending.Password = sending.Settings.PresetPassword;
    sending.Connections = tarvexo::PosixConnectionFactory();
    sending.Clock = tarvexo::SystemLocalClock();
    return std::optional<tarvexo::BatchSending>(sending);
  };
  window.ConfirmSend = [](const QString&) { return true; };
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  window.OpenFile(list);
  qint64 gap = 0;
  if (!RunUntil([&] { return !window.Checking(); }, gap) || !window.LastCheck() ||
      !window.LastCheck()->Batch) {
    std::fprintf(stderr, "batch_window_send: the list could not be checked\n");
    return 1;
  }
  const std::size_t rows = window.LastCheck()->ToSend.size();
  window.findChild<QSpinBox*>(QStringLiteral("spnParallel"))->setValue(parallel);
  auto* send = window.findChild<QPushButton*>(QStringLiteral("btnSend"));
  const Clock::time_point start = Clock::now();
  send->click();
  if (!window.Running()) {
    std::fprintf(stderr, "batch_window_send: the send did not start\n");
    return 1;
  }
  if (!RunUntil([&] { return !window.Running(); }, gap)) return 1;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const QString sent = window.findChild<QLabel*>(QStringLiteral("lblSent"))->text();
  if (sent.toULongLong() != rows) {
    std::fprintf(stderr, "batch_window_send: %s of %zu rows sent\n", qPrintable(sent), rows);
    return 1;
  }
  std::printf("window-parallel-%d %.1f\n", parallel, static_cast<double>(rows) / seconds);
  std::printf("window-parallel-%d-gap-ms %lld\n", parallel, static_cast<long long>(gap));
  return 0;
}
