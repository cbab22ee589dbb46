#include "window_fixture.h"

#include <QAbstractButton>
#include <QApplication>

namespace tarvexo::window_test {

namespace {

// Long enough for a slow run (under valgrind the window takes seconds to
// show); a finished test stops the gateway at once.
constexpr int kGatewayGiveUpMs = 60000;

}  // namespace

testing::LoopbackPeer OkGateway(const std::string& body) {
  return testing::LoopbackPeer(
      testing::ReplyThenClose(
          "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\n\r\n" + body),
      kGatewayGiveUpMs);
}

AppSettings SettingsFor(const std::string& gatewayUrl) {
  AppSettings settings = DefaultSettings();
  settings.JournalFile.clear();  // never the user's own journal
  settings.GatewayUrl = gatewayUrl;
  settings.ReadTimeout = 5000;
  return settings;
}

MessageBoxCloser::MessageBoxCloser(std::function<void(QMessageBox*)> inspect)
    : poll_(new QTimer) {
  QObject::connect(poll_, &QTimer::timeout, poll_, [this, inspect = std::move(inspect)] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    ++count_;
    if (inspect) inspect(box);
    box->button(QMessageBox::Ok)->click();
  });
  poll_->start(10);
}

MessageBoxCloser::~MessageBoxCloser() { delete poll_; }

}  // namespace tarvexo::window_test
