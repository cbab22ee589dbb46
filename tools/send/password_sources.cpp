/*
 * Reads a password line from a terminal with echo off, or from a file only its owner can reach.
 * Both go through ReadLineFrom, a bounded byte-at-a-time read. PromptPassword writes the prompt,
 * then an EchoOff object turns echo off and installs handlers for the ending signals. The
 * file-scope globals let the handler restore the saved mode; the object's destructor restores the
 * mode and the old handlers once the read is over.
 */
#include "tools/send/password_sources.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tools/send/input_checks.h"

namespace tarvexo::sms_send {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the handler needs to give the terminal back; set only while echo is
// off, read only by the handler.
int gTerminalFd = -1;
termios gSavedMode{};

// TCSANOW applies the saved mode at once and leaves pending input in place.
void RestoreAndEnd(int signal) {
  ::tcsetattr(gTerminalFd, TCSANOW, &gSavedMode);
  // The handler was reset on entry (SA_RESETHAND): this ends the program as
  // the signal would have.
  ::raise(signal);
}

void WriteAll(int fd, std::string_view text) {
  // Stops quietly on a negative descriptor, an error or a zero-byte write, so a missing prompt
  // terminal only means no prompt.
  while (fd >= 0 && !text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Echo off for as long as it lives, with the ending signals caught to turn
// it back on.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    // If the mode cannot be read, nothing is changed: no handler is installed, Active stays false
    // and the destructor returns at once.
    if (::tcgetattr(fd, &saved_) != 0) return;
    gTerminalFd = fd;
    gSavedMode = saved_;
    struct sigaction action {};
    action.sa_handler = RestoreAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], nullptr, &old_[i]);
      // A signal the caller ignores (nohup) stays ignored.
      if (old_[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &action, nullptr);
    }
    termios quiet = saved_;
    // Only the echo flags are cleared and canonical mode stays, so the line is still read up to
    // Enter. TCSAFLUSH also discards input typed before the prompt.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    active_ = ::tcsetattr(fd, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (gTerminalFd < 0) return;
    ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      if (old_[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &old_[i], nullptr);
    gTerminalFd = -1;
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;
  bool Active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};
  struct sigaction old_[std::size(kEndingSignals)] {};
};

std::string TooLong(const char* where) {
  return std::string("the password line ") + where + " is longer than " +
         std::to_string(kMaxPasswordBytes) + " bytes";
}

}  // namespace

std::optional<std::string> ReadLineFrom(int fd, std::size_t maxBytes, int& error) {
  error = 0;
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(fd, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    // End of input or a failed read ends the line. On a failure, the bytes read so far are
    // returned with `error` set, and the callers discard them.
    if (got <= 0) break;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      break;
    }
    // One byte more than allowed may still be the CR of a CR LF.
    if (line.size() > maxBytes) return std::nullopt;
    line += c;
  }
  if (line.size() > maxBytes) return std::nullopt;
  return line;
}

PasswordRead PromptPassword(int terminalFd) {
  int promptFd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  const bool ownPromptFd = promptFd >= 0;
  // Without /dev/tty, the prompt goes to standard error only when that is a terminal. Otherwise
  // promptFd stays negative and no prompt is written.
  if (!ownPromptFd && ::isatty(STDERR_FILENO) == 1) promptFd = STDERR_FILENO;
  PasswordRead read;
  {
    WriteAll(promptFd, "Password: ");
    // Inside its own block, so the mode is restored before the newline below is written.
    const EchoOff echoOff(terminalFd);
    if (!echoOff.Active()) {
      read.Problem = std::string("cannot turn off the terminal's echo for the password: ") +
                     std::strerror(errno);
    } else {
      int error = 0;
      read.Password = ReadLineFrom(terminalFd, kMaxPasswordBytes, error);
      if (!read.Password) read.Problem = TooLong("typed");
      // Checked second, so a read error replaces a too-long problem.
      if (error != 0) read.Problem = std::string("cannot read the password: ") + std::strerror(error);
    }
  }
  // What was typed left the cursor on the prompt's line.
  WriteAll(promptFd, "\n");
  if (ownPromptFd) ::close(promptFd);
  // Leaves exactly one of Password and Problem set for the caller.
  if (!read.Problem.empty()) read.Password.reset();
  return read;
}

PasswordRead ReadPasswordFile(const std::string& path) {
  PasswordRead read;
  const std::string named = "the password file '" + path + "'";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    read.Problem = "cannot open " + named + ": " + std::strerror(errno);
    return read;
  }
  struct stat info {};
  // fstat works on the open descriptor, so the file whose mode is checked is the one then read.
  if (::fstat(fd, &info) != 0) {
    read.Problem = "cannot read " + named + ": " + std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    read.Problem = named + " is a folder";
  } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    read.Problem = std::string("permissions ") + mode + " for " + named +
                   " are too open: it must not be readable or writable by others; make it "
                   "yours alone with chmod 600 '" + path + "'";
  } else {
    int error = 0;
    read.Password = ReadLineFrom(fd, kMaxPasswordBytes, error);
    if (error != 0) {
      read.Problem = "cannot read " + named + ": " + std::strerror(error);
      read.Password.reset();
    } else if (!read.Password) {
      read.Problem = TooLong(("in " + named).c_str());
    }
  }
  ::close(fd);
  return read;
}

}  // namespace tarvexo::sms_send
