// sms-send: presses the window's send button from the command line, once per
// NUMBER MESSAGE pair with one HTTP client for the whole run, or once per row
// of a batch file (batch_run.h).
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/batch_counts.h"
#include "core/send_command.h"
#include "gateway/connection.h"
#include "keyring/credential_store.h"
#include "settings/settings_file.h"
#include "tools/common/command_line.h"
#include "tools/send/password_sources.h"

namespace tarvexo::sms_send {

// Exit statuses.
inline constexpr int kAllDone = 0;
inline constexpr int kSomeFailed = 1;
inline constexpr int kUsageError = tools::kUsageError;  // usage, input or settings: nothing was sent
inline constexpr int kSomeRefused = 3;
inline constexpr int kOutputFailed = tools::kOutputFailed;
// A batch stopped by a signal exits 128 + its number: 130 (SIGINT), 143 (SIGTERM).

// The exit status of sends that ended so, pairs or a batch's rows: the one
// place where outcomes become an exit status.
int ExitStatusOf(const BatchCounts& counts);

// Which standard streams are terminals: a batch shows its progress line only
// on a terminal.
struct Terminals {
  std::size_t ErrWidth = 0;  // columns of standard error's terminal; 0: not a terminal
  bool OutIsTerminal = false;
};
Terminals StandardTerminals();

// What Run() takes from the machine besides its arguments; tests replace it.
struct Environment {
  std::function<LoadedSettings()> loadSettings = LoadSettings;
  ConnectionFactory connections = PosixConnectionFactory();
  LocalClock clock = SystemLocalClock();
  std::function<Terminals()> terminals = StandardTerminals;
  // Opened only for the keyring options.
  std::function<std::unique_ptr<CredentialStore>()> keyring = OpenKeyring;
  // --password-stdin's prompt when standard input is a terminal; empty: the
  // line is read from the input stream.
  std::function<PasswordRead()> promptPassword;
};

// args: the arguments after the program name.
int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
        std::ostream& err, const Environment& environment = Environment());

}  // namespace tarvexo::sms_send
