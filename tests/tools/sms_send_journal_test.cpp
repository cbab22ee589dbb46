// sms-send with the send journal: --journal, --no-journal, and a journal that
// cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <sstream>

#include "journal/journal.h"
#include "support/scripted_connection.h"
#include "support/temp_folder.h"
#include "tools/send/send.h"

namespace tarvexo::sms_send {
namespace {

using Script = ScriptedConnection::Script;

// Fixture that calls sms_send::Run in-process with three inputs: a settings loader that returns
// settings_, a connection factory that serves the queued scripts, and string streams for input and
// output.
class SmsSendJournalTest : public ::testing::Test {
 protected:
  // This constructor body runs after the in-class initialisers, so settings_ already exists here.
  // Pointing its JournalFile into the temporary folder means a run that falls back to the setting
  // writes only there. It also lets a test check that --journal leaves that file uncreated.
  SmsSendJournalTest() {
    settings_.Values.JournalFile = (folder_ / "setting.sqlite").string();
  }

  // The scripts of the next run, one per connection.
  std::shared_ptr<Script> Gateway(const std::string& reply) {
    // Each call queues one connection: the gateway answers with reply and then closes. The next
    // Run hands the queued scripts to its connections in the order they were queued.
    auto script = std::make_shared<Script>();
    script->Send(reply).PeerCloses();
    scripts_.push_back(script);
    return script;
  }

  int Run(std::vector<std::string> args) {
    Environment environment;
    environment.loadSettings = [this] { return settings_; };
    // std::exchange hands the queued scripts to this run and leaves scripts_ empty. Scripts
    // therefore never carry over to the next Run, which is why the second test queues a fresh
    // Gateway before each send.
    environment.connections = ScriptedConnectionFactory(std::exchange(scripts_, {}));
    // Standard input is empty because none of these runs reads a password.
    std::istringstream in;
    std::ostringstream out, err;
    const int status = sms_send::Run(args, in, out, err, environment);
    // Both streams are kept so that failed expectations can print err_.
    out_ = out.str();
    err_ = err.str();
    return status;
  }

  std::vector<journal::Entry> Rows(const std::string& path) {
    // Opens the journal read-only. In the expectations below, the pair sent last comes first in
    // the list.
    return journal::Journal(path, journal::Journal::Mode::Read).List();
  }

  testing::TempFolder temp_;
  // folder_ reads temp_, so temp_ must stay declared above it: members are initialised in
  // declaration order.
  const std::filesystem::path folder_ = temp_.Path();
  // As a settings file with a PresetPassword: a gateway other than the
  // simulator's built-in address needs a password.
  LoadedSettings settings_ = [] {
    // The settings come from the defaults, with an empty problem list and the file name that
    // messages quote.
    LoadedSettings loaded{DefaultSettings(), {}, "sms-demo.ini"};
    loaded.Values.PresetPasswordSet = true;
    return loaded;
  }();
  std::vector<std::shared_ptr<Script>> scripts_;
  std::string out_, err_;
};

// The first pair is accepted, the second gets a 404 and fails, and the third has an empty number.
// The empty number is refused before any connection, so two scripts serve three pairs and the exit
// is kSomeFailed.
TEST_F(SmsSendJournalTest, EachPairIsOneRowAsTyped) {
  Gateway("HTTP/1.0 200 OK\r\n\r\n0");
  Gateway("HTTP/1.0 404 Not Found\r\n\r\n");
  const std::string path = (folder_ / "given.sqlite").string();
  EXPECT_EQ(Run({"--journal", path, "--user", "张三", "13800138000", "한글\nline",
                 "13900139000", "second", "", "refused"}),
            kSomeFailed)
      << err_;
  const auto rows = Rows(path);
  ASSERT_EQ(rows.size(), 2u) << "the refused pair is not recorded";
  EXPECT_EQ(rows[1].Origin, "sms-send");
  EXPECT_EQ(rows[1].Account, "张三");
  EXPECT_EQ(rows[1].Message, "한글\r\nline") << "as typed, line breaks as sent";
  EXPECT_EQ(rows[1].Status, "sent");
  EXPECT_EQ(rows[0].Number, "13900139000");
  EXPECT_EQ(rows[0].Status, "failed");
  // --journal replaces the setting's file entirely, so the setting's journal is never created.
  EXPECT_FALSE(std::filesystem::exists(settings_.Values.JournalFile));
}

// The first run records one row in the setting's journal. --no-journal adds none. Giving both
// options is a usage error, found before any connection, so no script is queued for that run.
TEST_F(SmsSendJournalTest, SettingIsTheDefaultAndNoJournalRecordsNothing) {
  Gateway("HTTP/1.0 200 OK\r\n\r\n0");
  EXPECT_EQ(Run({"13800138000", "hi"}), kAllDone) << err_;
  EXPECT_EQ(Rows(settings_.Values.JournalFile).size(), 1u);
  Gateway("HTTP/1.0 200 OK\r\n\r\n0");
  EXPECT_EQ(Run({"--no-journal", "13800138000", "hi"}), kAllDone) << err_;
  EXPECT_EQ(Rows(settings_.Values.JournalFile).size(), 1u);
  EXPECT_EQ(Run({"--no-journal", "--journal", "x.sqlite", "13800138000", "hi"}), kUsageError);
}

// The journal path runs through a regular file, so the journal cannot be created. The run ends as
// failed, with nothing on standard output.
TEST_F(SmsSendJournalTest, UnwritableJournalFailsTheSendUnsent) {
  const auto gateway = Gateway("HTTP/1.0 200 OK\r\n\r\n0");
  { std::ofstream(folder_ / "file") << "not a folder"; }
  const std::string path = (folder_ / "file" / "j.sqlite").string();
  EXPECT_EQ(Run({"--journal", path, "13800138000", "hi"}), kSomeFailed);
  EXPECT_EQ(out_, "");
  EXPECT_NE(err_.find(path), std::string::npos) << err_;
  EXPECT_NE(err_.find("JournalFile"), std::string::npos) << err_;
  // The script was never connected, which shows that the journal is opened before the gateway.
  EXPECT_FALSE(gateway->connected);
}

}  // namespace
}  // namespace tarvexo::sms_send
