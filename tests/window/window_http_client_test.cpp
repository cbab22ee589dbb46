// The window's HTTP client: its failures arrive on the calling thread as they
// would without it, the read time-out ends the wait at the same time either
// way, and a post cannot start while one is waiting.
#include <QTest>
#include <QTimer>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/window_http_client.h"
#include "gateway/errors.h"
#include "gateway/http_client.h"
#include "support/loopback_peer.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

namespace {

constexpr int kGiveUpMs = 30000;

std::vector<std::string> FormLines() {
  return {"accName=demo",         "accPwd=E10ADC3949BA59ABBE56E057F20F883E",
          "content=hello",        "aimcodes=13800138000",
          "bizId=20240301130509", "dataTypestring"};
}

testing::LoopbackPeer SilentGateway() {
  return testing::LoopbackPeer([](testing::PeerConnection& peer) { peer.HoldOpen(kGiveUpMs); },
                               kGiveUpMs);
}

}  // namespace

class WindowHttpClientTest : public QObject {
  Q_OBJECT

 private slots:
  void readTimeoutEndsTheWaitOnTime_data() {
    QTest::addColumn<bool>("throughWindow");
    QTest::addColumn<int>("readTimeout");
    QTest::newRow("plain client, 300 ms") << false << 300;
    QTest::newRow("plain client, 600 ms") << false << 600;
    QTest::newRow("window client, 300 ms") << true << 300;
    QTest::newRow("window client, 600 ms") << true << 600;
  }
  void readTimeoutEndsTheWaitOnTime() {
    QFETCH(bool, throughWindow);
    QFETCH(int, readTimeout);
    const testing::LoopbackPeer gateway = SilentGateway();
    TIdHTTP plain(PosixConnectionFactory());
    plain.ReadTimeout = readTimeout;
    WindowHttpClient window(plain);
    HttpFormClient& client = throughWindow ? static_cast<HttpFormClient&>(window) : plain;

    auto lines = FormLines();
    const auto start = std::chrono::steady_clock::now();
    QVERIFY_THROWS_EXCEPTION(EIdReadTimeout, client.PostForm(gateway.Url(), lines));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    QVERIFY2(elapsed >= readTimeout - 5, qPrintable(QString::number(elapsed)));
    // Generous: a loaded machine may be slow to wake either thread.
    QVERIFY2(elapsed < readTimeout + 3000, qPrintable(QString::number(elapsed)));
  }

  // An event handler run by the wait cannot start a second post on the
  // client that the first one is using. The gateway answers the first post
  // only once the second has been tried, so the second always comes while the
  // first waits.
  void aPostDuringThePostIsRefused() {
    std::promise<void> secondTried;
    const std::shared_future<void> tried = secondTried.get_future().share();
    const testing::LoopbackPeer gateway(
        [tried](testing::PeerConnection& peer) {
          tried.wait_for(std::chrono::milliseconds(kGiveUpMs));
          peer.Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
        },
        kGiveUpMs);
    TIdHTTP plain(PosixConnectionFactory());
    WindowHttpClient client(plain);
    bool refused = false;
    // Runs in the first post's wait: nothing else here turns the event loop.
    QTimer::singleShot(0, [&] {
      auto lines = FormLines();
      try {
        client.PostForm(gateway.Url(), lines);
      } catch (const std::logic_error&) {
        refused = true;
      }
      secondTried.set_value();
    });
    auto lines = FormLines();
    QCOMPARE(client.PostForm(gateway.Url(), lines), std::string());
    QVERIFY(refused);
  }
};

WINDOW_TEST_CLASS(WindowHttpClientTest);

}  // namespace tarvexo::window_test

#include "window_http_client_test.moc"
