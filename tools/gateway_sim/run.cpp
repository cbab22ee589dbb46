#include "tools/gateway_sim/run.h"

#include <signal.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include "tools/common/stop_signals.h"
#include "tools/gateway_sim/listen_address.h"
#include "tools/gateway_sim/options.h"
#include "tools/gateway_sim/server.h"

namespace tarvexo::gateway_sim {

namespace {

// Serves on another thread until SIGINT or SIGTERM, or until the server
// ends by itself.
int ServeUntilStopped(GatewaySim& sim, tools::StopSignals& signals, std::ostream& err) {
  std::atomic<bool> runOk{true};
  const pthread_t waiter = pthread_self();
  std::thread runner([&] {
    runOk = sim.Run();
    // A server that ended by itself ends the wait below as a signal would.
    if (!runOk) pthread_kill(waiter, SIGTERM);
  });
  signals.Wait();
  sim.Stop();
  runner.join();
  if (!runOk) {
    err << "sms-gateway-sim: the server stopped unexpectedly\n";
    return kExitFailed;
  }
  return 0;
}

int Listen(const SimOptions& options, tools::StopSignals& signals, std::ostream& out,
           std::ostream& err) {
  std::optional<GatewaySim> sim;
  try {
    sim.emplace(options, out);
  } catch (const std::invalid_argument&) {
    err << "sms-gateway-sim: no converter for code page " << options.CodePage << "\n";
    return kExitUsage;
  }
  const std::string host = BindHostFor(options.Listen.Host);
  const int port = sim->Bind();
  if (port < 0) {
    err << "sms-gateway-sim: cannot listen on " << FormatHostPort(host, options.Listen.Port)
        << " (is the port taken, perhaps by another simulator?)\n";
    return kExitFailed;
  }
  out << "listening on " << FormatHostPort(host, port) << std::endl;
  return ServeUntilStopped(*sim, signals, err);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine commandLine;
  if (const std::optional<int> status = ParseCommandLine(args, commandLine, out, err)) {
    return *status;
  }
  if (!CheckListenAddress(commandLine, err)) return kExitUsage;
  // Taken before any thread starts, so that every thread inherits the mask
  // and the signals wait for this one, outside any handler.
  tools::StopSignals signals;
  // A reader of the log that went away must not end the server.
  signal(SIGPIPE, SIG_IGN);
  return Listen(commandLine.Options, signals, out, err);
}

}  // namespace tarvexo::gateway_sim
