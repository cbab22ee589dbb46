/*
 * Builds the simulator's command line with CLI11: ParseCommandLine binds each option straight to a
 * field of CommandLine or its SimOptions, with range checks on the numbers, then turns the
 * repeated --account texts into accounts. CheckListenAddress must run afterwards, since only it
 * parses ListenText and copies the result into Options.Listen, refusing a host that is not
 * loopback unless --allow-remote was given. Both report problems on err and hand back a status or
 * a flag rather than throwing.
 */
#include "tools/gateway_sim/options.h"

#include <CLI/CLI.hpp>

#include "core/defaults.h"
#include "tools/common/command_line.h"
#include "tools/common/help_formatter.h"
#include "tools/gateway_sim/listen_address.h"

namespace tarvexo::gateway_sim {

namespace {

// Upper bounds for the range checks below: one hour for delays and timeouts, 1 GiB for a body,
// 65,536 connections.
inline constexpr int kMaxDelayMs = 3'600'000;
inline constexpr int kMaxTimeoutMs = 3'600'000;
inline constexpr std::size_t kMaxBodyLimit = std::size_t{1} << 30;
inline constexpr int kMaxConnectionLimit = 65'536;

// Splits each NAME:PASSWORD at its first colon, so a password may hold colons and may be empty,
// while an empty name or a missing colon throws; "a:b:c" gives name a and password b:c. Duplicates
// stay in the list in their order.
std::vector<SimAccount> ParseAccounts(const std::vector<std::string>& texts) {
  std::vector<SimAccount> accounts;
  for (const std::string& text : texts) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
      // Thrown as a CLI11 error so that ParseCommandLine can report it like any other usage error.
      throw CLI::ValidationError("--account", "expected NAME:PASSWORD, got \"" + text + "\"");
    }
    accounts.push_back({text.substr(0, colon), text.substr(colon + 1)});
  }
  return accounts;
}

tools::HelpText HelpText() {
  return {
      "Usage: sms-gateway-sim [OPTIONS]\n",
      "  $ sms-gateway-sim --account me@example.com:secret\n"
      "  $ sms-gateway-sim --listen 127.0.0.1:0 --reply-status 500\n"
      "  $ sms-gateway-sim --delay-ms 70000   # clients see \"Read Timeout.\"\n",
      "The demo account " + std::string(kDemoAccountName) +
          " is always there. Port 0 picks a free port.\n"
          "SIGINT or SIGTERM stops the simulator within about a second.\n"
          "\n"
          "Exit status:\n"
          "  0  stopped by SIGINT or SIGTERM\n"
          "  1  the address could not be listened on, or the server stopped by itself\n"
          "  2  usage error\n"
          "  4  --help or --version could not be written to standard output\n",
  };
}

}  // namespace

std::optional<int> ParseCommandLine(const std::vector<std::string>& args, CommandLine& commandLine,
                                    std::ostream& out, std::ostream& err) {
  CLI::App app{"A stand-in for the SMS gateway: answers POST /sdk/send on loopback and logs\n"
               "each request on standard output (never a password).",
               "sms-gateway-sim"};
  app.formatter(std::make_shared<tools::HelpFormatter>(HelpText()));
  SimOptions& options = commandLine.Options;
  // Set before add_option so that the default appears in the help text and stays when --listen is
  // absent.
  commandLine.ListenText = "127.0.0.1:" + std::to_string(kDefaultGatewayPort);
  std::vector<std::string> accountTexts;
  app.add_option("--listen", commandLine.ListenText,
                 "where to listen (default " + commandLine.ListenText + ")")
      ->type_name("ADDR:PORT");
  app.add_flag("--allow-remote", commandLine.AllowRemote, "allow an address beyond loopback");
  app.add_option("--code-page", options.CodePage,
                 "code page of the form's values (default " + std::to_string(kDefaultCodePage) +
                     ")")
      ->type_name("NUMBER");
  // One value per occurrence; several accounts need --account repeated.
  app.add_option("--account", accountTexts, "add or replace an account (repeatable)")
      ->type_name("NAME:PASSWORD")
      ->allow_extra_args(false);
  app.add_option("--reply-status", options.ReplyStatus, "answer every send so, 200 to 599")
      ->type_name("STATUS")
      ->check(CLI::Range(200, 599));
  app.add_option("--delay-ms", options.DelayMs, "wait this long before answering")
      ->type_name("MS")
      ->check(CLI::Range(0, kMaxDelayMs));
  app.add_flag("--close-early", options.CloseEarly, "read a request, close without a reply");
  app.add_option("--max-body", options.MaxBodyBytes,
                 "longest body (default " + std::to_string(kDefaultMaxBodyBytes) + "); then 413")
      ->type_name("BYTES")
      ->check(CLI::Range(std::size_t{1}, kMaxBodyLimit));
  app.add_option("--max-connections", options.MaxConnections,
                 "connections at once (default " + std::to_string(kDefaultMaxConnections) + ")")
      ->type_name("COUNT")
      ->check(CLI::Range(1, kMaxConnectionLimit));
  app.add_option("--head-timeout-ms", options.HeadTimeoutMs,
                 "time for a head (default " + std::to_string(kDefaultHeadTimeoutMs) +
                     "); then 408")
      ->type_name("MS")
      ->check(CLI::Range(1, kMaxTimeoutMs));
  app.add_option("--body-timeout-ms", options.BodyTimeoutMs,
                 "time for a body (default " + std::to_string(kDefaultBodyTimeoutMs) +
                     "); then 408")
      ->type_name("MS")
      ->check(CLI::Range(1, kMaxTimeoutMs));
  app.set_version_flag("--version", "sms-gateway-sim " TARVEXO_SMS_VERSION,
                       "print the version and exit");
  app.get_help_ptr()->description("print this help and exit");

  // A returned status means help, version or a parse error already ended the run.
  if (const std::optional<int> status = tools::ParseArguments(app, args, out, err)) return status;
  // Accounts are checked only after CLI11 succeeded, so a bad NAME:PASSWORD is reported through
  // the same usage-error path, under the program's name.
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
  // Options.Listen is assigned only after both checks pass, so on false it keeps the value it had.
  if (!IsLoopbackHost(listen->Host) && !commandLine.AllowRemote) {
    err << "sms-gateway-sim: " << listen->Host
        << " is not a loopback address; add --allow-remote to listen there anyway\n";
    return false;
  }
  commandLine.Options.Listen = *listen;
  return true;
}

}  // namespace tarvexo::gateway_sim
