#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "tools/journal/list.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  tarvexo::sms_journal::Environment environment;
  environment.terminalWidth = []() -> std::optional<int> {
    winsize size{};
    if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
      return std::nullopt;
    return size.ws_col;
  };
  return tarvexo::sms_journal::run(args, std::cout, std::cerr, environment);
}
