#include "window_http_client.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <exception>
#include <stdexcept>
#include <thread>  // std::jthread

namespace tarvexo {

std::string WindowHttpClient::PostForm(const std::string& url, std::vector<std::string>& lines) {
  if (posting_) throw std::logic_error("a post is already running");
  QAbstractEventDispatcher* const dispatcher = QAbstractEventDispatcher::instance();
  if (!QCoreApplication::instance() || !dispatcher)
    throw std::logic_error("posting from the window needs its event loop");

  struct PostingFlag {
    bool& flag;
    explicit PostingFlag(bool& f) : flag(f) { flag = true; }
    ~PostingFlag() { flag = false; }
  } posting(posting_);

  std::string body;
  std::exception_ptr failure;
  std::atomic<bool> done{false};
  // A jthread joins even if the wait is left by an exception.
  std::jthread post([&] {
    try {
      body = client_.PostForm(url, lines);
    } catch (...) {
      failure = std::current_exception();
    }
    done.store(true, std::memory_order_release);
    dispatcher->wakeUp();
  });

  // Not a QEventLoop::exec: an application told to exit ends every running
  // loop, and this one must not return before the post has. Paint, timer,
  // window-manager and close events are handled here; keys and clicks stay
  // queued for the event loop that runs after the post.
  while (!done.load(std::memory_order_acquire)) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::WaitForMoreEvents);
  }
  post.join();
  if (failure) std::rethrow_exception(failure);
  return body;
}

}  // namespace tarvexo
