// sms-send and the keyring, with a keyring in memory: --password-keyring,
// --save-password, --forget-password, their messages, and a keyring that is
// never opened unless asked for.
#include <gtest/gtest.h>

#include <sstream>

#include "support/memory_keyring.h"
#include "support/scripted_connection.h"
#include "tools/send/send.h"

namespace tarvexo::sms_send {
namespace {

using Script = ScriptedConnection::Script;

// This gateway is not the simulator's built-in one, so the settings below also set
// PresetPasswordSet.
constexpr char kUrl[] = "http://gw.example:18086/sdk/send";
constexpr char kDemoKey[] = "http://gw.example:18086 demo@example.com";
// This is how the messages name the default account's entry.
const std::string kDemo = "account \"demo@example.com\" at http://gw.example:18086";

struct Outcome {
  int status;
  std::string out, err;
};

class SmsSendKeyringTest : public ::testing::Test {
 protected:
  // Each call builds a fresh environment: no journal file, kUrl as the gateway, and a preset
  // password. input becomes standard input, for --save-password and --password-stdin.
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "") {
    Environment environment;
    environment.loadSettings = [this] {
      LoadedSettings settings{DefaultSettings(), {}, "sms-demo.ini"};
      settings.Values.JournalFile.clear();
      settings.Values.GatewayUrl = kUrl;
      settings.Values.PresetPasswordSet = true;
      return settings;
    };
    // Scripts are served in queue order, one per connection the run opens.
    environment.connections = ScriptedConnectionFactory(scripts);
    // The clock is read once per send. Counting reads shows whether anything was sent; the
    // returned time is all zeros.
    environment.clock = [this] {
      ++clockReads;
      return std::tm{};
    };
    // Each opening counts and returns a new Forwarding onto the same MemoryKeyring. Run destroys
    // its store when done, while the entries stay in the fixture for the next Run and the checks.
    environment.keyring = [this] {
      ++keyringsOpened;
      return std::make_unique<Forwarding>(keyring);
    };
    std::istringstream in(input);
    std::ostringstream out, err;
    const int status = sms_send::Run(args, in, out, err, environment);
    return {status, out.str(), err.str()};
  }

  std::shared_ptr<Script> Gateway() {
    auto script = std::make_shared<Script>();
    // The reply carries a Content-Length, so its body "0" is read as exactly one byte.
    script->Send("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n0");
    script->PeerCloses();
    scripts.push_back(script);
    return script;
  }

  // Run() owns the store it opens; the test keeps the entries.
  class Forwarding final : public CredentialStore {
   public:
    explicit Forwarding(testing::MemoryKeyring& to) : to_(to) {}
    KeyringResult Read(const CredentialKey& key) override { return to_.Read(key); }
    KeyringResult Store(const CredentialKey& key, const std::string& password) override {
      return to_.Store(key, password);
    }
    KeyringResult Remove(const CredentialKey& key) override { return to_.Remove(key); }

   private:
    // This is a reference, so the fixture's keyring must outlive every store that Run opens. It
    // does, as a member of the fixture.
    testing::MemoryKeyring& to_;
  };

  // Entries maps each key string to a password. A non-empty Unavailable string makes the keyring
  // fail with that text, which appears in the messages at the table below.
  testing::MemoryKeyring keyring;
  std::vector<std::shared_ptr<Script>> scripts;
  int clockReads = 0;
  int keyringsOpened = 0;
};

// Two entries share the gateway. --password-keyring picks the one for the default account, not
// ops, and the trailing space of "pw " is kept.
TEST_F(SmsSendKeyringTest, PasswordKeyringSendsWithTheEntryOfTheGatewayAndAccount) {
  keyring.Entries[kDemoKey] = "pw ";
  keyring.Entries["http://gw.example:18086 ops"] = "other";
  auto gateway = Gateway();
  const Outcome outcome = Run({"--password-keyring", "13800138000", "hi"});
  EXPECT_EQ(outcome.status, kAllDone) << outcome.err;
  // The fingerprint of "pw ".
  EXPECT_NE(gateway->Written().find("&accPwd=FA9531516C03347756D30EB42F4B5D9C&"),
            std::string::npos);
  // The keyring is opened exactly once for one send.
  EXPECT_EQ(keyringsOpened, 1);
}

// Store, use, forget and forget again: nothing is sent by either, and each
// says what it did on standard output.
TEST_F(SmsSendKeyringTest, SaveAndForgetKeepTheEntryAndSendNothing) {
  // Only the first line is stored: its CR LF is stripped, its trailing space kept, and the second
  // line is never read as a password.
  Outcome outcome = Run({"--save-password"}, "pw \r\nignored\n");
  EXPECT_EQ(outcome.status, kAllDone) << outcome.err;
  EXPECT_EQ(outcome.out, "Stored the password for " + kDemo +
                             " in the keyring, under \"Tarvexo SMS\".\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(keyring.Entries[kDemoKey] == "pw ");

  // A second account on the same gateway gets its own key and leaves the demo entry untouched.
  outcome = Run({"--save-password", "--user", "ops", "--url", "http://GW.example:18086/x"}, "b\n");
  EXPECT_EQ(outcome.status, kAllDone) << outcome.err;
  EXPECT_TRUE(keyring.Entries["http://gw.example:18086 ops"] == "b");
  EXPECT_TRUE(keyring.Entries[kDemoKey] == "pw ");

  outcome = Run({"--forget-password"});
  EXPECT_EQ(outcome.status, kAllDone) << outcome.err;
  EXPECT_EQ(outcome.out, "Removed the password for " + kDemo + " from the keyring.\n");
  EXPECT_EQ(keyring.Entries.count(kDemoKey), 0u);

  // Forgetting a missing entry is not an error: exit 0 with an explanation on standard output.
  outcome = Run({"--forget-password"});
  EXPECT_EQ(outcome.status, kAllDone) << outcome.err;
  EXPECT_EQ(outcome.out,
            "The keyring holds no password for " + kDemo + ": nothing to remove.\n");
  // None of the four runs read the clock, so none sent anything.
  EXPECT_EQ(clockReads, 0);
}

// Each problem is one message and exit 2, with nothing sent.
TEST_F(SmsSendKeyringTest, ProblemsExitWithTwoAndSendNothing) {
  const std::string usage = "\nRun with --help for usage.\n";
  const std::string unusable =
      "sms-send: the desktop's keyring (Secret Service) cannot be used: Could not connect: No "
      "such file or directory; ";
  // Each row gives arguments, the whole expected standard error, optional standard input, and
  // whether the keyring is unusable.
  const struct {
    std::vector<std::string> args;
    std::string err;
    std::string input = "";
    bool noKeyring = false;
  } rows[] = {
      {{"--password-keyring", "1", "a"},
       "sms-send: the keyring holds no password for " + kDemo +
           "; store one with sms-send --save-password and the same --url and --user, which "
           "reads it from standard input\n"},
      {{"--password-keyring", "1", "a"},
       unusable + "give the password with --password-stdin instead\n", "", true},
      {{"--save-password"}, unusable + "the password was not stored\n", "pw\n", true},
      {{"--forget-password"}, unusable + "nothing was removed\n", "", true},
      {{"--password-keyring", "--user", "", "1", "a"},
       "sms-send: --password-keyring needs an account name: give --user, or set "
       "PresetAccountName\n"},
      {{"--save-password"},
       "sms-send: the password line on standard input is empty: there is nothing to store\n",
       "\n"},
      {{"--save-password"}, "sms-send: the password on standard input is not valid UTF-8\n",
       "p\xFF\n"},
      {{"--save-password", "1", "a"},
       "sms-send: --save-password sends nothing: give no NUMBER MESSAGE pairs" + usage},
      {{"--forget-password", "1", "a"},
       "sms-send: --forget-password sends nothing: give no NUMBER MESSAGE pairs" + usage},
      {{"--password-keyring", "--password-stdin", "1", "a"},
       "sms-send: --password-stdin excludes --password-keyring" + usage},
      {{"--save-password", "--forget-password"},
       "sms-send: --save-password excludes --forget-password" + usage},
      {{"--save-password", "--batch", "list.csv"},
       "sms-send: --save-password excludes --batch" + usage},
  };
  for (const auto& row : rows) {
    std::string joined;
    for (const auto& a : row.args) joined += a + " ";
    // Each row sets Unavailable, which also clears it again for the rows that need a working
    // keyring.
    keyring.Unavailable = row.noKeyring ? "Could not connect: No such file or directory" : "";
    const Outcome outcome = Run(row.args, row.input);
    EXPECT_EQ(outcome.status, kUsageError) << joined;
    EXPECT_EQ(outcome.out, "") << joined;
    EXPECT_EQ(outcome.err, row.err) << joined;
  }
  // No row stored anything, including the --save-password rows whose input was rejected.
  EXPECT_TRUE(keyring.Entries.empty());
  EXPECT_EQ(clockReads, 0);
}

// Sends without a keyring option never open the keyring: a script on a
// server does not wait for a Secret Service it never asked for.
TEST_F(SmsSendKeyringTest, NoKeyringIsOpenedUnlessAskedFor) {
  // Without a keyring option the send still succeeds on the preset password, and keyringsOpened
  // stays 0.
  Gateway();
  const Outcome outcome = Run({"13800138000", "hi"});
  EXPECT_EQ(outcome.status, kAllDone) << outcome.err;
  EXPECT_EQ(keyringsOpened, 0);
}

}  // namespace
}  // namespace tarvexo::sms_send
