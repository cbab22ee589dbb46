// GNOME Keyring for the tests that use the real keyring: a D-Bus session bus
// of their own, in a home folder of their own (the keyring keeps its files
// under $HOME/.local/share/keyrings), and the keyring daemon unlocked with a
// test password fed on its standard input (an empty one makes it ask through
// a prompt). Both daemons are started here and ended by their process ids.
// Where they cannot start, Problem() says why and the tests skip.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvexo::testing {

class PrivateKeyring {
 public:
  using Variables = std::vector<std::pair<std::string, std::string>>;

  PrivateKeyring();
  ~PrivateKeyring();  // ends both daemons and removes the home folder
  PrivateKeyring(const PrivateKeyring&) = delete;
  PrivateKeyring& operator=(const PrivateKeyring&) = delete;

  // Empty once both daemons run.
  const std::string& Problem() const { return problem_; }
  const std::string& Home() const { return home_; }
  // What a program needs to reach this keyring and nothing of the user's:
  // HOME, the XDG folders, DBUS_SESSION_BUS_ADDRESS.
  const Variables& Environment() const { return variables_; }
  // The same, set in this process: for a test that calls the keyring
  // in-process. A process keeps the first session bus it connects to, so it
  // must not use two of these in turn (SharedKeyring gives it one).
  void UseInThisProcess() const;

  // What `secret-tool search --all server SERVICE` lists (the attribute QtKeychain keeps the
  // service in), every line but the secrets' own: a test's output never shows a password.
  std::string SecretToolSearch(const std::string& service) const;

  // Every regular file under the home folder whose bytes hold `text`.
  std::vector<std::string> FilesHolding(std::string_view text) const;

 private:
  bool Start();
  std::string home_;
  std::string problem_;
  Variables variables_;
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
};

// One keyring for the whole test process, started on first use.
PrivateKeyring& SharedKeyring();

}  // namespace tarvexo::testing
