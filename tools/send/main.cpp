#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tools/send/send.h"
#include "tools/send/terminal_text.h"

int main(int argc, char** argv) {
  // A closed pipe is a failed write, reported with exit 4, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string> args(argv + 1, argv + argc);
  tarvexo::sms_send::TerminalOutput out(std::cout, STDOUT_FILENO);
  tarvexo::sms_send::TerminalOutput err(std::cerr, STDERR_FILENO);
  return tarvexo::sms_send::run(args, std::cin, out.Stream(), err.Stream());
}
