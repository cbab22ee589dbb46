// Where sms-send takes a password from besides the settings and the keyring:
// a prompt on the terminal that shows nothing of what is typed, and a file
// that only its owner may read, as ssh asks of its keys.
#pragma once

#include <optional>
#include <string>

namespace tarvexo::sms_send {

// A password line read, or why not (a message without a program prefix).
struct PasswordRead {
  std::optional<std::string> Password;
  std::string Problem;
};

// The first line of the descriptor, less its final LF or CR LF; nothing when
// it is longer than maxBytes. Reads one byte at a time, so nothing past the
// line is taken from a shared descriptor, and no further than maxBytes + 2.
// error: the errno of a read that failed, else 0.
std::optional<std::string> ReadLineFrom(int fd, std::size_t maxBytes, int& error);

// Writes "Password: " on the terminal (/dev/tty, else standard error when
// that is a terminal) and reads a line from terminalFd with echo off. The
// terminal's mode is restored however the read ends: at the line's end, on
// an error, or on a signal that ends the program (INT, TERM, HUP, QUIT).
PasswordRead PromptPassword(int terminalFd);

// The first line of the file. A file that its group or others may read or
// write is refused, naming its mode and how to mend it; so is a folder.
PasswordRead ReadPasswordFile(const std::string& path);

}  // namespace tarvexo::sms_send
