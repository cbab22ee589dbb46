/*
 * Tests sms_send::Run in-process against scripted gateways. They cover argument and input checks,
 * a bounded password line on standard input, help and version, output that cannot be written,
 * settings problems, a cookie kept between posts, reply size limits, exit statuses and the reply
 * rules, plus one run with real sockets. The fixture's Run builds an Environment from the test's
 * settings, a factory that serves the queued scripts in order, one per connection, and a counting
 * clock. The clock is read once per send, so clockReads tells how many sends began, and onClock
 * lets a test look at the connections as each send starts.
 */
#include "tools/send/send.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/fixed_time.h"
#include "support/loopback_peer.h"
#include "support/scripted_connection.h"

namespace tarvexo::sms_send {
namespace {

using Script = ScriptedConnection::Script;

// This is a gateway other than the simulator's built-in address, which is why the settings set
// PresetPasswordSet.
constexpr char kUrl[] = "http://gw.example:18086/sdk/send";

// Content-Length is the body's byte count; for example, Ok("0") ends in "Content-Length:
// 1\r\n\r\n0". Each extraHeaders line must end in its own CR LF, as the Set-Cookie line below
// does.
std::string Ok(const std::string& body, const std::string& extraHeaders = "") {
  return "HTTP/1.0 200 OK\r\n" + extraHeaders + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// The built-in settings without the send journal: tests must not write to the
// user's own journal. The journal's own tests name a file of their own. The
// file sets a PresetPassword, which a gateway other than the simulator's
// built-in address needs.
LoadedSettings SettingsWithoutJournal() {
  LoadedSettings settings{DefaultSettings(), {}, "sms-demo.ini"};
  settings.Values.JournalFile.clear();
  settings.Values.PresetPasswordSet = true;
  return settings;
}

struct Outcome {
  int status;
  std::string out, err;
};

class SmsSendTest : public ::testing::Test {
 protected:
  // Each test gives its gateway as scripts, one per connection.
  std::shared_ptr<Script> Gateway(std::string reply, bool peerCloses = true) {
    // With peerCloses false, the connection stays open after the reply, as a keep-alive gateway
    // would leave it.
    auto script = std::make_shared<Script>();
    script->Send(std::move(reply));
    if (peerCloses) script->PeerCloses();
    scripts.push_back(script);
    return script;
  }

  Outcome Run(std::vector<std::string> args, const std::string& input = "") {
    Environment environment;
    // The settings are copied at call time, so changes a test makes before calling Run take
    // effect.
    environment.loadSettings = [this] { return settings; };
    environment.connections = ScriptedConnectionFactory(scripts);
    environment.clock = [this] {
      ++clockReads;
      if (onClock) onClock();
      // A fixed time, so the bizId derived from it in a request can be matched exactly.
      return testing::SampleSendTime();
    };
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = sms_send::Run(args, in, out, err, environment);
    return {status, out.str(), err.str()};
  }

  LoadedSettings settings = SettingsWithoutJournal();
  std::vector<std::shared_ptr<Script>> scripts;
  std::function<void()> onClock;
  int clockReads = 0;
};

// A message that ends in a pointer to --help.
std::string WithUsageHint(const std::string& message) {
  return "sms-send: " + message + "\nRun with --help for usage.\n";
}

// Every input is checked before anything is sent: one clear message, exit 2,
// and the clock (read once per send) never read.
TEST_F(SmsSendTest, UsageAndInputErrorsExitWithTwoAndSendNothing) {
  // The shared start of the --read-timeout messages; each row appends the rejected text.
  const std::string readTimeout =
      "sms-send: --read-timeout must be 0 or more milliseconds (a whole number, at most "
      "2147483647), not ";
  // Each row gives the arguments, the whole expected standard error, and optional standard input.
  const struct {
    std::vector<std::string> args;
    std::string err;
    std::string input = "";
  } rows[] = {
      {{}, WithUsageHint("nothing to send: give at least one NUMBER MESSAGE pair")},
      {{"13800138000"}, WithUsageHint("every NUMBER needs its MESSAGE")},
      {{"1", "a", "2"}, WithUsageHint("every NUMBER needs its MESSAGE")},
      {{"--bogus", "1", "a"}, "sms-send: unknown option '--bogus' (see sms-send --help)\n"},
      {{"--password", "secret", "1", "a"},
       "sms-send: --password is not taken: a password on the command line is seen by every user "
       "of this machine; give it with --password-stdin (typed at a prompt, or piped), "
       "--password-file FILE or --password-keyring (see sms-send --help)\n"},
      {{"--url", "", "1", "a"}, "sms-send: --url \"\" is empty\n"},
      {{"--url", "127.0.0.1:18086/sdk/send", "1", "a"},
       "sms-send: --url \"127.0.0.1:18086/sdk/send\" does not start with a scheme and \"://\"\n"},
      {{"--url", "htp://127.0.0.1/sdk/send", "1", "a"},
       "sms-send: --url \"htp://127.0.0.1/sdk/send\" has the scheme \"htp\" and no port; only "
       "http may leave the port out\n"},
      {{"--url", "https://127.0.0.1/sdk/send", "1", "a"},
       "sms-send: --url \"https://127.0.0.1/sdk/send\" uses \"https\", but this client speaks "
       "plain http only\n"},
      {{"--url", "http://h\xFF/sdk/send", "1", "a"}, "sms-send: --url is not valid UTF-8\n"},
      {{"--code-page", "0", "1", "a"},
       "sms-send: --code-page must be the number of a code page, such as 936, not \"0\"\n"},
      {{"--code-page", "gbk", "1", "a"},
       "sms-send: --code-page must be the number of a code page, such as 936, not \"gbk\"\n"},
      {{"--code-page", "12345", "1", "a"},
       "sms-send: --code-page 12345 names a code page that has no converter\n"},
      {{"--code-page", "1200", "1", "a"},
       "sms-send: --code-page 1200 names a code page that does not keep ASCII characters as "
       "single bytes of their own (such as UTF-16 or EBCDIC)\n"},
      {{"--read-timeout", "-1", "1", "a"}, readTimeout + "\"-1\"\n"},
      {{"--read-timeout", "soon", "1", "a"}, readTimeout + "\"soon\"\n"},
      {{"--read-timeout", "99999999999", "1", "a"}, readTimeout + "\"99999999999\"\n"},
      {{"--max-reply-size", "1MiB", "1", "a"},
       "sms-send: --max-reply-size must be 0 or more bytes (a whole number), not \"1MiB\"\n"},
      {{"--accepted-reply", "0(", "1", "a"},
       "sms-send: --accepted-reply \"0(\" is not a regular expression "
       "(U_REGEX_MISMATCHED_PAREN at character 3)\n"},
      {{"--refused-reply", "", "1", "a"},
       "sms-send: --refused-reply \"\" is empty, and would match every reply\n"},
      {{"--user", "\xFF", "1", "a"}, "sms-send: --user is not valid UTF-8\n"},
      {{"1", "caf\xE9"}, "sms-send: the MESSAGE of pair 1 is not valid UTF-8\n"},
      {{"1", "a", "\xED\xA0\x80", "b"}, "sms-send: the NUMBER of pair 2 is not valid UTF-8\n"},
      {{"--password-stdin", "1", "a"},
       "sms-send: the password line on standard input is longer than 4096 bytes\n",
       std::string(4097, 'x') + "\n"},
      {{"--password-stdin", "1", "a"},
       "sms-send: the password on standard input is not valid UTF-8\n", "p\xFF\n"},
  };
  for (const auto& row : rows) {
    std::string joined;
    for (const auto& a : row.args) joined += a + " ";
    const Outcome outcome = Run(row.args, row.input);
    EXPECT_EQ(outcome.status, kUsageError) << joined;
    EXPECT_EQ(outcome.out, "") << joined;
    EXPECT_EQ(outcome.err, row.err) << joined;
  }
  // No row began a send.
  EXPECT_EQ(clockReads, 0);
}

// A stream without end (/dev/zero) is read no further than one line may be.
TEST_F(SmsSendTest, ThePasswordLineIsBoundedAndReadNoFurther) {
  settings.Values.GatewayUrl = kUrl;
  // A megabyte of NUL bytes with no line break. The run must give up on the password without
  // reading it all.
  std::istringstream endless(std::string(1 << 20, '\0'));
  std::ostringstream out, err;
  Environment environment;
  environment.loadSettings = [this] { return settings; };
  // No connection factory is given, which is enough because the run stops before connecting.
  EXPECT_EQ(sms_send::Run({"--password-stdin", "1", "a"}, endless, out, err, environment), kUsageError);
  // At most 4098 bytes were consumed: one line of 4096 bytes plus its line end.
  EXPECT_LE(endless.tellg(), 4098);

  // The longest line that is taken, with its CR LF.
  auto gateway = Gateway(Ok("0"));
  // Exactly 4096 bytes is the longest password taken. Its CR LF is stripped and "rest" is never
  // read.
  const std::string longest(4096, 'p');
  const Outcome outcome = Run({"--password-stdin", "1", "a"}, longest + "\r\nrest");
  EXPECT_EQ(outcome.status, kAllDone) << outcome.err;
  // The fingerprint of 4096 times "p".
  EXPECT_NE(gateway->Written().find("accPwd=880A24C744F0957AFAE5DA899B5333DD&"), std::string::npos);
}

TEST_F(SmsSendTest, HelpDescribesTheContract) {
  const Outcome outcome = Run({"--help"});
  EXPECT_EQ(outcome.status, kAllDone);
  for (const char* part : {"--url", "--user", "--password-stdin", "--code-page", "--read-timeout",
                           "--accepted-reply", "--refused-reply", "--version", "NUMBER MESSAGE",
                           "Exit status:", "4    output failed", "See man sms-send"})
    EXPECT_NE(outcome.out.find(part), std::string::npos) << part;
}

// The manual page is made from this line, so it must be the first and only
// line on standard output, and a success.
TEST_F(SmsSendTest, VersionIsOneLineAndSendsNothing) {
  const Outcome outcome = Run({"--version"});
  EXPECT_EQ(outcome.status, kAllDone);
  // TARVEXO_SMS_VERSION is a string literal macro that is joined to the text at compile time.
  EXPECT_EQ(outcome.out, "sms-send " TARVEXO_SMS_VERSION "\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(clockReads, 0);
}

// A stream that takes nothing: a closed pipe or a full disk.
class FailingBuffer : public std::streambuf {
 protected:
  // With no buffer, every character reaches overflow. Returning eof fails the write and sets
  // badbit on the stream.
  int_type overflow(int_type) override { return traits_type::eof(); }
};

// Output that cannot be written ends the run before the next send, exit 4,
// said on standard error while that still works.
TEST_F(SmsSendTest, OutputThatCannotBeWrittenStopsTheRunWithFour) {
  // In the first row, standard output fails on the first result line after a successful send. In
  // the second, the first reply is a 500, so its message goes to standard error, which fails.
  // Either way the second send never starts, so the clock is read once and the exit is
  // kOutputFailed.
  settings.Values.GatewayUrl = kUrl;
  const struct {
    const char* name;
    bool outFails;
    std::string firstReply;  // the second send must never be made
    std::string working;     // what the stream that works received
  } rows[] = {
      {"standard output", true, Ok("0"),
       "sms-send: output failed: could not write to standard output; stopped after send 1 of 2\n"},
      {"standard error", false, "HTTP/1.0 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n",
       ""},
  };
  for (const auto& row : rows) {
    // The scripts and the clock count are reset for each row.
    scripts.clear();
    clockReads = 0;
    Gateway(row.firstReply);
    Gateway(Ok("0"));
    FailingBuffer failing;
    std::ostream broken(&failing);
    std::ostringstream working;
    std::istringstream in;
    Environment environment;
    environment.loadSettings = [this] { return settings; };
    environment.connections = ScriptedConnectionFactory(scripts);
    environment.clock = [this] {
      ++clockReads;
      return std::tm{};
    };
    // The broken stream is standard output in one row and standard error in the other.
    const int status = sms_send::Run({"1", "one", "1", "two"}, in, row.outFails ? broken : working,
                           row.outFails ? working : broken, environment);
    EXPECT_EQ(status, kOutputFailed) << row.name;
    EXPECT_EQ(clockReads, 1) << row.name;
    EXPECT_EQ(working.str(), row.working) << row.name;
  }
}

TEST_F(SmsSendTest, SettingsProblemsAreASettingsError) {
  // Each problem is a message paired with a second text. Only the message is printed, and any
  // problem makes the run a usage error before sending.
  settings.Problems = {{"Setting CodePage=\"gbk\" in sms-demo.ini is not a code page number",
                        "936 instead"}};
  const Outcome outcome = Run({"13800138000", "hello"});
  EXPECT_EQ(outcome.status, kUsageError);
  EXPECT_EQ(outcome.err,
            "sms-send: Setting CodePage=\"gbk\" in sms-demo.ini is not a code page number\n");
  EXPECT_EQ(clockReads, 0);
}

// The first reply sets sid=s1, and the second post sends it back while the first sent no cookie.
// The message's LF goes out as CR LF, the number's spaces are trimmed, the trailing CR LF of
// "line\r\n" is dropped, and the password keeps its trailing space.
TEST_F(SmsSendTest, TwoPairsShareOneClientWithItsCookies) {
  settings.Values.GatewayUrl = kUrl;
  auto first = Gateway(Ok("0 \xE6\x88\x90\xE5\x8A\x9F", "Set-Cookie: sid=s1\r\n"));  // 0 成功
  // The explicit length of 6 keeps the NUL and the "c" after it.
  auto second = Gateway(Ok(std::string("0\r\nb\0c", 6)));

  const Outcome outcome = Run({"--user", "张三", "--password-stdin", "13800138000", "你好\nworld",
                               " 13900000000 ", "line\r\n"},
                              "pw \r\nignored\n");

  EXPECT_EQ(outcome.status, kAllDone) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  // Each result line is the body after "错误代码：". The second body is printed only up to its NUL.
  EXPECT_EQ(outcome.out, "错误代码：0 成功\n错误代码：0\r\nb\n");

  const std::string firstRequest = first->Written();
  EXPECT_EQ(firstRequest.find("Cookie:"), std::string::npos);
  // The form body follows the blank line. accPwd carries a fingerprint, not the password as typed.
  EXPECT_NE(firstRequest.find("\r\n\r\naccName=%D5%C5%C8%FD"
                              "&accPwd=FA9531516C03347756D30EB42F4B5D9C"  // "pw "
                              "&content=%C4%E3%BA%C3%0D%0Aworld&aimcodes=13800138000"
                              "&bizId=20240301130509&dataTypestring&"),
            std::string::npos)
      << firstRequest;
  const std::string secondRequest = second->Written();
  EXPECT_NE(secondRequest.find("\r\nCookie: sid=s1\r\n"), std::string::npos) << secondRequest;
  EXPECT_NE(secondRequest.find("&content=line&aimcodes=13900000000&"), std::string::npos);
}

TEST_F(SmsSendTest, AFailureKeepsItsConnectionOpenAndDoesNotStopLaterPairs) {
  settings.Values.GatewayUrl = kUrl;
  // The 500 asks for keep-alive and the script does not close, so the connection stays open after
  // the failure.
  auto failing = Gateway(
      "HTTP/1.0 500 Internal Server Error\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n",
      /*peerCloses=*/false);
  Gateway(Ok("0"));
  bool openWhenSecondStarted = false;
  // The clock is read for the second time as the second send begins, which is when the first
  // connection must still be open.
  onClock = [&] {
    if (clockReads == 2) openWhenSecondStarted = failing->connected;
  };

  const Outcome outcome = Run({"13800138000", "one", "13800138000", "two"});

  EXPECT_EQ(outcome.status, kSomeFailed);
  // The status line becomes the failure message, with a full stop appended.
  EXPECT_EQ(outcome.err, "HTTP/1.0 500 Internal Server Error.\n");
  EXPECT_EQ(outcome.out, "错误代码：0\n");
  EXPECT_TRUE(openWhenSecondStarted);
  EXPECT_TRUE(failing->closed);  // by the second post, before it connected anew
}

TEST_F(SmsSendTest, AFailureMessageIsWrittenWholeAsTheErrorBoxWouldShowIt) {
  settings.Values.GatewayUrl = kUrl;
  Gateway(std::string("HTTP/1.1 404 a\0b)\r\nContent-Length: 0\r\n\r\n", 37));
  const Outcome outcome = Run({"13800138000", "one"});
  EXPECT_EQ(outcome.status, kSomeFailed);
  // The reason phrase is written whole, its NUL included, because the message is written as the
  // error box would show it.
  EXPECT_EQ(outcome.err, std::string("HTTP/1.1 404 a\0b)\n", 18));  // ")": no full stop
}

// The setting bounds each reply, the option overrides it, and 0 lifts it.
TEST_F(SmsSendTest, MaxReplySizeBoundsEachReply) {
  settings.Values.GatewayUrl = kUrl;
  // Ten bytes is fewer than the reply with its head, so the setting alone makes the send fail.
  settings.Values.MaxReplySize = 10;
  const std::string reply = Ok("0 ok");  // more than 10 bytes with its head
  // Each call queues one fresh reply and appends the pair "1" "a".
  const auto runWith = [&](std::vector<std::string> options) {
    scripts.clear();
    Gateway(reply);
    options.insert(options.end(), {"1", "a"});
    return Run(options);
  };
  EXPECT_EQ(runWith({}).err, "Reply too large.\n");
  // A limit equal to the reply's size is accepted, so the bound is inclusive.
  const Outcome exact = runWith({"--max-reply-size", std::to_string(reply.size())});
  EXPECT_EQ(exact.status, kAllDone);
  EXPECT_EQ(exact.out, "错误代码：0 ok\n");
  EXPECT_EQ(runWith({"--max-reply-size", "0"}).status, kAllDone);
}

TEST_F(SmsSendTest, ExitStatusTellsDoneRefusedAndFailed) {
  settings.Values.GatewayUrl = kUrl;
  const struct {
    const char* name;
    std::vector<std::string> args;
    int replies;  // the gateway answers this many posts; later ones are refused connections
    int status;
    std::string err;
  } rows[] = {
      {"refused number", {" \t", "hello"}, 0, kSomeRefused,
       "sms-send: send 1 refused: the number is empty\n"},
      {"refused message then done", {"1", "\n\r\n", "1", "x"}, 1, kSomeRefused,
       "sms-send: send 1 refused: the message is empty\n"},
      {"texts beginning with a dash", {"--", "-1", "-h", "1", "--url"}, 2, kAllDone, ""},
      {"failed beats refused", {"1", "x", "", "x"}, 0, kSomeFailed,
       "Socket Error # 10061\r\nConnection refused.\nsms-send: send 2 refused: the number is "
       "empty\n"},
  };
  for (const auto& row : rows) {
    scripts.clear();
    // Only row.replies posts are answered; later connections are refused.
    for (int i = 0; i < row.replies; ++i) Gateway(Ok("0"));
    const Outcome outcome = Run(row.args);
    EXPECT_EQ(outcome.status, row.status) << row.name;
    EXPECT_EQ(outcome.err, row.err) << row.name;
  }
}

// What the gateway's 2xx reply says decides: a refusal or a reply the rule
// cannot read fails the run, with a line on standard error saying which; the
// result line is the same either way.
TEST_F(SmsSendTest, TheReplyTellsWhetherTheGatewayTookTheMessage) {
  // By default, "0" or "0 发送成功" is accepted, "102 密码错误" and "-1" are refused, and "OK" and an
  // empty reply match neither rule and fail as unknown. --accepted-reply ^OK$ turns "OK" into a
  // success, and in that run "0 发送成功" is refused. --refused-reply ^ERR refuses "ERR bad number".
  settings.Values.GatewayUrl = kUrl;
  const std::string refused =
      "sms-send: send 1: the gateway refused it: its reply matches RefusedReply; nothing was "
      "sent\n";
  const std::string neither =
      "sms-send: send 1: its reply matches neither AcceptedReply nor RefusedReply: the gateway "
      "may have sent it (unknown)\n";
  const struct {
    const char* reply;
    std::vector<std::string> options;
    int status;
    std::string err;
  } rows[] = {
      {"0 发送成功", {}, kAllDone, ""},
      {"0", {}, kAllDone, ""},
      {"102 密码错误", {}, kSomeFailed, refused},
      {"-1", {}, kSomeFailed, refused},
      {"OK", {}, kSomeFailed, neither},
      {"", {}, kSomeFailed, neither},
      {"OK", {"--accepted-reply", "^OK$"}, kAllDone, ""},
      {"0 发送成功", {"--accepted-reply", "^OK$"}, kSomeFailed, refused},
      {"ERR bad number", {"--refused-reply", "^ERR"}, kSomeFailed, refused},
  };
  for (const auto& row : rows) {
    scripts.clear();
    Gateway(Ok(row.reply));
    std::vector<std::string> args = row.options;
    args.insert(args.end(), {"13800138000", "hello"});
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.status, row.status) << row.reply;
    // The result line on standard output is the same whatever the rule decided.
    EXPECT_EQ(outcome.out, std::string("错误代码：") + row.reply + "\n") << row.reply;
    EXPECT_EQ(outcome.err, row.err) << row.reply;
  }
}

// The default environment: real sockets against a loopback port nobody listens on.
TEST(SmsSendLoopback, ARefusedConnectionIsReportedAsTheErrorBoxWouldShowIt) {
  // No connection factory is given below, so the run uses real sockets against this port.
  const testing::RefusingPort port;

  Environment environment;
  environment.loadSettings = SettingsWithoutJournal;
  std::istringstream in;
  std::ostringstream out, err;
  const int status = sms_send::Run({"--url", port.Url(), "13800138000", "hello"}, in, out, err, environment);
  EXPECT_EQ(status, kSomeFailed);
  // The refusal is reported in the same two-line form as the scripted refused connection above,
  // and standard output stays empty.
  EXPECT_EQ(err.str(), "Socket Error # 10061\r\nConnection refused.\n");
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace tarvexo::sms_send
