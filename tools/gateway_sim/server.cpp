#include "tools/gateway_sim/server.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <string_view>

#include "tools/gateway_sim/deadline_io.h"
#include "tools/gateway_sim/gateway_answers.h"
#include "tools/gateway_sim/listener.h"
#include "tools/gateway_sim/log.h"
#include "tools/gateway_sim/request_parser.h"
#include "tools/gateway_sim/response.h"

namespace tarvexo::gateway_sim {

namespace {

using std::chrono::milliseconds;

// How long a kept-alive connection may stay silent before its next request.
inline constexpr milliseconds kKeepAliveIdle{1000};
// After a stop, running requests may finish for this long before their
// connections are closed.
inline constexpr milliseconds kStopGrace{500};
// The replies are a few hundred bytes; a client that does not take them in
// this long is gone.
inline constexpr milliseconds kReplyWriteTimeout{5000};
inline constexpr std::size_t kReadBlockBytes = 16 * 1024;

// What the log says a client got when it got no reply.
inline constexpr std::string_view kClosedByClient = "none (closed by the client)";
inline constexpr std::string_view kShutDown = "none (shut down)";

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

struct GatewaySim::Impl {
  Impl(const SimOptions& givenOptions, std::ostream& logStream)
      : options(givenOptions),
        answers(givenOptions),
        log(logStream),
        listener(givenOptions.MaxConnections) {}

  void WriteLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    log << line << std::endl;
  }

  bool Stopping() {
    std::lock_guard<std::mutex> lock(stopMutex);
    return stopping;
  }

  void Delay() {
    if (options.DelayMs <= 0) return;
    std::unique_lock<std::mutex> lock(stopMutex);
    stopChanged.wait_for(lock, milliseconds(options.DelayMs), [this] { return stopping; });
  }

  // One connection, request after request while the client keeps it.
  void Serve(int sock) {
    std::string pending;  // received beyond the request just read
    Clock::time_point headDeadline = Clock::now() + milliseconds(options.HeadTimeoutMs);
    bool reused = false;
    for (;;) {
      RequestParser parser(options.MaxBodyBytes);
      const ReadStatus status = ReadRequest(sock, parser, pending, headDeadline, reused);
      if (status != ReadStatus::Data) return EndUnanswered(sock, parser, status);
      if (!Answer(sock, parser)) return;
      if (pending.empty()) listener.SetWaiting(sock, true);
      headDeadline = Clock::now() + milliseconds(options.HeadTimeoutMs);
      reused = true;
    }
  }

  // Reads until the parser has a whole request or has given up on it (Data),
  // or the connection ended or timed out first.
  ReadStatus ReadRequest(int sock, RequestParser& parser, std::string& pending,
                         Clock::time_point headDeadline, bool reused) {
    const Clock::time_point idleUntil =
        reused ? Clock::now() + kKeepAliveIdle : Clock::time_point::max();
    Clock::time_point bodyDeadline = Clock::time_point::min();
    bool continued = false;
    char buffer[kReadBlockBytes];
    pending.erase(0, parser.Feed(pending));
    for (bool busy = false;;) {
      if (parser.Started() && !busy) {
        listener.SetWaiting(sock, false);  // no longer one to close for room
        busy = true;
      }
      if (parser.State() != ParseState::NeedMore) return ReadStatus::Data;
      if (parser.HeadDone() && bodyDeadline == Clock::time_point::min()) {
        bodyDeadline = Clock::now() + milliseconds(options.BodyTimeoutMs);
      }
      if (parser.HeadDone() && parser.Request().ExpectsContinue && !continued &&
          !options.CloseEarly) {
        continued = true;
        WriteAll(sock, kContinueResponse, kReplyWriteTimeout);
      }
      Clock::time_point deadline = parser.HeadDone() ? bodyDeadline : headDeadline;
      if (!parser.Started()) deadline = std::min(deadline, idleUntil);
      std::size_t got = 0;
      const ReadStatus status = ReadSome(sock, buffer, sizeof buffer, deadline, got);
      if (status != ReadStatus::Data) return status;
      const std::size_t used = parser.Feed(std::string_view(buffer, got));
      pending.assign(buffer + used, got - used);
    }
  }

  // The connection ended, or its time ran out, before a whole request came.
  void EndUnanswered(int sock, const RequestParser& parser, ReadStatus status) {
    if (!parser.Started()) return;  // an idle connection: nothing to tell
    std::string_view reply = kClosedByClient;
    if (Stopping()) {
      reply = kShutDown;
    } else if (status == ReadStatus::TimedOut && options.CloseEarly) {
      reply = kClosedEarly;
    } else if (status == ReadStatus::TimedOut) {
      reply = "408";
    }
    const HttpRequest& request = parser.Request();
    WriteLog(FormatOtherLogLine(LocalNow(), request.Method, request.Target, reply,
                                status == ReadStatus::TimedOut ? "incomplete at the time limit"
                                                               : "incomplete"));
    if (reply == "408") WriteAll(sock, ComposeResponse(408, "", false), kReplyWriteTimeout);
  }

  // Logs and answers a request the parser is done with; true when the
  // connection stays open for another.
  bool Answer(int sock, const RequestParser& parser) {
    if (answers.Delays(parser)) Delay();
    const GatewayAnswer answer = answers.To(parser, LocalNow());
    // Logged first, so the line is there by the time the client has its reply.
    WriteLog(answer.LogLine);
    if (!answer.Replies) return false;
    const HttpRequest& request = parser.Request();
    const bool keepAlive =
        parser.State() == ParseState::Complete && request.KeepAlive && !Stopping();
    WriteAll(sock, ComposeResponse(answer.Status, answer.Body, keepAlive), kReplyWriteTimeout);
    return keepAlive;
  }

  SimOptions options;
  GatewayAnswers answers;
  std::ostream& log;
  Listener listener;

  std::mutex logMutex;
  std::mutex stopMutex;
  std::condition_variable stopChanged;
  bool stopping = false;
};

GatewaySim::GatewaySim(const SimOptions& options, std::ostream& log)
    : impl_(std::make_unique<Impl>(options, log)) {}

GatewaySim::~GatewaySim() = default;

int GatewaySim::Bind() {
  return impl_->listener.Bind(BindHostFor(impl_->options.Listen.Host), impl_->options.Listen.Port);
}

bool GatewaySim::Run() {
  return impl_->listener.Run([this](int sock) { impl_->Serve(sock); }, kStopGrace);
}

void GatewaySim::Stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->stopMutex);
    impl_->stopping = true;
  }
  impl_->stopChanged.notify_all();
  impl_->listener.Stop();
}

}  // namespace tarvexo::gateway_sim
