// Waiting for a window's work as the program would: its event loop runs
// until done() or the give-up time, and the longest gap between the ticks of
// a 1 ms timer says how long the window did not answer. Qt Test's own waits
// sleep between their checks, which would look like a window that does not
// answer.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>

namespace tarvexo::bench {

template <typename Done>
bool RunUntil(Done done, int giveUpMs, qint64* longestGap = nullptr) {
  QEventLoop loop;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QElapsedTimer sinceTick;
  qint64 longest = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, sinceTick.restart());
    if (done()) loop.quit();
  });
  sinceTick.start();
  tick.start(1);
  QTimer::singleShot(giveUpMs, &loop, &QEventLoop::quit);
  if (!done()) loop.exec();
  if (longestGap) *longestGap = std::max(longest, sinceTick.elapsed());
  return done();
}

}  // namespace tarvexo::bench
