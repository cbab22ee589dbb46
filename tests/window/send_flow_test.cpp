// The send button end to end, with the real HTTP client against a gateway on
// the loopback: the result line, the memos' texts, the boxes afterwards, the
// busy state, the focus, Alt+L, the error box of a failed send, and undo in
// the result memo.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/main_window.h"
#include "app/window_form.h"
#include "core/code_page.h"
#include "core/send_text.h"
#include "support/fixed_time.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

class SendFlowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TfrmMain> window_;
  // Every error box, closed at once so no test can hang on one; what it said
  // and whether the window was idle while it showed.
  struct ErrorBoxSeen {
    QString text;
    bool buttonEnabled;
    bool normalCursor;
  };
  QList<ErrorBoxSeen> errorBoxes_;
  std::unique_ptr<MessageBoxCloser> closer_;

  void OpenWindow(const std::string& gatewayUrl) {
    window_ = std::make_unique<TfrmMain>(SettingsFor(gatewayUrl), PosixConnectionFactory(),
                                         testing::SampleSendTime);
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  QLineEdit* Edit(const char* name) const { return Control<QLineEdit>(window_.get(), name); }
  QPlainTextEdit* Memo(const char* name) const {
    return Control<QPlainTextEdit>(window_.get(), name);
  }
  QPushButton* Button() const { return Control<QPushButton>(window_.get(), "btnSendSms"); }

  // What a mouse click on the button does: the button takes the focus, then clicks.
  void ClickSend() {
    Button()->setFocus(Qt::MouseFocusReason);
    QTest::mouseClick(Button(), Qt::LeftButton);
  }

  void VerifyIdle() {
    QVERIFY(Button()->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
  }

 private slots:
  void init() {
    errorBoxes_.clear();
    closer_ = std::make_unique<MessageBoxCloser>([this](QMessageBox* box) {
      errorBoxes_.append({box->text(), Button()->isEnabled(), !QApplication::overrideCursor()});
    });
  }
  void cleanup() {
    closer_.reset();
    window_.reset();
  }

  void sendShowsTheReply() {
    testing::LoopbackPeer gateway = OkGateway("发送成功");
    OpenWindow(gateway.Url());
    ClickSend();

    QCOMPARE(errorBoxes_.size(), 0);
    QCOMPARE(Memo("mmoDisplay")->toPlainText(), QStringLiteral("mmoDisplay\n错误代码：发送成功"));
    QVERIFY(Edit("edtTel")->text().isEmpty());
    QVERIFY(Memo("mmoSmsCon")->toPlainText().isEmpty());
    QCOMPARE(Edit("edtUserName")->text(), QStringLiteral("demo@example.com"));
    QCOMPARE(Edit("edtPassword")->text(), QStringLiteral("123456"));
    VerifyIdle();
    // The disabled button gave up the focus and nothing took it.
    QCOMPARE(QApplication::focusWidget(), nullptr);
    QCOMPARE(window_->focusWidget(), nullptr);

    const std::string request = gateway.Received();
    // The boxes went out in the code page ("短信内容" in GBK) with the clock's time.
    for (const char* part : {"accName=demo", "accPwd=E10ADC3949BA59ABBE56E057F20F883E",
                             "content=%B6%CC%D0%C5%C4%DA%C8%DD", "aimcodes=13800138000",
                             "bizId=20240301130509"})
      QVERIFY2(request.find(part) != std::string::npos, part);
  }

  // The memos' side of the texts: the message's line break goes out as CR LF,
  // the reply's CR LF becomes a line break, and what the user typed into the
  // result memo stays even where the code page cannot hold it.
  void memoTextsCrossTheCodePage() {
    testing::LoopbackPeer gateway = OkGateway("first\r\nsecond");
    OpenWindow(gateway.Url());
    Memo("mmoSmsCon")->setPlainText(QStringLiteral("line one\nline two"));
    Memo("mmoDisplay")->moveCursor(QTextCursor::End);
    Memo("mmoDisplay")->insertPlainText(QStringLiteral("😀"));
    ClickSend();

    QCOMPARE(errorBoxes_.size(), 0);
    QVERIFY(gateway.Received().find("&content=line+one%0D%0Aline+two&") != std::string::npos);
    QCOMPARE(Memo("mmoDisplay")->toPlainText(),
             QStringLiteral("mmoDisplay😀\n错误代码：first\nsecond"));
  }

  // The result memo only grows: Ctrl+Z and the context menu's Undo take back
  // what the user typed after the results, never a result line. The lines
  // are appended as the command appends them.
  void undoKeepsTheResultLines() {
    OpenWindow("http://127.0.0.1:9/sdk/send");
    QPlainTextEdit* display = Memo("mmoDisplay");
    const CodePage codePage(936);
    WindowSendForm form({Edit("edtUserName"), Edit("edtPassword"), Edit("edtTel"),
                         Memo("mmoSmsCon"), display, Button()},
                        codePage);
    display->setFocus();
    display->moveCursor(QTextCursor::End);
    QTest::keyClicks(display, QStringLiteral("!"));
    for (const char* reply : {"0 发送成功", "102 密码错误"})
      form.SetDisplayText(AppendMemoLine(form.DisplayText(), ResultLine(reply, codePage)));
    const QString results =
        QStringLiteral("mmoDisplay!\n错误代码：0 发送成功\n错误代码：102 密码错误");
    QCOMPARE(display->toPlainText(), results);

    for (int press = 0; press < 3; ++press)
      QTest::keyClick(display, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(display->toPlainText(), results);

    QTest::keyClicks(display, QStringLiteral("typed"));
    QTimer::singleShot(0, this, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu);
      auto* undo = menu->findChild<QAction*>(QStringLiteral("edit-undo"));
      QVERIFY(undo);
      QVERIFY(undo->isEnabled());
      undo->trigger();
      menu->close();
    });
    emit display->customContextMenuRequested(QPoint(5, 5));
    QCOMPARE(display->toPlainText(), results);
    QVERIFY(!display->document()->isUndoAvailable());
  }

  // A second activation of the window hands the focus to the first box.
  void activationRefocusesFirstBox() {
    testing::LoopbackPeer gateway = OkGateway("0");
    OpenWindow(gateway.Url());
    ClickSend();
    QCOMPARE(errorBoxes_.size(), 0);
    QCOMPARE(window_->focusWidget(), nullptr);

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QCOMPARE(QApplication::focusWidget(), Edit("edtUserName"));
  }

  void altLSendsAndLeavesTheFocus() {
    testing::LoopbackPeer gateway = OkGateway("0");
    OpenWindow(gateway.Url());
    Memo("mmoSmsCon")->setFocus();
    QTest::keyClick(Memo("mmoSmsCon"), Qt::Key_L, Qt::AltModifier);
    QTRY_COMPARE(Memo("mmoDisplay")->toPlainText(), QStringLiteral("mmoDisplay\n错误代码：0"));
    QCOMPARE(errorBoxes_.size(), 0);
    QCOMPARE(QApplication::focusWidget(), Memo("mmoSmsCon"));
    VerifyIdle();
  }

  void failedSendReportsAfterBusyEnds() {
    const testing::RefusingPort port;
    OpenWindow(port.Url());
    Edit("edtTel")->setText(QStringLiteral("13911112222"));
    ClickSend();

    QCOMPARE(errorBoxes_.size(), 1);
    QVERIFY(errorBoxes_[0].text.contains(QStringLiteral("Connection refused")));
    QVERIFY(errorBoxes_[0].buttonEnabled);
    QVERIFY(errorBoxes_[0].normalCursor);
    QCOMPARE(Edit("edtTel")->text(), QStringLiteral("13911112222"));
    QCOMPARE(Memo("mmoSmsCon")->toPlainText(), QStringLiteral("短信内容"));
    QCOMPARE(Memo("mmoDisplay")->toPlainText(), QStringLiteral("mmoDisplay"));
    VerifyIdle();
  }
};

WINDOW_TEST_CLASS(SendFlowTest);

}  // namespace tarvexo::window_test

#include "send_flow_test.moc"
