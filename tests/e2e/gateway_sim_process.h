// The gateway simulator started by a test on a free loopback port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"

namespace tarvexo::e2e {

struct RunningSim {
  std::unique_ptr<ChildProcess> Process;
  int Port = 0;  // 0 when it did not say where it listens (the test has failed then)
};

// sms-gateway-sim --listen 127.0.0.1:0 and `extra`, once it listens. Its
// standard output then holds its log, one line per request.
RunningSim StartGatewaySim(const std::vector<std::string>& extra);

}  // namespace tarvexo::e2e
