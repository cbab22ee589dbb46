// The window while a send waits for the gateway: it repaints and runs its
// timers, keys typed meanwhile reach the boxes only after the exchange, and a
// request to close it is carried out once the send is over.
//
// The gateway answers only when the test releases it, so whatever a timer
// sees before that happens during the exchange; input goes through the
// platform's event queue, as a window system would deliver it.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

#include "app/main_window.h"
#include "support/fixed_time.h"
#include "support/window_fixture.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

namespace {

// Long enough for a slow run; a test that never releases its gateway fails
// after it instead of hanging.
constexpr int kGiveUpMs = 20000;

std::string Reply(const std::string& statusLine, const std::string& body) {
  return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// A gateway that reads the request, then waits for Release() before it answers.
class ReleasedGateway {
 public:
  explicit ReleasedGateway(std::string reply)
      : released_(release_.get_future().share()),
        peer_(
            [reply = std::move(reply), released = released_](testing::PeerConnection& peer) {
              released.wait_for(std::chrono::milliseconds(kGiveUpMs));
              peer.Send(reply);
            },
            kGiveUpMs) {}
  ~ReleasedGateway() { Release(); }
  ReleasedGateway(const ReleasedGateway&) = delete;
  ReleasedGateway& operator=(const ReleasedGateway&) = delete;

  void Release() {
    if (releasedOnce_) return;
    releasedOnce_ = true;
    release_.set_value();
  }
  std::string Url() const { return peer_.Url(); }

 private:
  std::promise<void> release_;
  std::shared_future<void> released_;
  bool releasedOnce_ = false;
  testing::LoopbackPeer peer_;
};

}  // namespace

class SendWaitTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TfrmMain> window_;
  bool sendReturned_ = false;
  // Every error box is closed at once, so a failing test cannot hang on one.
  std::unique_ptr<MessageBoxCloser> closer_;
  bool visibleWithErrorBox_ = false;

  void OpenWindow(const std::string& gatewayUrl) {
    window_ = std::make_unique<TfrmMain>(SettingsFor(gatewayUrl), PosixConnectionFactory(),
                                         testing::SampleSendTime);
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  QPushButton* Button() const { return Control<QPushButton>(window_.get(), "btnSendSms"); }

  // Runs the send the way Alt+L does (the focus stays where it is), with
  // duringSend called every 20 ms until the send has returned.
  void SendWhile(const std::function<void()>& duringSend) {
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
      if (!sendReturned_) duringSend();
    });
    timer.start();
    sendReturned_ = false;
    window_->btnSendSmsClick(Button());
    sendReturned_ = true;
  }

 private slots:
  void init() {
    visibleWithErrorBox_ = false;
    closer_ = std::make_unique<MessageBoxCloser>([this](QMessageBox*) {
      // A user reads the box before closing it; meanwhile whatever was
      // queued has its turn.
      QCoreApplication::processEvents();
      visibleWithErrorBox_ = window_ && window_->isVisible();
    });
  }
  void cleanup() {
    closer_.reset();
    window_.reset();
  }

  void windowPaintsWhileItWaits() {
    ReleasedGateway gateway(Reply("200 OK", "0"));
    OpenWindow(gateway.Url());
    // Paint events of the send button, and whether it was disabled then.
    QList<bool> paintedEnabled;
    struct PaintSpy : QObject {
      QList<bool>* seen;
      bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() == QEvent::Paint)
          seen->append(static_cast<QWidget*>(target)->isEnabled());
        return false;
      }
    } spy;
    spy.seen = &paintedEnabled;
    Button()->installEventFilter(&spy);

    int ticks = 0;
    bool busyCursor = false;
    SendWhile([&] {
      ++ticks;
      busyCursor = QApplication::overrideCursor() &&
                   QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      if (paintedEnabled.contains(false)) gateway.Release();
    });

    QVERIFY(ticks > 0);
    QCOMPARE(closer_->Count(), 0);
    QVERIFY(busyCursor);
    QVERIFY(paintedEnabled.contains(false));
    QCOMPARE(Control<QPlainTextEdit>(window_.get(), "mmoDisplay")->toPlainText(),
             QStringLiteral("mmoDisplay\n错误代码：0"));
  }

  void keyTypedWhileItWaitsArrivesAfter() {
    ReleasedGateway gateway(Reply("200 OK", "0"));
    OpenWindow(gateway.Url());
    auto* userName = Control<QLineEdit>(window_.get(), "edtUserName");
    QCOMPARE(QApplication::focusWidget(), userName);

    int ticks = 0;
    QString textWhileWaiting;
    SendWhile([&] {
      if (++ticks == 1) {
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window_->windowHandle(), QEvent::KeyPress, Qt::Key_X, Qt::NoModifier,
            QStringLiteral("x"));
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window_->windowHandle(), QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier,
            QStringLiteral("x"));
      } else if (ticks == 5) {  // the key has waited through several rounds of events
        textWhileWaiting = userName->text();
        gateway.Release();
      }
    });

    QCOMPARE(closer_->Count(), 0);
    QCOMPARE(textWhileWaiting, QStringLiteral("demo@example.com"));
    QTRY_COMPARE(userName->text(), QStringLiteral("demo@example.comx"));
  }

  // A request to close the window during the send waits for it: a send that
  // is done then closes the window, a failed one shows its error box and
  // leaves the window open. The window system's close waits in the queue with
  // the user's input; the application's own (its quit, on logout) reaches the
  // window at once and is held there.
  void closeWhileItWaitsComesAfterTheSend_data() {
    QTest::addColumn<bool>("fromWindowSystem");
    QTest::addColumn<QString>("statusLine");
    QTest::addColumn<QString>("resultMemo");
    QTest::addColumn<bool>("closed");
    const QString shown = QStringLiteral("mmoDisplay\n错误代码：0");
    const QString unchanged = QStringLiteral("mmoDisplay");
    QTest::newRow("window system, done") << true << "200 OK" << shown << true;
    QTest::newRow("window system, failed")
        << true << "500 Internal Server Error" << unchanged << false;
    QTest::newRow("application, done") << false << "200 OK" << shown << true;
    QTest::newRow("application, failed")
        << false << "500 Internal Server Error" << unchanged << false;
  }
  void closeWhileItWaitsComesAfterTheSend() {
    QFETCH(bool, fromWindowSystem);
    QFETCH(QString, statusLine);
    QFETCH(QString, resultMemo);
    QFETCH(bool, closed);
    ReleasedGateway gateway(Reply(statusLine.toStdString(), "0"));
    OpenWindow(gateway.Url());
    int ticks = 0;
    bool visibleWhileWaiting = false;
    SendWhile([&] {
      if (++ticks == 1) {
        if (fromWindowSystem) {
          QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
              window_->windowHandle());
        } else {
          window_->close();
        }
      } else if (ticks == 5) {
        visibleWhileWaiting = window_->isVisible();
        gateway.Release();
      }
    });

    QVERIFY(visibleWhileWaiting);
    QCOMPARE(Control<QPlainTextEdit>(window_.get(), "mmoDisplay")->toPlainText(), resultMemo);
    QCOMPARE(closer_->Count(), closed ? 0 : 1);
    if (closed) {
      QTRY_VERIFY(!window_->isVisible());
    } else {
      QVERIFY(visibleWithErrorBox_);
      QTest::qWait(50);  // anything still queued has its turn
      QVERIFY(window_->isVisible());
    }
  }
};

WINDOW_TEST_CLASS(SendWaitTest);

}  // namespace tarvexo::window_test

#include "send_wait_test.moc"
