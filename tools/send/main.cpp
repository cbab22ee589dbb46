#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tools/common/terminal_text.h"
#include "tools/send/send.h"

int main(int argc, char** argv) {
  // A closed pipe is a failed write, reported with exit 4, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  tarvexo::tools::TerminalOutput out(std::cout, STDOUT_FILENO);
  tarvexo::tools::TerminalOutput err(std::cerr, STDERR_FILENO);
  tarvexo::sms_send::Environment environment;
  // Typed at a terminal, the password is asked for and not shown.
  if (isatty(STDIN_FILENO) == 1)
    environment.promptPassword = [] { return tarvexo::sms_send::PromptPassword(STDIN_FILENO); };
  return tarvexo::sms_send::Run(args, std::cin, out.Stream(), err.Stream(), environment);
}
