// sms-send and the desktop's keyring, as a user meets them: the README's two
// commands move the password out of the settings file into GNOME Keyring (on
// a D-Bus session of the test's own), and sends to the simulator then take it
// from there; where no Secret Service answers, nothing is written anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "child_process.h"
#include "gateway_sim_process.h"
#include "support/private_keyring.h"
#include "support/temp_folder.h"

namespace tarvexo::e2e {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The README's commands, word for word.
constexpr char kMoveToKeyring[] =
    "sed -n 's/^PresetPassword=//p' ~/.config/Tarvexo/sms-demo.ini | sms-send --save-password &&\n"
    "sed -i '/^PresetPassword=/d' ~/.config/Tarvexo/sms-demo.ini\n";

std::string FileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(SmsSendKeyring, ThePasswordMovesFromTheSettingsIntoTheKeyringAndSendsFromThere) {
  testing::PrivateKeyring& keyring = testing::SharedKeyring();
  if (!keyring.Problem().empty())
    GTEST_SKIP() << "no GNOME Keyring on a D-Bus session of its own could start: "
                 << keyring.Problem();
  const std::string password = "e2e-pw-8d2f";
  RunningSim sim = StartGatewaySim({"--account", "ops@example.com:" + password});
  ASSERT_NE(sim.Port, 0);
  const std::string gateway = "http://127.0.0.1:" + std::to_string(sim.Port);

  const fs::path ini = fs::path(keyring.Home()) / ".config" / "Tarvexo" / "sms-demo.ini";
  fs::create_directories(ini.parent_path());
  std::ofstream(ini) << "[General]\nGatewayUrl=" << gateway
                     << "/sdk/send\nPresetAccountName=ops@example.com\nPresetPassword=" << password
                     << "\n";

  auto env = keyring.Environment();
  env.emplace_back("PATH", fs::path(SMS_SEND_PATH).parent_path().string() + ":" +
                               (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));
  const ChildResult moved = RunToEnd("/bin/sh", {"-c", kMoveToKeyring}, env, "", 60s);
  ASSERT_EQ(moved.ExitStatus, 0) << moved.Err;
  EXPECT_EQ(moved.Out, "Stored the password for account \"ops@example.com\" at " + gateway +
                           " in the keyring, under \"Tarvexo SMS\".\n");
  EXPECT_EQ(FileText(ini).find("PresetPassword"), std::string::npos);

  const ChildResult sent =
      RunToEnd(SMS_SEND_PATH, {"--password-keyring", "13800138000", "hello"}, env, "", 60s);
  EXPECT_EQ(sent.ExitStatus, 0) << sent.Err;
  EXPECT_EQ(sent.Out, "错误代码：0 发送成功\n");

  const std::string listed = keyring.SecretToolSearch("Tarvexo SMS");
  EXPECT_NE(listed.find("attribute.user = " + gateway + " ops@example.com\n"), std::string::npos)
      << listed;
  // Neither the settings, the journal nor the keyring's own file holds it.
  EXPECT_TRUE(keyring.FilesHolding(password).empty());
}

// A machine without a desktop session: every keyring option says so and
// exits 2, and no fallback writes the password anywhere.
TEST(SmsSendKeyring, WithoutASecretServiceNothingIsReadOrWritten) {
  const testing::TempFolder folder;
  const fs::path& home = folder.Path();
  const std::vector<std::pair<std::string, std::string>> env = {
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"XDG_DATA_HOME", (home / ".local" / "share").string()},
      {"XDG_RUNTIME_DIR", home.string()},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").string()}};
  const std::string unusable = "sms-send: the desktop's keyring (Secret Service) cannot be used: ";
  const struct {
    std::vector<std::string> args;
    std::string input, consequence;
  } rows[] = {
      {{"--password-keyring", "13800138000", "hello"}, "",
       "; give the password with --password-stdin instead\n"},
      {{"--save-password"}, "no-bus-pw-31c9\n", "; the password was not stored\n"},
      {{"--forget-password"}, "", "; nothing was removed\n"},
  };
  for (const auto& row : rows) {
    const ChildResult result = RunToEnd(SMS_SEND_PATH, row.args, env, row.input, 60s);
    EXPECT_EQ(result.ExitStatus, 2) << row.args[0];
    EXPECT_EQ(result.Out, "") << row.args[0];
    EXPECT_EQ(result.Err.rfind(unusable, 0), 0u) << result.Err;
    EXPECT_TRUE(result.Err.size() > row.consequence.size() &&
                result.Err.compare(result.Err.size() - row.consequence.size(),
                                   row.consequence.size(), row.consequence) == 0)
        << result.Err;
  }
  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(FileText(entry.path()).find("no-bus-pw-31c9"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace tarvexo::e2e
