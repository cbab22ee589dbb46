#include "tools/gateway_sim/options.h"

#include <CLI/CLI.hpp>

#include "core/defaults.h"
#include "tools/common/command_line.h"
#include "tools/gateway_sim/listen_address.h"

namespace tarvexo::gateway_sim {

namespace {

inline constexpr int kMaxDelayMs = 3'600'000;
inline constexpr int kMaxTimeoutMs = 3'600'000;
inline constexpr std::size_t kMaxBodyLimit = std::size_t{1} << 30;
inline constexpr int kMaxConnectionLimit = 65'536;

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

}  // namespace

std::optional<int> ParseCommandLine(const std::vector<std::string>& args, CommandLine& commandLine,
                                    std::ostream& out, std::ostream& err) {
  CLI::App app{"A stand-in for the SMS gateway: answers POST /sdk/send on loopback and logs "
               "each request on stdout (never a password).",
               "sms-gateway-sim"};
  SimOptions& options = commandLine.Options;
  commandLine.ListenText = "127.0.0.1:" + std::to_string(kDefaultGatewayPort);
  std::vector<std::string> accountTexts;
  app.add_option("--listen", commandLine.ListenText,
                 "ADDR:PORT to listen on; port 0 picks a free port")
      ->capture_default_str();
  app.add_flag("--allow-remote", commandLine.AllowRemote,
               "allow an address other than 127.0.0.0/8, ::1 and localhost");
  app.add_option("--code-page", options.CodePage, "code page of the form's values")
      ->capture_default_str();
  app.add_option("--account", accountTexts,
                 "NAME:PASSWORD, adds or replaces an account (repeatable); the demo account " +
                     std::string(kDemoAccountName) + " is always there")
      ->allow_extra_args(false);
  app.add_option("--reply-status", options.ReplyStatus, "answer every send with this status")
      ->check(CLI::Range(200, 599));
  app.add_option("--delay-ms", options.DelayMs, "wait this long before answering")
      ->check(CLI::Range(0, kMaxDelayMs));
  app.add_flag("--close-early", options.CloseEarly,
               "read each request, then close the connection without a reply");
  app.add_option("--max-body", options.MaxBodyBytes,
                 "longest request body in bytes, however it is framed; a longer one is "
                 "answered 413 and its connection closed")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, kMaxBodyLimit));
  app.add_option("--max-connections", options.MaxConnections,
                 "connections open at once; past it a new connection replaces the one idle "
                 "longest, or is closed at once if none is idle")
      ->capture_default_str()
      ->check(CLI::Range(1, kMaxConnectionLimit));
  app.add_option("--head-timeout-ms", options.HeadTimeoutMs,
                 "time for a request's head to arrive, from the connection's start or the "
                 "previous reply; then 408 and close")
      ->capture_default_str()
      ->check(CLI::Range(1, kMaxTimeoutMs));
  app.add_option("--body-timeout-ms", options.BodyTimeoutMs,
                 "time for a request's body to arrive after its head; then 408 and close")
      ->capture_default_str()
      ->check(CLI::Range(1, kMaxTimeoutMs));
  app.set_version_flag("--version", "sms-gateway-sim " TARVEXO_SMS_VERSION,
                       "print the program's version and exit");

  if (const std::optional<int> status = tools::ParseArguments(app, args, out, err)) return status;
  try {
    options.Accounts = ParseAccounts(accountTexts);
  } catch (const CLI::ParseError& error) {
    return tools::UsageError(app.get_name(), error.what(), err);
  }
  return std::nullopt;
}

bool CheckListenAddress(CommandLine& commandLine, std::ostream& err) {
  const std::optional<ListenAddress> listen = ParseListenAddress(commandLine.ListenText);
  if (!listen) {
    err << "sms-gateway-sim: --listen wants ADDR:PORT (e.g. 127.0.0.1:18086), got \""
        << commandLine.ListenText << "\"\n";
    return false;
  }
  if (!IsLoopbackHost(listen->Host) && !commandLine.AllowRemote) {
    err << "sms-gateway-sim: " << listen->Host
        << " is not a loopback address; add --allow-remote to listen there anyway\n";
    return false;
  }
  commandLine.Options.Listen = *listen;
  return true;
}

}  // namespace tarvexo::gateway_sim
