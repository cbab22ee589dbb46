/*
 * Turns a finished parse into the status, body and log line to write, judging /sdk/send posts
 * against the one shared account book and code page under a mutex. With CloseEarly a send is still
 * judged, so its log line shows the verdict, but the answer is marked as having no reply.
 */
#include "tools/gateway_sim/gateway_answers.h"

#include <string_view>

#include "tools/gateway_sim/log.h"

namespace tarvexo::gateway_sim {

namespace {

inline constexpr std::string_view kSendPath = "/sdk/send";

// The query is dropped before comparing, so "/sdk/send?x=1" counts as a send.
std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

bool IsSend(const RequestParser& parser) {
  const HttpRequest& request = parser.Request();
  // Only a complete parse can be a send; a malformed or oversized post falls to the refusal below.
  return parser.State() == ParseState::Complete && request.Method == "POST" &&
         PathOf(request.Target) == kSendPath;
}

}  // namespace

GatewayAnswers::GatewayAnswers(const SimOptions& options)
    : options_(options), codePage_(options.CodePage) {
  // The demo account goes in first, so a configured account with the same name replaces its
  // fingerprint.
  accounts_.Add(kDemoAccountName, PasswordFingerprint(kDemoPassword, codePage_));
  for (const SimAccount& account : options_.Accounts) {
    accounts_.Add(account.Name, PasswordFingerprint(account.Password, codePage_));
  }
}

SendVerdict GatewayAnswers::Judge(const std::string& body) {
  std::lock_guard<std::mutex> lock(judgeMutex_);
  return JudgeSend(body, accounts_, codePage_);
}

bool GatewayAnswers::Delays(const RequestParser& parser) const {
  return options_.CloseEarly || IsSend(parser);
}

GatewayAnswer GatewayAnswers::To(const RequestParser& parser, const std::tm& now) {
  const HttpRequest& request = parser.Request();
  const bool isSend = IsSend(parser);
  GatewayAnswer answer;
  if (options_.CloseEarly) {
    answer.Replies = false;
    answer.LogLine = isSend ? FormatSendLogLine(now, Judge(request.Body), kClosedEarly)
                            : FormatOtherLogLine(now, request.Method, request.Target,
                                                 kClosedEarly, parser.Problem());
    return answer;
  }
  if (isSend) {
    const SendVerdict verdict = Judge(request.Body);
    answer.Status = options_.ReplyStatus;
    answer.Body = ReplyBody(verdict.Result);
    answer.LogLine = FormatSendLogLine(now, verdict, std::to_string(answer.Status));
    return answer;
  }
  // Any other request keeps the default 404. A body that failed to parse gets 400, and one that
  // was too large gets 413.
  if (parser.State() == ParseState::Malformed) answer.Status = 400;
  if (parser.State() == ParseState::TooLarge) answer.Status = 413;
  answer.LogLine = FormatOtherLogLine(now, request.Method, request.Target,
                                      std::to_string(answer.Status), parser.Problem());
  return answer;
}

}  // namespace tarvexo::gateway_sim
