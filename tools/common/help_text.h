// The parts of a program's --help that are its own, apart from the options
// CLI11 lists (help_formatter.h lays them out), so that the texts' files do
// not pull in CLI11.
#pragma once

#include <cstddef>
#include <string>

namespace tarvexo::tools {

// The widest line --help may have.
inline constexpr std::size_t kHelpColumns = 80;

struct HelpText {
  std::string Usage;     // "Usage: PROG ...\n", and "  or:  PROG ...\n" lines
  std::string Examples;  // one command a line, each indented by two spaces
  std::string After;     // paragraphs after the options, such as "Exit status:"
};

}  // namespace tarvexo::tools
