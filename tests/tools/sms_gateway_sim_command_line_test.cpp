// The simulator's command line: one row per case, argv → exit status, the
// start of standard error and a phrase of what was written; parsed and
// checked as Run does before it listens.
#include <gtest/gtest.h>

#include <sstream>

#include "tools/gateway_sim/options.h"

namespace tarvexo::gateway_sim {
namespace {

// ParseCommandLine returns a status when it has already finished, as for help, version or a usage
// error. Otherwise it returns nothing, and the listen-address check decides between 0 and
// kExitUsage.
int ParseAndCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CommandLine commandLine;
  if (const std::optional<int> status = ParseCommandLine(args, commandLine, out, err))
    return *status;
  return CheckListenAddress(commandLine, err) ? 0 : kExitUsage;
}

// Status 2 is a usage error and 0 is success. An empty errStart requires standard error to stay
// empty.
TEST(SmsGatewaySimCommandLine, AnswersTyposHelpAndBadValuesAsTheOtherProgramsDo) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string errStart;
    std::string phrase;  // in standard output or error
  } rows[] = {
      {"a typo", {"--lisen", "127.0.0.1:0"}, 2,
       "sms-gateway-sim: unknown option '--lisen'; did you mean '--listen'? (see "
       "sms-gateway-sim --help)\n",
       ""},
      {"a typo with its value", {"--delay-sm=5"}, 2,
       "sms-gateway-sim: unknown option '--delay-sm'; did you mean '--delay-ms'?", ""},
      {"a stray word", {"8080"}, 2, "sms-gateway-sim: unexpected argument '8080' (see", ""},
      {"a status out of range", {"--reply-status", "700"}, 2, "sms-gateway-sim: --reply-status",
       "Run with --help for usage."},
      {"a remote address not allowed", {"--listen", "192.0.2.1:80"}, 2,
       "sms-gateway-sim: 192.0.2.1 is not a loopback address", "--allow-remote"},
      {"help with its exit statuses", {"--help"}, 0, "",
       "Exit status:\n  0  stopped by SIGINT or SIGTERM\n  1  the address could not be listened "
       "on, or the server stopped by itself\n  2  usage error\n"},
      {"help naming values by their meaning", {"--help"}, 0, "", "--listen ADDR:PORT"},
      {"version", {"--version"}, 0, "", "sms-gateway-sim " TARVEXO_SMS_VERSION "\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::ostringstream out, err;
    EXPECT_EQ(ParseAndCheck(row.args, out, err), row.status) << err.str();
    if (row.errStart.empty()) {
      EXPECT_EQ(err.str(), "");
    } else {
      EXPECT_EQ(err.str().substr(0, row.errStart.size()), row.errStart) << err.str();
    }
    // An empty phrase is always found, since find("") returns 0. Rows with no phrase therefore
    // test only the status and standard error.
    EXPECT_NE((out.str() + err.str()).find(row.phrase), std::string::npos) << out.str() << err.str();
  }
}

TEST(SmsGatewaySimCommandLine, HelpFitsEightyColumnsAndPointsToTheManual) {
  std::ostringstream out, err;
  ASSERT_EQ(ParseAndCheck({"--help"}, out, err), 0);
  std::istringstream lines(out.str());
  std::string line, last;
  while (std::getline(lines, line)) {
    // Every line of the help must fit 80 columns.
    EXPECT_LE(line.size(), 80u) << line;
    last = line;
  }
  // If "Examples:" were missing, find would give npos, which is never less than the position of
  // "Options:", so this also fails.
  EXPECT_LT(out.str().find("Examples:\n  $ sms-gateway-sim"), out.str().find("Options:"));
  // CLI11's placeholders, ranges, defaults and notes give way to words.
  for (const char* gone : {"Needs:", "Excludes:", ":{", "INT in [", "=127.0.0.1"})
    EXPECT_EQ(out.str().find(gone), std::string::npos) << gone;
  // rfind with position 0 is a starts-with test on the last line.
  EXPECT_EQ(last.rfind("See man sms-gateway-sim", 0), 0u) << last;
}

}  // namespace
}  // namespace tarvexo::gateway_sim
