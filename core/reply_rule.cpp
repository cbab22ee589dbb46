#include "core/reply_rule.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "core/setting_checks.h"

namespace tarvexo {

namespace {

// Steps of ICU's matcher (each roughly a millisecond) before a match gives
// up: an expression that backtracks without end over a long reply must not
// hang the send. A reply the rule could not judge counts as neither.
constexpr int32_t kMatchTimeLimit = 20000;

std::unique_ptr<icu::RegexPattern> Compile(std::string_view utf8) {
  if (const std::string problem = ReplyPatternProblem(utf8); !problem.empty())
    throw std::invalid_argument(problem);
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size()))),
      0, where, status));
  if (U_FAILURE(status)) throw std::invalid_argument(u_errorName(status));
  return pattern;
}

bool Finds(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  if (U_FAILURE(status)) return false;
  matcher->setTimeLimit(kMatchTimeLimit, status);
  const bool found = matcher->find(status);
  return U_SUCCESS(status) && found;
}

}  // namespace

struct ReplyRule::Patterns {
  std::unique_ptr<icu::RegexPattern> Accepted;
  std::unique_ptr<icu::RegexPattern> Refused;
};

ReplyRule::ReplyRule() : ReplyRule(kDefaultAcceptedReply, kDefaultRefusedReply) {}

ReplyRule::ReplyRule(std::string_view accepted, std::string_view refused) {
  auto patterns = std::make_shared<Patterns>();
  patterns->Accepted = Compile(accepted);
  patterns->Refused = Compile(refused);
  patterns_ = std::move(patterns);
}

ReplyRule::~ReplyRule() = default;
ReplyRule::ReplyRule(const ReplyRule&) = default;
ReplyRule& ReplyRule::operator=(const ReplyRule&) = default;

ReplyVerdict ReplyRule::Judge(std::u16string_view reply) const {
  // Read in place, not copied: a reply may be long.
  const auto length = static_cast<int32_t>(std::min<std::size_t>(reply.size(), INT32_MAX));
  const icu::UnicodeString text(false, reply.data(), length);
  if (Finds(*patterns_->Accepted, text)) return ReplyVerdict::Accepted;
  if (Finds(*patterns_->Refused, text)) return ReplyVerdict::Refused;
  return ReplyVerdict::Neither;
}

}  // namespace tarvexo
