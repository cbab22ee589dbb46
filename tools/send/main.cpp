#include <iostream>
#include <string>
#include <vector>

#include "tools/send/send.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tarvexo::sms_send::run(args, std::cin, std::cout, std::cerr);
}
