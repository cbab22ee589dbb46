// The terminal table: one line per entry, each cell cut to its column by
// display width (a Chinese character takes two columns), control characters
// shown as visible marks so no text can move the cursor or break a line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "journal/entry.h"

namespace tarvexo::sms_journal {

// Terminal columns the text takes: wide characters 2, combining marks 0.
// Bytes that are not UTF-8 count as one replacement character each.
int DisplayWidth(std::string_view utf8);

// The text made safe for a terminal line: CR LF, LF and CR become "↵", other
// control characters and broken UTF-8 "�"; then cut to at most width columns,
// ending in "…" when something was cut.
std::string FitCell(std::string_view utf8, int width);

// "YYYY-MM-DD HH:MM:SS" in local time for a stamp the journal wrote;
// anything else as it stands.
std::string LocalTimeText(const std::string& utcStamp);

// The table's lines, one at a time, so a listing of any length streams. The
// number column is as wide as the widest number to show, within limits, so
// that width is found first (NumberColumnWidth over the numbers).
class TableLayout {
 public:
  // width: the terminal's columns, or kUncut; numberWidth: from
  // NumberColumnWidth.
  TableLayout(int width, int numberWidth);
  // The header line and one entry's line, each ending in LF and no wider
  // than width columns; uncut, the columns are laid out as for 80 and a
  // longer message or result runs on.
  std::string Header() const;
  std::string Line(const journal::Entry& entry) const;

 private:
  std::string Compose(const std::string& time, const std::string& status,
                      const std::string& number, const std::string& message,
                      const std::string& result) const;
  int width_, numberWidth_, messageWidth_, resultWidth_;
};

// A table's width for a pipe or a file: nothing is cut.
inline constexpr int kUncut = 0;
inline constexpr int kClassicWidth = 80;

// The number column's width for numbers up to widest columns wide: never
// narrower than its heading, never wider than kMaxNumberWidth.
inline constexpr int kMaxNumberWidth = 20;
int NumberColumnWidth(int widest);

// The whole table for entries at hand.
std::string FormatTable(const std::vector<journal::Entry>& entries, int width);

}  // namespace tarvexo::sms_journal
