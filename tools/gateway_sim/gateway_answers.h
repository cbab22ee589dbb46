// What the simulated gateway answers: a post to /sdk/send judged against its
// accounts (a short UTF-8 reply body), any other request refused, and the log
// line of each. No socket in sight: the server hands over the parsed request
// and writes what comes back.
#pragma once

#include <ctime>
#include <mutex>
#include <string>

#include "core/code_page.h"
#include "tools/gateway_sim/judge.h"
#include "tools/gateway_sim/request_parser.h"
#include "tools/gateway_sim/sim_options.h"

namespace tarvexo::gateway_sim {

// What the log says a client got when it got no reply.
inline constexpr std::string_view kClosedEarly = "none (closed early)";

struct GatewayAnswer {
  bool Replies = true;  // false: the connection closes without a reply (--close-early)
  int Status = 404;
  std::string Body;     // UTF-8
  std::string LogLine;
};

class GatewayAnswers {
 public:
  // Throws std::invalid_argument for a code page without a converter.
  explicit GatewayAnswers(const SimOptions& options);

  // Whether the answer waits --delay-ms first: a send's, and with
  // --close-early every one.
  bool Delays(const RequestParser& parser) const;
  // The answer to a request the parser is done with; now: the local time,
  // for the log. From any thread.
  GatewayAnswer To(const RequestParser& parser, const std::tm& now);

 private:
  SendVerdict Judge(const std::string& body);

  const SimOptions options_;
  AccountBook accounts_;
  // The converters behind CodePage are not safe to share between threads.
  std::mutex judgeMutex_;
  CodePage codePage_;
};

}  // namespace tarvexo::gateway_sim
