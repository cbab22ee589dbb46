// Cookies from a reply's header lines into the store, then out again in the
// Cookie header of a request, folded as the head folds long lines.
//
// Input: the request host on the first line, the reply's header lines after
// it (LF or CR LF ends a line, as on the wire).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/cookies.h"
#include "gateway/request_head.h"

namespace {

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

// Folding only moves the line's text onto several lines: apart from blanks and
// tabs nothing is lost or added, and every later piece begins with a blank.
void CheckFolding(const std::string& line) {
  const std::vector<std::string> pieces = tarvexo::FoldHeaderLine(line);
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0 && (pieces[i].empty() || pieces[i][0] != ' ')) std::abort();
    joined += pieces[i];
  }
  if (WithoutBlanks(joined) != WithoutBlanks(line)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = SplitLines(input);
  if (lines.empty()) return 0;
  const std::string host = lines.front();
  lines.erase(lines.begin());

  const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1710495000));
  tarvexo::CookieStore store;
  store.TakeFromHeaders(lines, host, now);
  store.TakeFromHeaders(lines, host, now + std::chrono::seconds(1));  // replaces them all

  for (const auto later : {std::chrono::seconds(2), std::chrono::seconds(50LL * 365 * 86400)}) {
    const std::string header = store.CookieHeaderFor(host, "/sdk/", now + later);
    if (header.find('\n') != std::string::npos) std::abort();
    CheckFolding("Cookie: " + tarvexo::CleanHeaderValue(header));
  }
  return 0;
}
