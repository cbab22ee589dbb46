// sms-gateway-sim: a stand-in for the SMS gateway on loopback, for trying the
// window and sms-send without a real account and for testing them.
#include <iostream>
#include <string>
#include <vector>

#include "tools/gateway_sim/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return tarvexo::gateway_sim::Run(args, std::cout, std::cerr);
}
