/*
 * Tests the simulator's checks of one send request. A number list is ASCII digits joined by single
 * commas, and a business id is exactly 14 ASCII digits. The password fingerprint is the upper-case
 * MD5 of the password's code-page-936 bytes. JudgeSend parses the body, looks the account up in an
 * AccountBook by name, compares accPwd with the stored fingerprint, and returns a SendVerdict.
 * ReplyBody gives each result its reply text.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/code_page.h"
#include "core/defaults.h"
#include "tools/gateway_sim/judge.h"

namespace tarvexo::gateway_sim {
namespace {

TEST(SimNumbers, Table) {
  struct Case {
    const char* numbers;
    bool valid;
  };
  // Only ASCII digits and single commas are valid: no empty item, space or sign, and full-width
  // digits fail too.
  const Case cases[] = {
      {"13800138000", true}, {"1", true},          {"13800138000,13900139000", true},
      {"1,2,3", true},       {"", false},          {",1", false},
      {"1,", false},         {"1,,2", false},      {"138 0013", false},
      {"1, 2", false},       {"+8613800138000", false}, {"1380013800a", false},
      {"１３８", false},  // full-width digits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidNumberList(c.numbers), c.valid) << c.numbers;
  }
}

TEST(SimBizId, Table) {
  EXPECT_TRUE(IsValidBizId("20240315093000"));
  // All zeros passes, so only length and digits are checked, not whether it is a real date.
  EXPECT_TRUE(IsValidBizId("00000000000000"));
  EXPECT_FALSE(IsValidBizId("2024031509300"));
  EXPECT_FALSE(IsValidBizId("202403150930000"));
  EXPECT_FALSE(IsValidBizId("2024-03-150930"));
  EXPECT_FALSE(IsValidBizId(""));
}

TEST(SimPasswordFingerprint, UpperCaseMd5OfCodePageBytes) {
  const CodePage gbk(936);
  EXPECT_EQ(PasswordFingerprint("123456", gbk), "E1DB6F0379E148A24BE84916D1457BD0");
  // "密码" is C3 DC C2 EB in code page 936; the digest is over those bytes.
  EXPECT_EQ(PasswordFingerprint("密码", gbk), "D2F24F1A4894E2C493E11FFA4052E0CA");
}

class SimJudge : public ::testing::Test {
 protected:
  // Both accounts are stored by fingerprint, made with the same code page as JudgeSend's.
  SimJudge() : codePage_(936) {
    accounts_.Add(kDemoAccountName, PasswordFingerprint(kDemoPassword, codePage_));
    accounts_.Add("张三", PasswordFingerprint("s3cret", codePage_));
  }

  SendVerdict Judge(const std::string& body) { return JudgeSend(body, accounts_, codePage_); }

  CodePage codePage_;
  AccountBook accounts_;
};

// The upper-case fingerprints of "123456" and "s3cret".
constexpr char kDemoPwd[] = "E1DB6F0379E148A24BE84916D1457BD0";
constexpr char kOtherPwd[] = "33E1B232A4E6FA0028A6670753749A17";

// The arguments are inserted as they are, so callers pass text already percent-escaped. The field
// order and the bare last field follow the client body in the form test.
std::string Body(const std::string& name, const std::string& pwd, const std::string& content,
                 const std::string& numbers, const std::string& bizId) {
  return "accName=" + name + "&accPwd=" + pwd + "&content=" + content + "&aimcodes=" + numbers +
         "&bizId=" + bizId + "&dataTypestring&";
}

TEST_F(SimJudge, ResultTable) {
  const std::string demo = "demo%40example%2Ecom";
  const std::string zhangsan = "%D5%C5%C8%FD";  // 张三 in code page 936
  struct Case {
    std::string body;
    SendResult result;
  };
  // "138+0013" decodes '+' to a space, and "1%2C%2C2" decodes to "1,,2", so both are bad numbers.
  // A body missing bizId and dataTypestring, a bad escape, or an empty body is BadForm.
  const Case cases[] = {
      {Body(demo, kDemoPwd, "Hello+%C4%E3%BA%C3", "13800138000", "20240315093000"),
       SendResult::Sent},
      {Body(zhangsan, kOtherPwd, "x", "13800138000,13900139000", "20240315093000"),
       SendResult::Sent},
      {Body("nobody", kDemoPwd, "x", "13800138000", "20240315093000"),
       SendResult::UnknownAccount},
      {Body("", kDemoPwd, "x", "13800138000", "20240315093000"), SendResult::UnknownAccount},
      {Body(demo, kOtherPwd, "x", "13800138000", "20240315093000"), SendResult::WrongPassword},
      // The client always sends upper case; a lower-case fingerprint is not it.
      {Body(demo, "e10adc3949ba59abbe56e057f20f883e", "x", "13800138000", "20240315093000"),
       SendResult::WrongPassword},
      {Body(demo, kDemoPwd, "x", "138+0013", "20240315093000"), SendResult::BadNumber},
      {Body(demo, kDemoPwd, "x", "1%2C%2C2", "20240315093000"), SendResult::BadNumber},
      {Body(demo, kDemoPwd, "x", "13800138000", "2024031509300"), SendResult::BadBizId},
      {Body(demo, kDemoPwd, "", "13800138000", "20240315093000"), SendResult::EmptyContent},
      // The checks come in order: the account before the number.
      {Body("nobody", kDemoPwd, "", "bad", "bad"), SendResult::UnknownAccount},
      {"accName=" + demo + "&accPwd=" + kDemoPwd + "&content=x&aimcodes=1&", SendResult::BadForm},
      {Body(demo, kDemoPwd, "50%", "13800138000", "20240315093000"), SendResult::BadForm},
      {"", SendResult::BadForm},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Judge(c.body).Result, c.result) << c.body;
  }
}

TEST_F(SimJudge, VerdictCarriesDecodedFieldsButNoPassword) {
  // The account and content are given as code-page-936 escapes. The verdict holds them decoded to
  // UTF-8, with the %0D%0A line break kept.
  const SendVerdict verdict = Judge(Body("%D5%C5%C8%FD", kOtherPwd, "%C4%E3%BA%C3%0D%0Ab",
                                         "13800138000", "20240315093000"));
  EXPECT_EQ(verdict.Result, SendResult::Sent);
  EXPECT_EQ(verdict.Account, "张三");
  EXPECT_EQ(verdict.Content, "你好\r\nb");
  EXPECT_EQ(verdict.Numbers, "13800138000");
}

TEST_F(SimJudge, LaterAccountReplacesEarlierOfSameName) {
  // Adding a name again replaces its fingerprint, so the old password now fails and "s3cret"
  // passes.
  accounts_.Add(kDemoAccountName, PasswordFingerprint("s3cret", codePage_));
  EXPECT_EQ(Judge(Body("demo%40example%2Ecom", kDemoPwd, "x", "1", "20240315093000")).Result,
            SendResult::WrongPassword);
  EXPECT_EQ(Judge(Body("demo%40example%2Ecom", kOtherPwd, "x", "1", "20240315093000")).Result,
            SendResult::Sent);
}

TEST(SimReplyBody, EveryResultHasItsNumberAndChineseText) {
  const struct {
    SendResult result;
    const char* body;
  } rows[] = {
      {SendResult::Sent, "0 发送成功"},
      {SendResult::UnknownAccount, "101 账号不存在"},
      {SendResult::WrongPassword, "102 密码错误"},
      {SendResult::BadNumber, "103 手机号码格式错误"},
      {SendResult::BadBizId, "104 业务编号格式错误"},
      {SendResult::EmptyContent, "105 短信内容为空"},
      {SendResult::BadForm, "106 请求格式错误"},
  };
  // Each reply is the result's number, a space, then its text. The reply-outcome test reads "0" as
  // sent and "102" as failed.
  for (const auto& row : rows) EXPECT_EQ(ReplyBody(row.result), row.body);
}

}  // namespace
}  // namespace tarvexo::gateway_sim
