#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tools/common/terminal_text.h"
#include "tools/journal/list.h"

int main(int argc, char** argv) {
  // A closed pipe is a failed write, reported with exit 4, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  tarvexo::sms_journal::Environment environment;
  environment.terminalWidth = [] { return tarvexo::tools::TableColumns(STDOUT_FILENO); };
  // Stored messages and replies may hold escape sequences: a terminal shows
  // them as text, a pipe or a file gets every byte.
  tarvexo::tools::TerminalOutput out(std::cout, STDOUT_FILENO);
  tarvexo::tools::TerminalOutput err(std::cerr, STDERR_FILENO);
  return tarvexo::sms_journal::Run(args, out.Stream(), err.Stream(), environment);
}
