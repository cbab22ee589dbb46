// A mistyped option answered with the one that was probably meant, as git
// and cargo do: the nearest name by edit distance, when it is near enough.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// CLI11 is heavy to compile: only the files that build or read a command line
// include it.
namespace CLI {
class App;
}

namespace tarvexo::tools {

// Every name the program takes: "--url", "-h", ...
std::vector<std::string> OptionNames(const CLI::App& app);

// Edits (insert, delete, replace, swap two neighbours) that turn a into b.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The name nearest to typed (its "=value" left aside), or "" when none is
// near enough to be a likely typo: at most 2 edits, and fewer than half of
// the typed name's letters.
std::string NearestOption(const std::vector<std::string>& names, std::string_view typed);

// typed less an "=value" part.
std::string_view OptionPart(std::string_view typed);

}  // namespace tarvexo::tools
