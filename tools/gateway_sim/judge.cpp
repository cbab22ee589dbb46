/*
 * Parses a posted body, looks up its account and checks its fields in a fixed order, stopping at
 * the first that fails, and maps each outcome to its reply text. The account name is looked up
 * after decoding from the code page. The password, numbers and business id are checked as the raw
 * bytes the client sent.
 */
#include "tools/gateway_sim/judge.h"

#include <algorithm>
#include <utility>

#include "core/send_text.h"
#include "text/ascii.h"
#include "tools/gateway_sim/form.h"

namespace tarvexo::gateway_sim {

std::string ReplyBody(SendResult result) {
  switch (result) {
    case SendResult::Sent: return "0 发送成功";
    case SendResult::UnknownAccount: return "101 账号不存在";
    case SendResult::WrongPassword: return "102 密码错误";
    case SendResult::BadNumber: return "103 手机号码格式错误";
    case SendResult::BadBizId: return "104 业务编号格式错误";
    case SendResult::EmptyContent: return "105 短信内容为空";
    case SendResult::BadForm: return "106 请求格式错误";
  }
  // Reached only for a value outside the listed cases, which gets the bad-form reply.
  return "106 请求格式错误";
}

std::string PasswordFingerprint(std::string_view password, const CodePage& codePage) {
  return tarvexo::PasswordFingerprint(codePage.FromUtf8(password));
}

void AccountBook::Add(const std::string& name, std::string fingerprint) {
  fingerprints_[name] = std::move(fingerprint);
}

const std::string* AccountBook::FingerprintOf(const std::string& name) const {
  const auto found = fingerprints_.find(name);
  return found == fingerprints_.end() ? nullptr : &found->second;
}

bool IsValidNumberList(std::string_view numbers) {
  if (numbers.empty() || numbers.front() == ',' || numbers.back() == ',') return false;
  char previous = ',';
  for (const char c : numbers) {
    // A comma right after another comma fails, and any other byte must be a digit: "138,139"
    // passes, while "1,,2" and "1a" fail. The end checks above catch a leading or trailing comma.
    if (c == ',' ? previous == ',' : !text::IsAsciiDigit(c)) return false;
    previous = c;
  }
  return true;
}

bool IsValidBizId(std::string_view bizId) {
  return bizId.size() == 14 && std::all_of(bizId.begin(), bizId.end(), text::IsAsciiDigit);
}

SendVerdict JudgeSend(std::string_view body, const AccountBook& accounts,
                      const CodePage& codePage) {
  SendVerdict verdict;
  const ParsedForm form = ParseFormBody(body);
  if (!form.Problem.empty()) {
    verdict.Problem = form.Problem;
    return verdict;
  }
  const FormField* account = form.Find("accName");
  const FormField* password = form.Find("accPwd");
  const FormField* content = form.Find("content");
  const FormField* numbers = form.Find("aimcodes");
  const FormField* bizId = form.Find("bizId");
  // These are decoded before the missing-field check, so a form short of a field still logs
  // whatever account, numbers and content it had.
  if (account) verdict.Account = codePage.ToUtf8(account->Value);
  if (numbers) verdict.Numbers = codePage.ToUtf8(numbers->Value);
  if (content) verdict.Content = codePage.ToUtf8(content->Value);
  if (!account || !password || !content || !numbers || !bizId) {
    verdict.Problem = "a field is missing";
    // Result stays the default BadForm here, as it does on an unreadable form.
    return verdict;
  }

  const std::string* fingerprint = accounts.FingerprintOf(verdict.Account);
  if (!fingerprint) {
    verdict.Result = SendResult::UnknownAccount;
  } else if (password->Value != *fingerprint) {
    verdict.Result = SendResult::WrongPassword;
  } else if (!IsValidNumberList(numbers->Value)) {
    verdict.Result = SendResult::BadNumber;
  } else if (!IsValidBizId(bizId->Value)) {
    verdict.Result = SendResult::BadBizId;
  } else if (content->Value.empty()) {
    verdict.Result = SendResult::EmptyContent;
  } else {
    verdict.Result = SendResult::Sent;
  }
  return verdict;
}

}  // namespace tarvexo::gateway_sim
