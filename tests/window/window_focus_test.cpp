// The keyboard focus where no window manager hands it out (as on the
// offscreen platform, or an X server alone): the window takes it at start,
// and after each box the control that had it has it again.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/main_window.h"
#include "app/start_up.h"
#include "core/settings.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

namespace {

QString FocusName() {
  const QWidget* focus = QApplication::focusWidget();
  return focus ? focus->objectName() : QString();
}

}  // namespace

class WindowFocusTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TfrmMain> window_;
  std::unique_ptr<MessageBoxCloser> closer_;

 private slots:
  void init() { closer_ = std::make_unique<MessageBoxCloser>(); }
  void cleanup() {
    closer_.reset();
    window_.reset();
  }

  void startFocusesTheFirstBox_data() {
    QTest::addColumn<bool>("settingsBox");
    QTest::newRow("sound settings") << false;
    QTest::newRow("after the box about malformed settings") << true;
  }
  void startFocusesTheFirstBox() {
    QFETCH(bool, settingsBox);
    LoadedSettings settings{SettingsFor("http://127.0.0.1:9/sdk/send"), {}, {}};
    if (settingsBox) settings.Problems.push_back({"ReadTimeout=\"soon\" is not a number", "60000"});
    window_ = StartMainWindow(settings);
    QCOMPARE(closer_->Count(), settingsBox ? 1 : 0);
    QTRY_COMPARE(QApplication::activeWindow(), window_.get());
    QTRY_COMPARE(FocusName(), QStringLiteral("edtUserName"));
  }

  // Alt+L leaves the focus where it was; a click gave it up with the
  // disabled button, and the window's activation hands it to the first box.
  void errorBoxGivesTheFocusBack_data() {
    QTest::addColumn<bool>("byAltL");
    QTest::addColumn<QString>("focusAfter");
    QTest::newRow("Alt+L in the message memo") << true << "mmoSmsCon";
    QTest::newRow("click on the button") << false << "edtUserName";
  }
  void errorBoxGivesTheFocusBack() {
    QFETCH(bool, byAltL);
    QFETCH(QString, focusAfter);
    const testing::RefusingPort port;
    window_ = std::make_unique<TfrmMain>(SettingsFor(port.Url()));
    window_->show();
    window_->activateWindow();  // as start-up does; without it an X server alone activates nothing
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    auto* button = Control<QPushButton>(window_.get(), "btnSendSms");
    if (byAltL) {
      auto* message = Control<QPlainTextEdit>(window_.get(), "mmoSmsCon");
      message->setFocus();
      QTest::keyClick(message, Qt::Key_L, Qt::AltModifier);
    } else {
      button->setFocus(Qt::MouseFocusReason);
      QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_COMPARE(closer_->Count(), 1);
    QTRY_COMPARE(QApplication::activeWindow(), window_.get());
    QTRY_COMPARE(FocusName(), focusAfter);
  }
};

WINDOW_TEST_CLASS(WindowFocusTest);

}  // namespace tarvexo::window_test

#include "window_focus_test.moc"
