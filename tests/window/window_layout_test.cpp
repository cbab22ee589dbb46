// frmMain as built: every control's place, font, text and focus policy, the
// window's own settings, the stacking, the tab order, resizing and placement.
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QStyle>
#include <QTest>

#include <memory>

#include "app/main_window.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

namespace {

// Casts in turn to each kind that carries text. Any other kind, such as Panel1's QFrame or the
// status bar, gives an empty string, which is what those data rows expect.
QString ControlText(const QWidget* control) {
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
  if (auto* memo = qobject_cast<const QPlainTextEdit*>(control)) return memo->toPlainText();
  if (auto* button = qobject_cast<const QPushButton*>(control)) return button->text();
  return {};
}

// Qt's childAt returns the deepest child under a point, so this walks up the parents to accept a
// hit on an inner widget, such as a memo's viewport.
bool IsWithin(const QWidget* widget, const QWidget* ancestor) {
  for (; widget; widget = widget->parentWidget())
    if (widget == ancestor) return true;
  return false;
}

}  // namespace

class WindowLayoutTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TfrmMain> window_;

  // Looks a control up by objectName; the result is null when no control has that name.
  QWidget* Named(const char* name) const { return Control<QWidget>(window_.get(), name); }

 private slots:
  void init() {
    window_ = std::make_unique<TfrmMain>(SettingsFor("http://127.0.0.1:9/sdk/send"));
    window_->show();
    // Waiting for activation matters: tabOrder assumes edtUserName already holds the focus when
    // the slot starts.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  void cleanup() { window_.reset(); }

  // geometry() is relative to each control's parent, so these rows hold places in the parent and
  // not in the window.
  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("fontFamily");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("takesFocus");

    const QString windowFont = QStringLiteral("MS Sans Serif");
    const QString arial = QStringLiteral("Arial");
    QTest::newRow("Label1") << "Label1" << "QLabel" << QRect(5, 12, 48, 13) << windowFont
                            << QStringLiteral("用户名：") << false;
    QTest::newRow("Label2") << "Label2" << "QLabel" << QRect(17, 43, 36, 13) << windowFont
                            << QStringLiteral("密码：") << false;
    QTest::newRow("edtUserName") << "edtUserName" << "QLineEdit" << QRect(62, 8, 122, 22) << arial
                                 << "demo@example.com" << true;
    QTest::newRow("Panel1") << "Panel1" << "QFrame" << QRect(0, 167, 518, 73) << windowFont << ""
                            << false;
    QTest::newRow("btnSendSms") << "btnSendSms" << "QPushButton" << QRect(17, 32, 104, 25)
                                << windowFont << QStringLiteral("发送短信[&L]") << true;
    QTest::newRow("mmoSmsCon") << "mmoSmsCon" << "QPlainTextEdit" << QRect(194, 33, 150, 125)
                               << arial << QStringLiteral("短信内容") << true;
    QTest::newRow("edtTel") << "edtTel" << "QLineEdit" << QRect(190, 8, 156, 21) << windowFont
                            << "13800138000" << true;
    QTest::newRow("statDisplay") << "statDisplay" << "QStatusBar" << QRect(0, 240, 518, 19)
                                 << QApplication::font("QStatusBar").family() << "" << false;
    QTest::newRow("edtPassword") << "edtPassword" << "QLineEdit" << QRect(62, 39, 121, 21)
                                 << windowFont << "123456" << true;
    QTest::newRow("mmoDisplay") << "mmoDisplay" << "QPlainTextEdit" << QRect(152, 184, 353, 57)
                                << windowFont << "mmoDisplay" << true;
  }
  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, place);
    QFETCH(QString, fontFamily);
    QFETCH(QString, text);
    QFETCH(bool, takesFocus);

    const QWidget* control = Named(name.toLatin1().constData());
    QVERIFY(control);
    QVERIFY(control->inherits(kind.toLatin1().constData()));
    QCOMPARE(control->geometry(), place);
    QCOMPARE(control->font().family(), fontFamily);
    QCOMPARE(ControlText(control), text);
    QCOMPARE(control->focusPolicy() != Qt::NoFocus, takesFocus);
    // Only the two Arial boxes are checked for cell height and black text.
    if (fontFamily == QStringLiteral("Arial")) {
      // A character cell of 14 pixels, as near as the installed fonts allow.
      QVERIFY(QFontMetrics(control->font()).height() <= 14);
      QVERIFY(QFontMetrics(control->font()).height() >= 12);
      QCOMPARE(control->palette().color(QPalette::Text), QColor(Qt::black));
    }
  }

  void windowSettings() {
    QCOMPARE(window_->objectName(), QStringLiteral("frmMain"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("TarvexoHTTP通讯协议_demo"));
    // 518x259 is the client size, not including any frame the platform draws.
    QCOMPARE(window_->size(), QSize(518, 259));
    const Qt::WindowFlags flags = window_->windowFlags();
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QCOMPARE(window_->palette().color(QPalette::Window),
             window_->palette().color(QPalette::Button));
    QCOMPARE(window_->font().family(), QStringLiteral("MS Sans Serif"));
    QCOMPARE(window_->font().pointSize(), 8);
  }

  void boxSettings() {
    auto* password = Control<QLineEdit>(window_.get(), "edtPassword");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // The password character comes from the style hint, so the check asks the box's own style.
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
             int('*'));
    auto* message = Control<QPlainTextEdit>(window_.get(), "mmoSmsCon");
    auto* display = Control<QPlainTextEdit>(window_.get(), "mmoDisplay");
    QCOMPARE(message->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(display->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(display->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (QPlainTextEdit* memo : {message, display}) {
      QVERIFY(memo->tabChangesFocus());
      QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }
    auto* status = Control<QStatusBar>(window_.get(), "statDisplay");
    QVERIFY(status->isSizeGripEnabled());
    // One empty panel, 50 wide at the left edge, its sunken edge drawn.
    const auto panels = status->findChildren<QLabel*>();
    QCOMPARE(panels.size(), 1);
    // Two pixels down from the top of the 19-pixel bar, leaving a 17-pixel-high panel.
    QCOMPARE(panels.front()->geometry(), QRect(0, 2, 50, 17));
    QVERIFY(panels.front()->isVisible());
    QCOMPARE(panels.front()->frameShape(), QFrame::Panel);
    QCOMPARE(panels.front()->frameShadow(), QFrame::Sunken);
    QVERIFY(panels.front()->text().isEmpty());
  }

  // Enter in a box types a line break or nothing; it never presses the button.
  void sendButtonIsNoDefault() {
    auto* button = Control<QPushButton>(window_.get(), "btnSendSms");
    QVERIFY(!button->isDefault());
    QVERIFY(!button->autoDefault());
    QCOMPARE(button->shortcut(), QKeySequence(QStringLiteral("Alt+L")));
    QSignalSpy clicks(button, &QPushButton::clicked);
    QTest::keyClick(Named("edtTel"), Qt::Key_Return);
    QTest::keyClick(Named("edtPassword"), Qt::Key_Enter);
    QTest::keyClick(Named("mmoSmsCon"), Qt::Key_Return);
    QCOMPARE(clicks.count(), 0);
    // The memo starts as one block, and Return inserts a break, so it ends with two; Enter in a
    // line edit inserts nothing.
    QCOMPARE(Control<QPlainTextEdit>(window_.get(), "mmoSmsCon")->blockCount(), 2);
  }

  // The result memo lies in front of the panel and of the status bar's top row.
  void resultMemoInFront() {
    const QWidget* memo = Named("mmoDisplay");
    // The point 160,200 lies inside both Panel1 (y 167 to 239) and mmoDisplay (x 152 to 504, y 184
    // to 240), so getting the memo proves it is stacked above.
    QVERIFY(IsWithin(window_->childAt(160, 200), memo));
    // The status bar starts at y 240, the memo's last row, so this pixel is shared and the memo
    // must win.
    QVERIFY(IsWithin(window_->childAt(500, 240), memo));
    // At x 60 the point is left of the memo, so the panel underneath shows.
    QVERIFY(IsWithin(window_->childAt(60, 220), Named("Panel1")));
  }

  // Made small, the band and the status bar cover the controls that lie
  // behind them: no pixel of the account box (white) or of a label's text
  // shows through the band, none of the message memo through the status bar.
  void bandAndStatusBarAreOpaque() {
    // At 420x110 the status bar takes y 91 to 109 and the 73-high band sits above it at y 18 to
    // 90. That band covers edtUserName's lower rows and Label2 at y 43. btnSendSms, at y 32 inside
    // the band, starts at window row 50, just below the Label2 strip.
    window_->resize(420, 110);
    const QImage image = window_->grab().toImage();
    const QColor face = Named("Panel1")->palette().color(QPalette::Window);
    QCOMPARE(Named("statDisplay")->palette().color(QPalette::Window), face);
    struct Region {
      const char* what;
      QRect rect;
    };
    // The band spans y 18..90 at this size, the status bar y 91..109.
    const Region covered[] = {
        {"account box under the band", QRect(64, 20, 118, 9)},
        {"Label2 under the band, above the button", QRect(17, 43, 36, 7)},
        {"message memo under the status bar", QRect(200, 93, 140, 15)},
    };
    for (const Region& region : covered) {
      for (int y = region.rect.top(); y <= region.rect.bottom(); ++y)
        for (int x = region.rect.left(); x <= region.rect.right(); ++x)
          QVERIFY2(image.pixelColor(x, y) == face,
                   qPrintable(QStringLiteral("%1 at %2,%3").arg(region.what).arg(x).arg(y)));
    }
  }

  void tabOrder() {
    const QStringList forward = {"edtUserName", "edtTel",     "mmoSmsCon",  "edtPassword",
                                 "btnSendSms",  "mmoDisplay", "edtUserName"};
    QCOMPARE(QApplication::focusWidget(), Named("edtUserName"));
    // Tab walks the list, and the last step checks the wrap from mmoDisplay back to edtUserName.
    for (int i = 1; i < forward.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget()->objectName(), forward[i]);
    }
    // Backtab starts from the second-to-last entry, the same edtUserName, and walks back to index
    // 0 in reverse.
    for (int i = forward.size() - 2; i >= 0; --i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
      QCOMPARE(QApplication::focusWidget()->objectName(), forward[i]);
    }
  }

  void resizeKeepsBandAtBottom_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("larger") << QSize(700, 400);
    QTest::newRow("smaller") << QSize(300, 150);
  }
  void resizeKeepsBandAtBottom() {
    QFETCH(QSize, size);
    window_->resize(size);
    // At 700x400 the bar sits at y 381 and the band at y 308, both stretched to full width.
    QCOMPARE(Named("statDisplay")->geometry(), QRect(0, size.height() - 19, size.width(), 19));
    QCOMPARE(Named("Panel1")->geometry(), QRect(0, size.height() - 19 - 73, size.width(), 73));
    // The other controls keep their places at any size.
    QCOMPARE(Named("btnSendSms")->geometry(), QRect(17, 32, 104, 25));
    QCOMPARE(Named("mmoDisplay")->geometry(), QRect(152, 184, 353, 57));
    QCOMPARE(Named("mmoSmsCon")->geometry(), QRect(194, 33, 150, 125));
  }

  void enlargedWindowUncoversTheBand() {
    window_->resize(700, 400);
    // At 700x400 the band starts at y 308, so y 320 falls in it, while the memo still covers y 184
    // to 240.
    QVERIFY(IsWithin(window_->childAt(160, 320), Named("Panel1")));
    QVERIFY(IsWithin(window_->childAt(160, 200), Named("mmoDisplay")));
  }

  // The whole window, frame included, is centred; the result is where the
  // frame's top-left corner goes.
  void centredPosition_data() {
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QPoint>("expected");
    const QSize client(518, 259);
    const QMargins none;
    const QMargins titleBar(1, 20, 1, 5);  // openbox's
    // With no frame: (1280 - 518) / 2 = 381 and (1024 - 259) / 2 = 382.5, which gives 382.
    QTest::newRow("no frame") << QRect(0, 0, 1280, 1024) << client << none << QPoint(381, 382);
    // The margins make the frame 520x284, so (1280 - 520) / 2 = 380 and (1024 - 284) / 2 = 370.
    QTest::newRow("title bar") << QRect(0, 0, 1280, 1024) << client << titleBar
                               << QPoint(380, 370);
    QTest::newRow("odd spare room") << QRect(0, 0, 1920, 1080) << client << QMargins(4, 30, 4, 4)
                                    << QPoint(697, 393);
    QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << client << titleBar
                                   << QPoint(1920 + 380, 370);
    // A frame larger than the screen in both directions is pinned to the screen's top-left corner.
    QTest::newRow("narrow and low") << QRect(0, 0, 400, 200) << client << titleBar
                                    << QPoint(0, 0);
    // Only the width is too small: x goes to 0 and y is still centred, since (800 - 284) / 2 =
    // 258.
    QTest::newRow("narrow only") << QRect(0, 0, 400, 800) << client << titleBar
                                 << QPoint(0, 258);
    // A frame that exactly fills the screen leaves no spare room, so it sits at 0,0.
    QTest::newRow("frame just fits") << QRect(0, 0, 520, 284) << client << titleBar
                                     << QPoint(0, 0);
  }
  void centredPosition() {
    QFETCH(QRect, screen);
    QFETCH(QSize, client);
    QFETCH(QMargins, frame);
    QFETCH(QPoint, expected);
    QCOMPARE(CentredPosition(screen, client, frame), expected);
  }

  // Centred before it is first shown, as at start-up, when the frame is not
  // known yet: once shown, the whole window sits in the middle.
  void centresWithItsFrame() {
    TfrmMain window(SettingsFor("http://127.0.0.1:9/sdk/send"));
    // Called before show, when the platform has not yet given the frame's size.
    window.CentreOnScreen();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QRect screen = window.screen()->geometry();
    const QRect frame = window.frameGeometry();
    // Without a frame, the centring checks below would pass without testing the frame's part.
    QVERIFY(frame.size() != window.size());  // the platform draws a frame
    // One pixel of slack allows for halving an odd amount of spare room.
    QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= 1);
  }
};

WINDOW_TEST_CLASS(WindowLayoutTest);

}  // namespace tarvexo::window_test

#include "window_layout_test.moc"
