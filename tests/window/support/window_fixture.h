// Small helpers shared by the window tests: a gateway on the loopback and
// settings aimed at it, a fixed clock, control look-up by name, and the
// handling of modal boxes.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <ctime>
#include <functional>
#include <string>

#include "core/settings.h"
#include "support/loopback_peer.h"

namespace tarvexo::window_test {

// A gateway on the loopback that reads one request and answers 200 with the
// body (and its Content-Length), then closes.
testing::LoopbackPeer OkGateway(const std::string& body);

// The defaults, aimed at the given gateway, with a short read time-out.
AppSettings SettingsFor(const std::string& gatewayUrl);


template <typename T>
T* Control(const QWidget* window, const char* name) {
  return window->findChild<T*>(QString::fromLatin1(name));
}

// While it lives, closes with OK every message box that becomes the active
// modal window, after running inspect on it, and counts them. The boxes may be
// opened by code that blocks the event loop until they close.
class MessageBoxCloser {
 public:
  explicit MessageBoxCloser(std::function<void(QMessageBox*)> inspect = {});
  ~MessageBoxCloser();
  MessageBoxCloser(const MessageBoxCloser&) = delete;
  MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

  int Count() const { return count_; }

 private:
  QTimer* poll_;
  int count_ = 0;
};

}  // namespace tarvexo::window_test
