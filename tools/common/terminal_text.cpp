/*
 * Makes text fit to show on a terminal and sizes tables to it. ControlEscaper writes C0 controls
 * other than TAB, LF and CR, DEL, and C1 controls, as single bytes or as the UTF-8 pairs C2 80 to
 * C2 9F, as \xNN, keeping its state between pieces so a pair split across writes is still caught.
 * ControlEscapingBuffer passes each write through an escaper to a target buffer and releases a
 * held byte on sync. TableColumns takes a width from COLUMNS, the terminal's size or 80, and none
 * for a non-terminal.
 */
#include "tools/common/terminal_text.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tarvexo::tools {

namespace {

// A terminal that tells no size is taken for the classic one.
constexpr int kFallbackColumns = 80;

std::string Hex(unsigned char byte) {
  char text[5];
  // Four characters and the terminating NUL fill text exactly: 0x1B becomes \x1B.
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

bool IsC0OrDel(unsigned char byte) {
  return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
}

int ContinuationsAfter(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return 0;
}

}  // namespace

std::string ControlEscaper::Escape(std::string_view piece) {
  std::string out;
  out.reserve(piece.size());
  for (const char c : piece) {
    const auto byte = static_cast<unsigned char>(c);
    if (heldC2_) {
      heldC2_ = false;
      continuations_ = 0;
      // A held C2 and a byte from 80 to 9F make one C1 control: C2 85 comes out as \xC2\x85.
      if (byte >= 0x80 && byte <= 0x9F) {
        out += Hex(0xC2) + Hex(byte);
        continue;
      }
      // Any other byte releases the held C2 unchanged; C2 A9 passes whole, and after an ASCII byte
      // that byte is handled as usual below.
      out += '\xC2';
      if (byte >= 0x80 && byte <= 0xBF) {
        out += c;
        continue;
      }
    }
    // Continuations are counted down only after a lead byte; a stray one from 80 to 9F is escaped
    // below, while A0 to BF passes.
    const bool continuation = byte >= 0x80 && byte <= 0xBF;
    if (continuation && continuations_ > 0) {
      --continuations_;
      out += c;
      continue;
    }
    continuations_ = 0;
    if (byte == 0xC2) {
      heldC2_ = true;
    } else if (IsC0OrDel(byte) || (byte >= 0x80 && byte <= 0x9F)) {
      out += Hex(byte);
    } else {
      // Lead bytes C3 to F4 set how many continuations follow; ASCII and other bytes set none.
      continuations_ = ContinuationsAfter(byte);
      out += c;
    }
  }
  return out;
}

std::string ControlEscaper::Finish() {
  // A C2 still held at the end had no C1 byte after it, so it goes out as it came.
  if (!heldC2_) return {};
  heldC2_ = false;
  continuations_ = 0;
  return "\xC2";
}

bool ControlEscapingBuffer::Put(const std::string& escaped) {
  const auto size = static_cast<std::streamsize>(escaped.size());
  return target_->sputn(escaped.data(), size) == size;
}

ControlEscapingBuffer::int_type ControlEscapingBuffer::overflow(int_type ch) {
  // An end-of-file character asks for no output, and not_eof reports success.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  const char c = traits_type::to_char_type(ch);
  return Put(escaper_.Escape(std::string_view(&c, 1))) ? ch : traits_type::eof();
}

std::streamsize ControlEscapingBuffer::xsputn(const char* text, std::streamsize count) {
  // Returning 0 on a failed write makes the stream set badbit.
  return Put(escaper_.Escape(std::string_view(text, static_cast<std::size_t>(count)))) ? count
                                                                                         : 0;
}

int ControlEscapingBuffer::sync() {
  // The held byte goes to the target before it is flushed.
  if (!Put(escaper_.Finish())) return -1;
  return target_->pubsync();
}

TerminalOutput::TerminalOutput(std::ostream& stream, int fd)
    : stream_(stream),
      escaped_(::isatty(fd) == 1),
      buffer_(stream.rdbuf()),
      escapedStream_(&buffer_) {
  // Keeps standard error's write-through (unitbuf), so its lines and those of
  // standard output still appear in the order they were written.
  escapedStream_.flags(stream.flags());
}

TerminalOutput::~TerminalOutput() {
  // flush calls sync, which releases a C2 the escaper still holds.
  if (escaped_) escapedStream_.flush();
}

std::optional<int> TerminalColumns(int fd) {
  winsize size{};
  // No width when the descriptor is not a terminal, the ioctl fails or it reports 0 columns.
  if (isatty(fd) != 1 || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

std::optional<int> TableColumns(bool isTerminal, const char* columnsVariable,
                                std::optional<int> terminalColumns) {
  if (!isTerminal) return std::nullopt;
  // An empty or unusable COLUMNS falls back to the terminal's size, then to 80.
  if (columnsVariable != nullptr && *columnsVariable != '\0') {
    // A positive whole number of at most five digits; anything else is not a width.
    int columns = 0;
    const char* c = columnsVariable;
    // Reads at most five digits: "132" gives 132, while "123456", "80x" and "0" are rejected.
    for (; *c >= '0' && *c <= '9' && c - columnsVariable < 5; ++c) columns = columns * 10 + (*c - '0');
    if (*c == '\0' && columns > 0) return columns;
  }
  return terminalColumns.value_or(kFallbackColumns);
}

std::optional<int> TableColumns(int fd) {
  const bool isTerminal = isatty(fd) == 1;
  // The terminal's size is asked for only when the descriptor is a terminal.
  return TableColumns(isTerminal, std::getenv("COLUMNS"),
                      isTerminal ? TerminalColumns(fd) : std::nullopt);
}

}  // namespace tarvexo::tools
