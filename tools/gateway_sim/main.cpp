// sms-gateway-sim: a stand-in for the SMS gateway on loopback, for trying the
// window and sms-send without a real account and for testing them.
#include <signal.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/defaults.h"
#include "tools/gateway_sim/listen.h"
#include "tools/gateway_sim/server.h"

namespace tarvexo {
namespace {

inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailed = 1;
// How often the main thread looks whether the server ended by itself.
inline constexpr long kSignalPollNanoseconds = 100'000'000;

std::vector<SimAccount> ParseAccounts(const std::vector<std::string>& texts) {
  std::vector<SimAccount> accounts;
  for (const std::string& text : texts) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
      throw CLI::ValidationError("--account", "expected NAME:PASSWORD, got \"" + text + "\"");
    }
    accounts.push_back({text.substr(0, colon), text.substr(colon + 1)});
  }
  return accounts;
}

// Serves until SIGINT or SIGTERM. The signals are blocked before any thread
// starts, so only this thread takes them, outside any handler.
int Serve(GatewaySim& sim) {
  std::atomic<bool> runEnded{false};
  bool runOk = true;
  std::thread runner([&] {
    runOk = sim.Run();
    runEnded = true;
  });

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  const timespec poll{0, kSignalPollNanoseconds};
  bool signalled = false;
  while (!runEnded && !signalled) {
    signalled = sigtimedwait(&stopSignals, nullptr, &poll) > 0;
  }
  // A stop that comes before the server is running is lost; repeat it.
  while (!runEnded) {
    sim.Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  runner.join();
  if (!signalled && !runOk) {
    std::cerr << "sms-gateway-sim: the server stopped unexpectedly\n";
    return kExitFailed;
  }
  return 0;
}

int Main(int argc, char** argv) {
  CLI::App app{"A stand-in for the SMS gateway: answers POST /sdk/send on loopback and logs "
               "each request on stdout (never a password).",
               "sms-gateway-sim"};
  std::string listenText = "127.0.0.1:" + std::to_string(kDefaultGatewayPort);
  bool allowRemote = false;
  std::vector<std::string> accountTexts;
  SimOptions options;
  app.add_option("--listen", listenText, "ADDR:PORT to listen on; port 0 picks a free port")
      ->capture_default_str();
  app.add_flag("--allow-remote", allowRemote,
               "allow an address other than 127.0.0.0/8, ::1 and localhost");
  app.add_option("--code-page", options.CodePage, "code page of the form's values")
      ->capture_default_str();
  app.add_option("--account", accountTexts,
                 "NAME:PASSWORD, adds or replaces an account (repeatable); the demo account " +
                     std::string(kDemoAccountName) + " is always there")
      ->allow_extra_args(false);
  app.add_option("--reply-status", options.ReplyStatus, "answer every request with this status")
      ->check(CLI::Range(200, 599));
  app.add_option("--delay-ms", options.DelayMs, "wait this long before answering")
      ->check(CLI::Range(0, 3'600'000));
  app.add_flag("--close-early", options.CloseEarly,
               "read each request, then close the connection without a reply");
  app.set_version_flag("--version", "sms-gateway-sim " TARVEXO_SMS_VERSION,
                       "print the program's version and exit");

  try {
    app.parse(argc, argv);
    options.Accounts = ParseAccounts(accountTexts);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : kExitUsage;
  }

  const std::optional<ListenAddress> listen = ParseListenAddress(listenText);
  if (!listen) {
    std::cerr << "sms-gateway-sim: --listen wants ADDR:PORT (e.g. 127.0.0.1:18086), got \""
              << listenText << "\"\n";
    return kExitUsage;
  }
  if (!IsLoopbackHost(listen->Host) && !allowRemote) {
    std::cerr << "sms-gateway-sim: " << listen->Host
              << " is not a loopback address; add --allow-remote to listen there anyway\n";
    return kExitUsage;
  }
  options.Listen = *listen;

  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A reader of the log that went away must not end the server.
  signal(SIGPIPE, SIG_IGN);

  std::optional<GatewaySim> sim;
  try {
    sim.emplace(options, std::cout);
  } catch (const std::invalid_argument&) {
    std::cerr << "sms-gateway-sim: no converter for code page " << options.CodePage << "\n";
    return kExitUsage;
  }
  const int port = sim->Bind();
  if (port < 0) {
    std::cerr << "sms-gateway-sim: cannot listen on "
              << FormatHostPort(BindHostFor(listen->Host), listen->Port)
              << " (is the port taken, perhaps by another simulator?)\n";
    return kExitFailed;
  }
  std::cout << "listening on " << FormatHostPort(BindHostFor(listen->Host), port) << std::endl;
  return Serve(*sim);
}

}  // namespace
}  // namespace tarvexo

int main(int argc, char** argv) { return tarvexo::Main(argc, argv); }
