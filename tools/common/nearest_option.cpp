/*
 * Answers a mistyped option with a likely one: the program's long and short names, dashes
 * included, are compared with the typed name less its "=value" by an edit distance that also
 * counts a swap of neighbours as one edit, and the nearest is kept only if it passes both limits.
 */
#include "tools/common/nearest_option.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace tarvexo::tools {

std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

// Row i of the table holds the edits from a's first i bytes to each prefix of b; before, previous
// and current hold rows i-2, i-1 and i.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the table suffice for neighbour swaps.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      // A swap of neighbours costs one edit: "--nubmer" is one edit from "--number".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    before.swap(previous);
    previous.swap(current);
  }
  // After the last swap previous holds the final row; for an empty a it is row 0, giving b.size().
  return previous[b.size()];
}

std::string_view OptionPart(std::string_view typed) {
  if (typed.starts_with("--")) return typed.substr(0, typed.find('='));
  return typed;
}

std::string NearestOption(const std::vector<std::string>& names, std::string_view typed) {
  const std::string_view name = OptionPart(typed);
  // Letters leave the two leading dashes aside: "--numbr" has 5, so up to 2 edits pass (2*2 < 5),
  // while "--ur" has 2 and only an exact match passes.
  const std::size_t letters = name.size() - std::min<std::size_t>(name.size(), 2);
  std::string nearest;
  // Starting at 3 admits only distances of at most 2; the strict comparison keeps the first of
  // equally near names.
  std::size_t best = 3;
  for (const std::string& candidate : names) {
    // A one-letter name is near every short typo; it suggests nothing.
    if (candidate.size() <= 2) continue;
    const std::size_t distance = EditDistance(name, candidate);
    if (distance < best && distance * 2 < letters) {
      best = distance;
      nearest = candidate;
    }
  }
  return nearest;
}

}  // namespace tarvexo::tools
