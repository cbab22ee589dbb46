#include "tools/gateway_sim/server.h"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>

#include "app/code_page.h"
#include "tools/gateway_sim/judge.h"
#include "tools/gateway_sim/log.h"
#include "tools/gateway_sim/raw_request.h"

namespace tarvexo {

namespace {

inline constexpr char kSendPath[] = "/sdk/send";
inline constexpr char kReplyContentType[] = "text/plain; charset=utf-8";
// Lets `scripts/run` tell a simulator from another program on the port.
inline constexpr char kServerName[] = "sms-gateway-sim";
// How long a hanging-up server waits for the rest of a request.
inline constexpr int kHangUpReadTimeoutMs = 5000;
// An idle keep-alive connection holds a worker this long, and so delays stop.
inline constexpr time_t kKeepAliveTimeoutSec = 1;

// The library calls the logger on the thread that ran the handler.
thread_local bool sendLoggedOnThisThread = false;

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// Plain SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which
// would let a second simulator share a taken port instead of failing.
void ReuseAddressOnly(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// A server that reads each request whole and then closes the connection
// without writing a byte, so the client sees an orderly close before any
// reply. The library offers no way to drop a connection from a handler, so
// this replaces its per-connection step.
class HangUpServer : public httplib::Server {
 public:
  using RequestSeen = std::function<void(RawRequestState, const RawRequest&)>;
  explicit HangUpServer(RequestSeen seen) : seen_(std::move(seen)) {}

 private:
  bool process_and_close_socket(socket_t sock) override {
    std::string received;
    RawRequest request;
    RawRequestState state = RawRequestState::NeedMore;
    char buffer[4096];
    while (state == RawRequestState::NeedMore) {
      pollfd ready{sock, POLLIN, 0};
      if (poll(&ready, 1, kHangUpReadTimeoutMs) <= 0) break;
      const ssize_t count = recv(sock, buffer, sizeof buffer, 0);
      if (count <= 0) break;
      received.append(buffer, static_cast<std::size_t>(count));
      state = SplitRawRequest(received, request);
    }
    seen_(state, request);
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return true;
  }

  RequestSeen seen_;
};

}  // namespace

struct GatewaySim::Impl {
  Impl(const SimOptions& givenOptions, std::ostream& logStream)
      : options(givenOptions), codePage(givenOptions.CodePage), log(logStream) {
    accounts.Add(kDemoAccountName, PasswordFingerprint(kDemoPassword, codePage));
    for (const SimAccount& account : options.Accounts) {
      accounts.Add(account.Name, PasswordFingerprint(account.Password, codePage));
    }
  }

  SendVerdict Judge(const std::string& body) {
    // The converters behind CodePage are not safe to share between threads.
    std::lock_guard<std::mutex> lock(judgeMutex);
    return JudgeSend(body, accounts, codePage);
  }

  void WriteLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    log << line << std::endl;
  }

  void Delay() {
    if (options.DelayMs <= 0) return;
    std::unique_lock<std::mutex> lock(stopMutex);
    stopChanged.wait_for(lock, std::chrono::milliseconds(options.DelayMs),
                         [this] { return stopping; });
  }

  void AnswerSend(const httplib::Request& request, httplib::Response& response) {
    Delay();
    const SendVerdict verdict = Judge(request.body);
    response.status = options.ReplyStatus;
    response.set_content(ReplyBody(verdict.Result), kReplyContentType);
    WriteLog(FormatSendLogLine(LocalNow(), verdict, std::to_string(options.ReplyStatus)));
    sendLoggedOnThisThread = true;
  }

  void HungUp(RawRequestState state, const RawRequest& request) {
    Delay();
    const char* reply = "none (closed early)";
    if (state == RawRequestState::Complete && request.Method == "POST" &&
        request.Target == kSendPath) {
      WriteLog(FormatSendLogLine(LocalNow(), Judge(request.Body), reply));
    } else if (state == RawRequestState::Complete) {
      WriteLog(FormatOtherLogLine(LocalNow(), request.Method, request.Target, reply));
    } else {
      WriteLog(FormatOtherLogLine(LocalNow(), "", "(incomplete request)", reply));
    }
  }

  void BuildServer() {
    if (options.CloseEarly) {
      server = std::make_unique<HangUpServer>(
          [this](RawRequestState state, const RawRequest& request) { HungUp(state, request); });
    } else {
      server = std::make_unique<httplib::Server>();
      server->Post(kSendPath, [this](const httplib::Request& request, httplib::Response& response) {
        AnswerSend(request, response);
      });
      // Sends are logged by their handler; this covers every other request,
      // and sends that never reached the handler (too large, say).
      server->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        if (sendLoggedOnThisThread) {
          sendLoggedOnThisThread = false;
          return;
        }
        WriteLog(FormatOtherLogLine(LocalNow(), request.method, request.target,
                                    std::to_string(response.status)));
      });
    }
    server->set_socket_options(ReuseAddressOnly);
    server->set_default_headers({{"Server", kServerName}});
    server->set_keep_alive_timeout(kKeepAliveTimeoutSec);
    server->set_payload_max_length(kMaxRequestBodyBytes);
  }

  SimOptions options;
  CodePage codePage;
  AccountBook accounts;
  std::ostream& log;
  std::unique_ptr<httplib::Server> server;

  std::mutex judgeMutex;
  std::mutex logMutex;
  std::mutex stopMutex;
  std::condition_variable stopChanged;
  bool stopping = false;
};

GatewaySim::GatewaySim(const SimOptions& options, std::ostream& log)
    : impl_(std::make_unique<Impl>(options, log)) {
  impl_->BuildServer();
}

GatewaySim::~GatewaySim() = default;

int GatewaySim::Bind() {
  const std::string host = BindHostFor(impl_->options.Listen.Host);
  const int port = impl_->options.Listen.Port;
  if (port == 0) return impl_->server->bind_to_any_port(host);
  return impl_->server->bind_to_port(host, port) ? port : -1;
}

bool GatewaySim::Run() { return impl_->server->listen_after_bind(); }

void GatewaySim::Stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->stopMutex);
    impl_->stopping = true;
  }
  impl_->stopChanged.notify_all();
  impl_->server->stop();
}

}  // namespace tarvexo
