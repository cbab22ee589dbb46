#include "support/private_keyring.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>

extern char** environ;

namespace tarvexo::testing {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Far longer than either daemon takes, even under valgrind; only a daemon
// that hangs meets it.
constexpr std::chrono::seconds kStartLimit{30};
// The password that unlocks (and first creates) the test's login keyring.
constexpr char kUnlockPassword[] = "keyring-test-unlock";

// A session bus that starts nothing by itself: without service folders it
// cannot start a keyring daemon of its own beside the one started here.
std::string BusConfig(const std::string& socket) {
  return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>session</type>\n"
         "  <listen>unix:path=" + socket + "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "    <allow own=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
}

// This process's environment with the variables replaced, and without a
// display: nothing the daemons do may reach the user's desktop.
std::vector<std::string> ChildEnvironment(const PrivateKeyring::Variables& variables) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    bool dropped =
        name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "GNOME_KEYRING_CONTROL";
    for (const auto& variable : variables) dropped = dropped || name == variable.first;
    if (!dropped) merged.push_back(text);
  }
  for (const auto& [name, value] : variables) merged.push_back(name + "=" + value);
  return merged;
}

struct Spawned {
  pid_t pid = -1;
  int out = -1;  // the child's standard output
  std::string problem;
};

// What of the child's standard output and error comes back on the pipe;
// the rest is discarded.
enum class Streams { Output, OutputAndErrors, None };

// Starts a program found on PATH with `input` on its standard input. The
// child is ended with this process, even when this process is killed: no
// daemon outlives its test.
Spawned Spawn(const std::vector<std::string>& args, const PrivateKeyring::Variables& variables,
              const std::string& input, Streams streams = Streams::Output) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return {-1, -1, "pipe failed"};
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return {-1, -1, "pipe failed"};
  }
  // Everything the child needs is made before the fork: between fork and
  // exec it only calls what is safe there.
  std::vector<std::string> argv = args;
  std::vector<std::string> envp = ChildEnvironment(variables);
  std::vector<char*> argvPointers, envPointers;
  for (auto& a : argv) argvPointers.push_back(a.data());
  for (auto& e : envp) envPointers.push_back(e.data());
  argvPointers.push_back(nullptr);
  envPointers.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(in[0], 0);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(streams == Streams::None ? null : out[1], 1);
    dup2(streams == Streams::OutputAndErrors ? out[1] : null, 2);
    execvpe(argvPointers[0], argvPointers.data(), envPointers.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return {-1, -1, "cannot start " + args[0] + ": fork failed"};
  }
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    // The child's own end tells the rest.
  }
  close(in[1]);
  if (streams == Streams::None) {
    close(out[0]);
    return {pid, -1, {}};
  }
  return {pid, out[0], {}};
}

// Whether a program is on PATH: a daemon that is not installed is a reason to
// skip, said as such.
bool Installed(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The first line of the output, without its LF; nothing when the output ends
// or the limit passes first.
std::optional<std::string> ReadLine(int fd, Clock::time_point deadline) {
  std::string line;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd ready{fd, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char c;
    if (read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
}

// Runs a program to its end; its output, or nothing when it failed.
std::optional<std::string> Output(const std::vector<std::string>& args,
                                  const PrivateKeyring::Variables& variables,
                                  Streams streams = Streams::Output) {
  Spawned child = Spawn(args, variables, "", streams);
  if (child.pid < 0) return std::nullopt;
  std::string output;
  char buffer[512];
  for (ssize_t n; (n = read(child.out, buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<std::size_t>(n));
  close(child.out);
  int status = 0;
  waitpid(child.pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

void End(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

PrivateKeyring::PrivateKeyring() {
  if (!Start()) {
    End(keyring_);
    End(bus_);
  }
}

PrivateKeyring::~PrivateKeyring() {
  End(keyring_);
  End(bus_);
  std::error_code ignored;
  if (!home_.empty()) fs::remove_all(home_, ignored);
}

bool PrivateKeyring::Start() {
  std::string pattern = (fs::temp_directory_path() / "tarvexo-keyring-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    problem_ = "cannot make a home folder: " + std::string(std::strerror(errno));
    return false;
  }
  home_ = pattern;
  const fs::path home(home_);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  std::ofstream(home / "bus.conf") << BusConfig((home / "bus").string());
  variables_ = {{"HOME", home_},
                {"XDG_CONFIG_HOME", (home / ".config").string()},
                {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                {"XDG_CACHE_HOME", (home / ".cache").string()},
                {"XDG_RUNTIME_DIR", (home / "run").string()}};
  const Clock::time_point deadline = Clock::now() + kStartLimit;

  for (const char* program : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon"}) {
    if (!Installed(program)) {
      problem_ = std::string(program) + " is not installed (scripts/setup installs it)";
      return false;
    }
  }
  Spawned bus = Spawn({"dbus-daemon", "--config-file=" + (home / "bus.conf").string(), "--nofork",
                       "--nopidfile", "--print-address=1"},
                      variables_, "");
  if (bus.pid < 0) {
    problem_ = bus.problem;
    return false;
  }
  bus_ = bus.pid;
  const std::optional<std::string> address = ReadLine(bus.out, deadline);
  close(bus.out);
  if (!address || address->empty()) {
    problem_ = "dbus-daemon could not start a session bus";
    return false;
  }
  variables_.emplace_back("DBUS_SESSION_BUS_ADDRESS", *address);

  Spawned keyring = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock",
                           "--components=secrets"},
                          variables_, kUnlockPassword, Streams::None);
  if (keyring.pid < 0) {
    problem_ = keyring.problem;
    return false;
  }
  keyring_ = keyring.pid;
  // It takes its name on the bus once it has unlocked the keyring.
  const std::vector<std::string> askOwner = {
      "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
      "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
      "string:org.freedesktop.secrets"};
  for (;;) {
    const std::optional<std::string> reply = Output(askOwner, variables_);
    if (reply && reply->find("boolean true") != std::string::npos) return true;
    if (int status = 0; waitpid(keyring_, &status, WNOHANG) == keyring_) {
      keyring_ = -1;
      problem_ = "gnome-keyring-daemon ended at its start, with status " +
                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
      return false;
    }
    if (Clock::now() > deadline) {
      problem_ = reply ? "gnome-keyring-daemon did not take its name on the bus"
                       : "dbus-send could not ask the bus";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void PrivateKeyring::UseInThisProcess() const {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  for (const auto& [name, value] : variables_) setenv(name.c_str(), value.c_str(), 1);
}

std::vector<std::string> PrivateKeyring::FilesHolding(std::string_view text) const {
  std::vector<std::string> holding;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(home_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file()) continue;
    std::ifstream file(it->path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    if (bytes.find(text) != std::string::npos) holding.push_back(it->path().string());
  }
  return holding;
}

std::string PrivateKeyring::SecretToolSearch(const std::string& service) const {
  const std::optional<std::string> output = Output(
      {"secret-tool", "search", "--all", "server", service}, variables_,
      Streams::OutputAndErrors);
  if (!output) return {};
  std::string shown;
  std::size_t start = 0;
  while (start < output->size()) {
    std::size_t end = output->find('\n', start);
    if (end == std::string::npos) end = output->size();
    const std::string line = output->substr(start, end - start);
    if (line.rfind("secret = ", 0) != 0) shown += line + "\n";
    start = end + 1;
  }
  return shown;
}

PrivateKeyring& SharedKeyring() {
  static PrivateKeyring keyring;
  return keyring;
}

}  // namespace tarvexo::testing
