#include "gateway_sim_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace tarvexo::e2e {

namespace {
constexpr char kListeningPrefix[] = "listening on 127.0.0.1:";
}

RunningSim StartGatewaySim(const std::vector<std::string>& extra) {
  std::vector<std::string> args{"--listen", "127.0.0.1:0"};
  args.insert(args.end(), extra.begin(), extra.end());
  RunningSim sim;
  sim.Process = std::make_unique<ChildProcess>(SMS_GATEWAY_SIM_PATH, args);
  const std::optional<std::string> first = sim.Process->ReadLine(std::chrono::seconds(10));
  if (!first || first->rfind(kListeningPrefix, 0) != 0) {
    ADD_FAILURE() << "no listening line, got: " << first.value_or("(nothing)");
    return sim;
  }
  // The sizeof minus 1 drops the prefix's terminating NUL, so stoi starts at the first digit after
  // the colon.
  sim.Port = std::stoi(first->substr(sizeof kListeningPrefix - 1));
  return sim;
}

}  // namespace tarvexo::e2e
