// Where windows appear: the main window centred, frame included, also when it
// starts minimised, and the "发送记录" window centred over the main window.
#include <QScreen>
#include <QTest>

#include <memory>

#include "app/journal_dialog.h"
#include "app/main_window.h"
#include "app/window_placement.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

namespace {

// The middles of two frames differ by at most a pixel (half of an odd spare).
bool SameMiddle(const QRect& a, const QRect& b) {
  return qAbs(a.center().x() - b.center().x()) <= 1 && qAbs(a.center().y() - b.center().y()) <= 1;
}

QString Text(const QRect& rect) {
  return QStringLiteral("%1,%2 %3x%4")
      .arg(rect.x())
      .arg(rect.y())
      .arg(rect.width())
      .arg(rect.height());
}

}  // namespace

class WindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  // The result is where the frame's top-left corner goes.
  void centredOver_data() {
    QTest::addColumn<QRect>("owner");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("expected");
    // openbox's frame on a 1280×1024 screen; the owner is the main window's
    // frame where start-up centres it.
    const QRect centred(380, 370, 520, 284);
    QTest::newRow("larger, over the middle") << centred << QSize(760, 420) << QPoint(259, 290);
    QTest::newRow("smaller") << centred << QSize(200, 100) << QPoint(539, 449);
    QTest::newRow("owner near the left edge, kept on screen")
        << QRect(-100, 370, 520, 284) << QSize(760, 420) << QPoint(0, 290);
    QTest::newRow("owner near the bottom right, kept on screen")
        << QRect(1000, 900, 520, 284) << QSize(760, 420) << QPoint(518, 579);
    QTest::newRow("larger than the screen, at its corner")
        << centred << QSize(1400, 1100) << QPoint(0, 0);
  }
  void centredOver() {
    QFETCH(QRect, owner);
    QFETCH(QSize, client);
    QFETCH(QPoint, expected);
    QCOMPARE(CentredOver(owner, client, QMargins(1, 20, 1, 5), QRect(0, 0, 1280, 1024)), expected);
  }

  void journalWindowOpensOverTheMainWindow() {
    TfrmMain window(SettingsFor("http://127.0.0.1:9/sdk/send"));
    window.move(window.screen()->availableGeometry().topLeft() + QPoint(120, 90));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.ShowJournal();
    JournalDialog* journal = window.OpenJournal();
    QVERIFY(journal);
    QVERIFY(QTest::qWaitForWindowExposed(journal));
    QVERIFY2(SameMiddle(journal->frameGeometry(), window.frameGeometry()),
             qPrintable(Text(journal->frameGeometry()) + " over " + Text(window.frameGeometry())));
  }

  // Centred before it is first shown, as at start-up, and shown minimised:
  // restored, the whole window sits in the middle.
  void centredAfterAMinimisedStart() {
    TfrmMain window(SettingsFor("http://127.0.0.1:9/sdk/send"));
    window.CentreOnScreen();
    window.showMinimized();
    QTRY_VERIFY(window.frameGeometry().size() != window.size());  // framed while minimised
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(SameMiddle(window.frameGeometry(), window.screen()->geometry()));
  }
};

WINDOW_TEST_CLASS(WindowPlacementTest);

}  // namespace tarvexo::window_test

#include "window_placement_test.moc"
