// What the simulated gateway decides about one posted form: its accounts, the
// checks of the fields, and the reply body for each outcome.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/code_page.h"

namespace tarvexo::gateway_sim {

// The outcomes and the numbers the reply body starts with.
enum class SendResult {
  Sent = 0,
  UnknownAccount = 101,
  WrongPassword = 102,
  BadNumber = 103,
  BadBizId = 104,
  EmptyContent = 105,
  BadForm = 106,
};

// The reply body, UTF-8: the number, a blank and a short Chinese message,
// e.g. "0 发送成功".
std::string ReplyBody(SendResult result);

// The password's fingerprint as the client sends it: the upper-case MD5 hex
// of the password's bytes in the code page. The password is UTF-8.
std::string PasswordFingerprint(std::string_view password, const CodePage& codePage);

// Accounts by name (UTF-8, compared exactly). Only the password's fingerprint
// is kept.
class AccountBook {
 public:
  // Adds the account or replaces the fingerprint of one with the same name.
  void Add(const std::string& name, std::string fingerprint);
  // nullptr when there is no such account.
  const std::string* FingerprintOf(const std::string& name) const;

 private:
  std::map<std::string, std::string> fingerprints_;
};

// Several numbers may be given, separated by single commas; each is one or
// more ASCII digits.
bool IsValidNumberList(std::string_view numbers);
// Exactly 14 ASCII digits.
bool IsValidBizId(std::string_view bizId);

// The fields of one send as the log shows them, decoded to UTF-8. Never holds
// the password or its fingerprint.
struct SendVerdict {
  SendResult Result = SendResult::BadForm;
  std::string Account;
  std::string Numbers;
  std::string Content;
  std::string Problem;  // why the form was not readable, for BadForm
};

// Parses the raw body and checks, in this order: a readable form with every
// field, the account, the password, the numbers, the business id, the message.
SendVerdict JudgeSend(std::string_view body, const AccountBook& accounts,
                      const CodePage& codePage);

}  // namespace tarvexo::gateway_sim
