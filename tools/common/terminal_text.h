// What the command-line programs write may quote the gateway (a reply, a status
// line), the journal or the user, and control characters in it would drive a
// terminal: retitle it, clear it, remap its keys. On a terminal they are shown as visible escapes;
// to a pipe or a file every byte stays exact, as scripts expect.
#pragma once

#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace tarvexo::tools {

// Turns control characters into "\xHH", one escape per byte: C0 but TAB, LF
// and CR, DEL, and C1, both as UTF-8 (C2 80 to C2 9F) and as stray bytes 80
// to 9F, which an 8-bit terminal takes as C1. Text may arrive in pieces, cut
// anywhere.
class ControlEscaper {
 public:
  std::string Escape(std::string_view piece);
  // What is held back at the end of a piece: a C2 that may begin a C1.
  std::string Finish();

 private:
  int continuations_ = 0;  // bytes still to come of a UTF-8 sequence
  bool heldC2_ = false;
};

// A stream buffer that escapes what passes through it into another one.
class ControlEscapingBuffer : public std::streambuf {
 public:
  explicit ControlEscapingBuffer(std::streambuf* target) : target_(target) {}

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  bool Put(const std::string& escaped);

  std::streambuf* target_;
  ControlEscaper escaper_;
};

// The columns of the terminal that fd is; nothing when it is no terminal, or
// its size is not known.
std::optional<int> TerminalColumns(int fd);

// The width a table may take on the terminal that fd is, as well-kept tools
// reckon it: COLUMNS when it holds a width, else the terminal's own, else 80.
// Nothing when fd is no terminal: a pipe or a file gets every byte uncut.
std::optional<int> TableColumns(int fd);
// The same reckoning over what was found; columnsVariable: COLUMNS, or null.
std::optional<int> TableColumns(bool isTerminal, const char* columnsVariable,
                                std::optional<int> terminalColumns);

// One of the program's output streams: escaped when it is a terminal, the
// stream itself otherwise.
class TerminalOutput {
 public:
  TerminalOutput(std::ostream& stream, int fd);
  ~TerminalOutput();
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  std::ostream& Stream() { return escaped_ ? escapedStream_ : stream_; }

 private:
  std::ostream& stream_;
  bool escaped_;
  ControlEscapingBuffer buffer_;
  std::ostream escapedStream_;
};

}  // namespace tarvexo::tools
