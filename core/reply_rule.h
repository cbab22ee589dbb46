// What the gateway's 2xx reply says of the message: taken, refused, or
// neither. Two regular expressions (ICU syntax) over the decoded reply, the
// settings AcceptedReply and RefusedReply, tried in that order; a reply that
// matches neither may still have been taken, so it counts as unknown.
#pragma once

#include <memory>
#include <string>
#include <string_view>


namespace tarvexo {

// A leading code 0: "0 发送成功", "0". Written without a backslash, which
// the settings file would take for an escape.
inline constexpr char kDefaultAcceptedReply[] = "^[[:space:]]*0(?![0-9])";
// Any other leading whole number: "102 密码错误", "-1".
inline constexpr char kDefaultRefusedReply[] = "^[[:space:]]*[-+]?[0-9]+";

enum class ReplyVerdict {
  Accepted,  // the gateway took the message
  Refused,   // the gateway refused it: nothing was sent
  Neither,   // the rule cannot tell: the gateway may have taken it
};

class ReplyRule {
 public:
  // The defaults.
  ReplyRule();
  // Expressions in UTF-8. Throws std::invalid_argument, with the problem
  // ReplyPatternProblem names, when one cannot be used.
  ReplyRule(std::string_view accepted, std::string_view refused);
  ~ReplyRule();
  ReplyRule(const ReplyRule&);
  ReplyRule& operator=(const ReplyRule&);

  // reply: the decoded reply as the result line shows it. Safe to call from
  // several threads at once.
  ReplyVerdict Judge(std::u16string_view reply) const;

 private:
  struct Patterns;
  std::shared_ptr<const Patterns> patterns_;
};

}  // namespace tarvexo
