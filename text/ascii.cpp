/*
 * Converts letter case and searches and trims text byte by byte, going through the header's inline
 * LowerAscii, UpperAscii and EqualsIgnoringAsciiCase, so bytes outside A to Z and a to z pass
 * unchanged.
 */
#include "text/ascii.h"

#include <algorithm>

namespace tarvexo::text {

std::string LowerAsciiText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

std::string UpperAsciiText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

bool ContainsIgnoringAsciiCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  // Tries each start position in turn against a window of the needle's length; an empty needle
  // matches at the first position, so it returns true even for an empty haystack.
  for (std::size_t at = 0; at + needle.size() <= haystack.size(); ++at)
    if (EqualsIgnoringAsciiCase(haystack.substr(at, needle.size()), needle)) return true;
  return false;
}

// The result is a view into the caller's text, which must outlive it.
std::string_view TrimSpacesAndTabs(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsAllWhiteSpace(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace tarvexo::text
