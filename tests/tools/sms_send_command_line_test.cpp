// sms-send's command line as a user meets it: options misplaced among the
// pairs, the ways to give a password and the ones refused, typos, --help.
// One row per case: argv, standard input, a password file's mode → exit
// status, the start of standard error and a phrase of what was written.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/defaults.h"
#include "support/scripted_connection.h"
#include "support/temp_folder.h"
#include "tools/send/send.h"

namespace tarvexo::sms_send {
namespace {

using Script = ScriptedConnection::Script;

// The usual gateway is not the simulator's built-in address, so a row that sets passwordInSettings
// to false must bring its own password or end in the "no password for" error, which quotes this
// exact URL.
constexpr char kUrl[] = "http://gw.example:18086/sdk/send";
// The fingerprints of "123456" (the demo password) and of "s3cret".
constexpr char kDemoFingerprint[] = "accPwd=E10ADC3949BA59ABBE56E057F20F883E&";
// Each phrase keeps the accPwd= key and the closing &, so a match can only be the request's own
// password field and not a stray run of the same characters.
constexpr char kSecretFingerprint[] = "accPwd=33E1B232A4E6FA0028A6670753749A17&";

// Members after phrase have defaults, so most rows give only five values; aggregate initialization
// is positional, so a row that needs fileMode must also spell out input, gatewayUrl,
// passwordInSettings and fileText.
struct Row {
  const char* name;
  std::vector<std::string> args;
  int status;
  std::string errStart;  // standard error begins so ("" : is empty)
  std::string phrase;    // found in standard error, or else in what went out
  // Becomes standard input: a piped password, or a batch file when --batch names "-".
  std::string input = "";
  std::string gatewayUrl = kUrl;
  bool passwordInSettings = true;
  std::string fileText = "s3cret\r\nsecond line\n";  // the password file, "pw"
  // Set with chmod after the file is written, so rows can make the file too open; the 0600 default
  // is the mode the succeeding rows run with.
  mode_t fileMode = 0600;
};

// Holds only the temporary folder; each test lays out a table of Rows and passes each one to
// Check.
class SmsSendCommandLine : public ::testing::Test {
 protected:
  // Runs a row with a gateway that takes every message.
  void Check(const Row& row) {
    SCOPED_TRACE(row.name);
    // The same path is rewritten for every row, so one row's text or mode never carries into the
    // next.
    const std::string passwordFile = folder_.File("pw");
    {
      std::ofstream file(passwordFile, std::ios::binary | std::ios::trunc);
      file << row.fileText;
    }
    // Run after the stream above has closed, so the mode that sms-send sees is row.fileMode and
    // not whatever the file was created with.
    ASSERT_EQ(chmod(passwordFile.c_str(), row.fileMode), 0);
    std::vector<std::string> args;
    // Only the exact word PW becomes the real path; "PW-none" passes through unchanged and so
    // names a file that does not exist.
    for (const std::string& arg : row.args) args.push_back(arg == "PW" ? passwordFile : arg);

    LoadedSettings settings{DefaultSettings(), {}, "sms-demo.ini"};
    // An empty journal path means no send journal, the same way the batch tests run without one.
    settings.Values.JournalFile.clear();
    settings.Values.GatewayUrl = row.gatewayUrl;
    // Leaving this false makes the settings give no password, the case the password rows probe.
    settings.Values.PresetPasswordSet = row.passwordInSettings;
    // One connection for each pair a row may send.
    std::vector<std::shared_ptr<Script>> scripts;
    // Three is the largest number of pairs any row sends, as in the row with messages -1, --- and
    // "-- x".
    for (int i = 0; i < 3; ++i) {
      scripts.push_back(std::make_shared<Script>());
      // Every reply has the body "0", which is why a sent row shows up in standard output as
      // 错误代码：0.
      scripts.back()->Send("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n0");
      scripts.back()->PeerCloses();
    }
    Environment environment;
    environment.loadSettings = [&] { return settings; };
    environment.connections = ScriptedConnectionFactory(scripts);
    // Always returns a zeroed std::tm; no row here looks at the time.
    environment.clock = [] { return std::tm{}; };
    std::istringstream in(row.input);
    std::ostringstream out, err;
    const int status = sms_send::Run(args, in, out, err, environment);

    EXPECT_EQ(status, row.status) << err.str();
    if (row.errStart.empty()) {
      EXPECT_EQ(err.str(), "");
    } else {
      // Only a prefix is compared, so a row pins the opening words of standard error and leaves
      // the rest to phrase.
      EXPECT_EQ(err.str().substr(0, row.errStart.size()), row.errStart) << err.str();
    }
    std::string sent;
    for (const auto& script : scripts) sent += script->Written();
    // The phrase can sit in any of the three places, so they are searched as one text; a
    // fingerprint turns up only in a request, and "2\t错误代码：0" only in standard output.
    const std::string written = err.str() + out.str() + sent;
    EXPECT_NE(written.find(row.phrase), std::string::npos) << written;
    // A usage error sends nothing.
    if (row.status == kUsageError) {
      EXPECT_EQ(sent, "");
    }
    // A password given at all never shows in what sms-send writes.
    EXPECT_EQ((out.str() + err.str()).find("s3cret"), std::string::npos);
  }

  // Lives as long as the fixture, so the password file is there for the whole test while Check
  // rewrites it for each row.
  testing::TempFolder folder_;
};

TEST_F(SmsSendCommandLine, NoOptionAmongThePairsIsSentAsAMessage) {
  const Row rows[] = {
      {"an option after the first pair", {"--url", kUrl, "13800138000", "hello", "--user", "foo"},
       kUsageError, "sms-send: '--user' comes after the first NUMBER, where it would be sent",
       "'--' before it if this is really text (see sms-send --help)"},
      {"--url after a pair, which would change the gateway",
       {"13800138000", "hello", "--url", "http://other.example/sdk/send"}, kUsageError,
       "sms-send: '--url' comes after", "put options before the first NUMBER"},
      {"an option with its value in one word", {"1", "a", "--code-page=936"}, kUsageError,
       "sms-send: '--code-page=936' comes after", "sent as text"},
      {"-h among the pairs", {"1", "a", "2", "-h"}, kUsageError, "sms-send: '-h' comes after",
       "sent as text"},
      {"a mistyped option among the pairs", {"1", "a", "--usr", "x"}, kUsageError,
       "sms-send: '--usr' comes after the first NUMBER and looks like an option",
       "(did you mean '--user'?)"},
      {"\"--\" before a message that starts with \"--\"", {"--", "13800138000", "--user"}, kAllDone,
       "", "content=%2D%2Duser&"},
      {"\"--\" before the pairs, an option's name as a later message",
       {"--user", "me", "--", "1", "a", "2", "--url"}, kAllDone, "", "content=%2D%2Durl&"},
      {"messages that begin with \"-\" but are no option", {"1", "-1", "2", "---", "3", "-- x"},
       kAllDone, "", "content=%2D%2D%2D&"},
      {"a NUMBER beginning with \"-\" after \"--\"", {"--", "-1", "a"}, kAllDone, "",
       "aimcodes=%2D1&"},
  };
  // SCOPED_TRACE in Check tags every failure with the row's name, so the loop needs no message of
  // its own.
  for (const Row& row : rows) Check(row);
}

TEST_F(SmsSendCommandLine, APasswordComesOnlyFromASafePlace) {
  // The hint that both --password refusals must carry word for word.
  const std::string pointer =
      "give it with --password-stdin (typed at a prompt, or piped), --password-file FILE or "
      "--password-keyring";
  // In the dry-run row the password file's text is a batch file, so PW serves as --batch's input.
  // In the --batch - row the batch comes on standard input and the password comes from PW, so the
  // two never compete for standard input.
  const Row rows[] = {
      {"--password before the pairs", {"--password", "s3cret", "1", "a"}, kUsageError,
       "sms-send: --password is not taken: a password on the command line is seen", pointer},
      {"--password=… among the pairs", {"1", "a", "--password=s3cret"}, kUsageError,
       "sms-send: --password is not taken", pointer},
      {"no password for a gateway of one's own", {"1", "a"}, kUsageError,
       "sms-send: no password for \"http://gw.example:18086/sdk/send\": give it with",
       "the built-in demo password goes only to the simulator's built-in address", "", kUrl,
       false},
      {"no password for the simulator's built-in address", {"1", "a"}, kAllDone, "",
       kDemoFingerprint, "", kDefaultGatewayUrl, false},
      {"no password for an address that only begins like the simulator's",
       {"1", "a"}, kUsageError, "sms-send: no password for", "built-in address", "",
       std::string(kDefaultGatewayUrl) + ".evil.example", false},
      {"no password for the simulator's host with another path", {"1", "a"}, kUsageError,
       "sms-send: no password for \"http://127.0.0.1:18086/sdk/send2\"", "", "",
       "http://127.0.0.1:18086/sdk/send2", false},
      {"--url naming another gateway than the settings", {"--url", kUrl, "1", "a"}, kUsageError,
       "sms-send: no password for", "--password-file", "", kDefaultGatewayUrl, false},
      {"a dry run needs none", {"--batch", "PW", "--dry-run"}, kAllDone, "sms-send: ",
       "2\t13800138000\t1\ta\n", "", kUrl, false, "number,message\r\n13800138000,a\r\n"},
      {"--password-stdin piped", {"--password-stdin", "1", "a"}, kAllDone, "",
       kSecretFingerprint, "s3cret\r\nrest", kUrl, false},
      {"--password-file, its first line without CR LF", {"--password-file", "PW", "1", "a"},
       kAllDone, "", kSecretFingerprint, "", kUrl, false},
      {"--password-file readable by others", {"--password-file", "PW", "1", "a"}, kUsageError,
       "sms-send: permissions 0644 for the password file '", "chmod 600 '", "", kUrl, false,
       "s3cret\n", 0644},
      {"--password-file writable by the group", {"--password-file", "PW", "1", "a"}, kUsageError,
       "sms-send: permissions 0620 for the password file '", "must not be readable or writable",
       "", kUrl, false, "s3cret\n", 0620},
      {"--password-file readable by others only", {"--password-file", "PW", "1", "a"},
       kUsageError, "sms-send: permissions 0604", "too open", "", kUrl, false, "s3cret\n", 0604},
      {"--password-file that is too long", {"--password-file", "PW", "1", "a"}, kUsageError,
       "sms-send: the password line in the password file '", "longer than 4096 bytes", "", kUrl,
       false, std::string(5000, 'x')},
      {"--password-file that is not there", {"--password-file", "PW-none", "1", "a"},
       kUsageError, "sms-send: cannot open the password file '", "No such file", "", kUrl,
       false},
      {"--password-file and --password-stdin", {"--password-file", "PW", "--password-stdin", "1", "a"},
       kUsageError, "sms-send: --password-stdin excludes --password-file", "", "", kUrl, false},
      {"--password-file with --batch -, which reads standard input",
       {"--password-file", "PW", "--batch", "-"}, kAllDone, "sms-send: ", kSecretFingerprint,
       "number,message\n13800138000,a\n", kUrl, false},
  };
  for (const Row& row : rows) Check(row);
}

// --quiet, for cron: a batch's rows and faults are written, its summary is not.
TEST_F(SmsSendCommandLine, QuietLeavesOutTheSummary) {
  const std::string batch = "number,message\n13800138000,a\n";
  // The third row's phrase is empty, and find("") is 0 for any text, so that row checks only the
  // status and the start of standard error.
  const Row rows[] = {
      {"a batch", {"--batch", "-"}, kAllDone, "sms-send: -, batch ", "1 rows in the file, 1 sent",
       batch},
      {"a quiet batch", {"--quiet", "--batch", "-"}, kAllDone, "", "2\t错误代码：0\n", batch},
      {"a quiet batch with a refused row, which is still told", {"--quiet", "--batch", "-"},
       kSomeRefused,
       "-:2: the number \"1\"", "", "number,message\n1,a\n"},
  };
  for (const Row& row : rows) Check(row);
}

TEST_F(SmsSendCommandLine, ATypoIsAnsweredWithTheNearestOption) {
  // The first and last rows end with "\n", so the message must stop right after the help pointer;
  // the middle rows check only the suggestion.
  const Row rows[] = {
      {"one letter missing", {"--urll", "x", "1", "a"}, kUsageError,
       "sms-send: unknown option '--urll'; did you mean '--url'? (see sms-send --help)\n", ""},
      {"two letters swapped", {"--dyr-run", "--batch", "f"}, kUsageError,
       "sms-send: unknown option '--dyr-run'; did you mean '--dry-run'?", ""},
      {"with its value", {"--paralel=4", "--batch", "f"}, kUsageError,
       "sms-send: unknown option '--paralel'; did you mean '--parallel'?", ""},
      {"nothing near", {"--frobnicate", "1", "a"}, kUsageError,
       "sms-send: unknown option '--frobnicate' (see sms-send --help)\n", ""},
  };
  for (const Row& row : rows) Check(row);
}

// --help fits 80 columns, starts with the usage and examples and ends by
// pointing to the manual page.
TEST_F(SmsSendCommandLine, HelpFitsEightyColumnsAndPointsToTheManual) {
  std::istringstream in;
  std::ostringstream out, err;
  // Unlike Check, this call passes no Environment, and the input is empty.
  ASSERT_EQ(sms_send::Run({"--help"}, in, out, err), kAllDone);
  const std::string help = out.str();
  std::istringstream lines(help);
  std::string line, last;
  // getline drops the newline, so each length is the line's visible width; last keeps the final
  // line read.
  while (std::getline(lines, line)) {
    EXPECT_LE(line.size(), 80u) << line;
    last = line;
  }
  // rfind with position 0 matches only at the start, so this checks that the help begins with the
  // usage line.
  EXPECT_EQ(help.rfind("Usage: sms-send [OPTIONS] NUMBER MESSAGE", 0), 0u) << help;
  // The examples must come before the options list.
  EXPECT_LT(help.find("Examples:\n  $ sms-send"), help.find("Options:")) << help;
  EXPECT_EQ(last.rfind("See man sms-send", 0), 0u) << last;
  // CLI11's placeholders, ranges, defaults and notes give way to words.
  for (const char* gone : {"Needs:", "Excludes:", ":{", "INT in [", "=127.0.0.1"})
    EXPECT_EQ(help.find(gone), std::string::npos) << gone;
}

}  // namespace
}  // namespace tarvexo::sms_send
