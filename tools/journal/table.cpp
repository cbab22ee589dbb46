/*
 * Renders journal entries as a text table sized for a terminal. ForEachShown walks UTF-8 one code
 * point at a time, turning line breaks, control characters and broken bytes into one-column marks
 * and giving each piece its column width. DisplayWidth sums those widths, and FitCell copies
 * pieces until the next one would overflow, then trims to make room for an ellipsis. FormatTable
 * first sizes the number column from every entry, then a TableLayout splits the remaining width
 * between message and result, and Compose fits, pads and joins the cells.
 */
#include "tools/journal/table.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <ctime>

namespace tarvexo::sms_journal {

namespace {

constexpr char kLineBreakMark[] = "↵";
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr char kEllipsis[] = "…";
constexpr int kTimeWidth = 19;
constexpr int kStatusWidth = 8;  // "not-sent"
constexpr int kNumberHeadingWidth = 6;  // "NUMBER"
constexpr int kGap = 2;

int CodePointWidth(UChar32 c) {
  if (c < 0) return 1;  // shown as U+FFFD
  const auto category = U_GET_GC_MASK(c);
  if (category & (U_GC_MN_MASK | U_GC_ME_MASK) || c == 0x200B) return 0;
  const auto eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  // Wide and Fullwidth characters take two columns; every other width class, ambiguous included,
  // takes one.
  return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

bool IsControl(UChar32 c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Calls emit(piece, width) for each displayed piece of the text.
template <typename Emit>
void ForEachShown(std::string_view text, Emit emit) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t at = 0;
  while (at < length) {
    const int32_t start = at;
    UChar32 c;
    // U8_NEXT moves at past the code point, or past the ill-formed bytes with c set negative.
    U8_NEXT(bytes, at, length, c);
    if (c == '\r' || c == '\n') {
      // A CR LF pair is taken as one break, so "a\r\nb" shows as "a↵b", three columns wide.
      if (c == '\r' && at < length && bytes[at] == '\n') ++at;
      if (!emit(std::string_view(kLineBreakMark), 1)) return;
    } else if (c < 0 || IsControl(c)) {
      if (!emit(std::string_view(kReplacement), 1)) return;
    } else if (!emit(text.substr(start, at - start), CodePointWidth(c))) {
      return;
    }
  }
}

std::string Pad(std::string cell, int width) {
  const int shown = DisplayWidth(cell);
  if (shown < width) cell.append(width - shown, ' ');
  return cell;
}

}  // namespace

int DisplayWidth(std::string_view utf8) {
  int width = 0;
  ForEachShown(utf8, [&](std::string_view, int w) { return width += w, true; });
  return width;
}

std::string FitCell(std::string_view utf8, int width) {
  if (width <= 0) return {};
  std::string shown;
  int used = 0;
  bool cut = false;
  ForEachShown(utf8, [&](std::string_view piece, int w) {
    // Example: width 5 and "abcdefg" takes "abcde", refuses "f" and marks the cell cut; the loop
    // below then drops "e" and returns "abcd…".
    if (used + w > width) return cut = true, false;
    shown += piece;
    used += w;
    return true;
  });
  if (!cut) return shown;
  // Make room for the ellipsis by dropping whole characters from the end.
  while (used + 1 > width && !shown.empty()) {
    std::size_t start = shown.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(shown[start]) & 0xC0) == 0x80) --start;
    // A wide character frees two columns, so one drop can leave a column to spare.
    used -= DisplayWidth(std::string_view(shown).substr(start));
    shown.erase(start);
  }
  return shown + kEllipsis;
}

std::string LocalTimeText(const std::string& utcStamp) {
  const auto when = journal::ParseUtcMilliTime(utcStamp);
  // A stamp that does not parse is shown as it was written rather than dropped.
  if (!when) return utcStamp;
  const std::time_t seconds =
      std::chrono::floor<std::chrono::seconds>(*when).time_since_epoch().count();
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

int NumberColumnWidth(int widest) {
  // Example: a widest number of 3 columns gives 6, one of 25 gives 20.
  return std::max(kNumberHeadingWidth, std::min(kMaxNumberWidth, widest));
}

TableLayout::TableLayout(int width, int numberWidth) : width_(width), numberWidth_(numberWidth) {
  const int fixed = kTimeWidth + kGap + kStatusWidth + kGap + numberWidth_ + kGap;
  // The extra kGap separates message from result. Example: numberWidth 6 at 80 columns gives fixed
  // 39, rest 39, message 23, result 16.
  const int rest = std::max(0, (width_ == kUncut ? kClassicWidth : width_) - fixed - kGap);
  messageWidth_ = rest * 3 / 5;
  resultWidth_ = rest - messageWidth_;
}

std::string TableLayout::Header() const {
  return Compose("TIME", "STATUS", "NUMBER", "MESSAGE", "RESULT");
}

std::string TableLayout::Line(const journal::Entry& entry) const {
  return Compose(LocalTimeText(entry.Started), entry.Status, entry.Number, entry.Message,
                 entry.Result);
}

std::string TableLayout::Compose(const std::string& time, const std::string& status,
                                 const std::string& number, const std::string& message,
                                 const std::string& result) const {
  const std::string gap(kGap, ' ');
  const bool uncut = width_ == kUncut;
  // Uncut, only time and status are still cut; the other cells get INT_MAX, so they are padded but
  // never shortened.
  std::string text = Pad(FitCell(time, kTimeWidth), kTimeWidth) + gap +
                     Pad(FitCell(status, kStatusWidth), kStatusWidth) + gap +
                     Pad(FitCell(number, uncut ? INT_MAX : numberWidth_), numberWidth_) + gap +
                     Pad(FitCell(message, uncut ? INT_MAX : messageWidth_), messageWidth_) + gap +
                     FitCell(result, uncut ? INT_MAX : resultWidth_);
  // Narrow terminals: the fixed columns alone may not fit.
  if (!uncut) text = FitCell(text, width_);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + "\n";
}

std::string FormatTable(const std::vector<journal::Entry>& entries, int width) {
  int widest = 0;
  // Every entry is measured before any line is built, so FormatTable needs the whole list at hand.
  for (const auto& entry : entries) widest = std::max(widest, DisplayWidth(entry.Number));
  const TableLayout layout(width, NumberColumnWidth(widest));
  std::string table = layout.Header();
  for (const auto& entry : entries) table += layout.Line(entry);
  return table;
}

}  // namespace tarvexo::sms_journal
