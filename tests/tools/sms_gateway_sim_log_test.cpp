/*
 * Checks the one-line log records the gateway simulator writes. QuoteForLog wraps text in double
 * quotes, escapes quotes, backslashes and control bytes, and can cut long text at a byte limit.
 * FormatSendLogLine and FormatOtherLogLine build a line from a time, the request fields, an
 * optional problem and the reply. HidePasswordInTarget masks accPwd values in a logged target.
 * Every line must stay within kMaxLogLineBytes however long its fields are.
 */
#include <gtest/gtest.h>

#include "support/fixed_time.h"
#include "tools/gateway_sim/log.h"

namespace tarvexo::gateway_sim {
namespace {

// A fixed local time, so every expected line begins with the same spelled-out timestamp.
std::tm SampleTime() { return testing::LocalTime(2024, 3, 15, 9, 30, 5); }

TEST(SimQuoteForLog, Table) {
  struct Case {
    std::string text;
    const char* quoted;
  };
  // Multi-byte UTF-8 passes through unchanged. CR, LF and tab get short escapes, and other control
  // bytes, NUL and DEL included, become a backslash-x escape with two uppercase hex digits.
  const Case cases[] = {
      {"", "\"\""},
      {"你好 world", "\"你好 world\""},
      {"a\r\nb\tc", "\"a\\r\\nb\\tc\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {std::string("\0\x1B\x7F", 3), "\"\\x00\\x1B\\x7F\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteForLog(c.text), c.quoted);
}

TEST(SimSendLogLine, OneLineWithTheFields) {
  SendVerdict verdict;
  verdict.Result = SendResult::Sent;
  verdict.Account = "demo@example.com";
  verdict.Numbers = "13800138000";
  verdict.Content = "你好\r\n第二行";
  // Result Sent is logged with its code and text, and the line break in the content is escaped so
  // the record stays on one line.
  EXPECT_EQ(FormatSendLogLine(SampleTime(), verdict, "200"),
            "2024-03-15 09:30:05 account=\"demo@example.com\" numbers=\"13800138000\" "
            "content=\"你好\\r\\n第二行\" result=\"0 发送成功\" reply=200");
}

TEST(SimSendLogLine, ProblemAndOtherRequests) {
  SendVerdict verdict;
  // A verdict with only Problem set logs empty fields and the result text shown, and the problem
  // goes between the result and the reply.
  verdict.Problem = "a field is missing";
  EXPECT_EQ(FormatSendLogLine(SampleTime(), verdict, "none (closed early)"),
            "2024-03-15 09:30:05 account=\"\" numbers=\"\" content=\"\" "
            "result=\"106 请求格式错误\" problem=\"a field is missing\" reply=none (closed early)");
  EXPECT_EQ(FormatOtherLogLine(SampleTime(), "GET", "/x\ny", "404"),
            "2024-03-15 09:30:05 method=\"GET\" target=\"/x\\ny\" reply=404");
  // The target is masked before it is logged, and in the other-request line too the problem comes
  // before the reply.
  EXPECT_EQ(FormatOtherLogLine(SampleTime(), "POST", "/sdk/send?accPwd=E10A", "413", "too big"),
            "2024-03-15 09:30:05 method=\"POST\" target=\"/sdk/send?accPwd=***\" "
            "problem=\"too big\" reply=413");
}

TEST(SimHidePassword, EveryAccPwdValueInTheQuery) {
  struct Case {
    const char* target;
    const char* logged;
  };
  // The name matches in any case and after percent-decoding (acc%50wd is accPwd). The whole value
  // is replaced even when it holds = or is empty; a name with no = is left alone; longer names and
  // acc+Pwd do not match. A name after ? or ; is found as well, but its value runs to the next &,
  // so ;y=2 is swallowed.
  const Case cases[] = {
      {"/sdk/send", "/sdk/send"},
      {"/sdk/send?accPwd=E10ADC", "/sdk/send?accPwd=***"},
      {"/?a=1&ACCPWD=E10ADC&b=2", "/?a=1&ACCPWD=***&b=2"},
      {"/?acc%50wd=E10ADC&%61ccpwd=E10ADC", "/?acc%50wd=***&%61ccpwd=***"},
      {"/?accPwd=E10=ADC&accPwd=&accPwd", "/?accPwd=***&accPwd=***&accPwd"},
      {"/?accPwdX=1&xaccPwd=2&acc+Pwd=3", "/?accPwdX=1&xaccPwd=2&acc+Pwd=3"},
      {"/a?b?accPwd=E10ADC", "/a?b?accPwd=***"},
      {"/?x=1;accPwd=E10;y=2&z=3&", "/?x=1;accPwd=***&z=3&"},
  };
  for (const Case& c : cases) EXPECT_EQ(HidePasswordInTarget(c.target), c.logged) << c.target;
}

TEST(SimQuoteForLog, LongTextsAreCutWhole) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string quoted;
  };
  // The limit counts bytes of the escaped text inside the quotes. An escape or UTF-8 character
  // that would cross the limit is dropped whole, and the marker gives the original byte count. For
  // example, a你好 is 1+3+3 = 7 bytes, so a limit of 3 keeps only a, while 7 keeps it all.
  const Case cases[] = {
      {"fits", "abcd", 4, "\"abcd\""},
      {"ascii", "abcdef", 4, "\"abcd\"[cut, 6 bytes]"},
      {"escape kept whole", "ab\ncd", 3, "\"ab\"[cut, 5 bytes]"},
      {"character kept whole", "a你好", 3, "\"a\"[cut, 7 bytes]"},
      {"character at the end fits", "a你好", 7, "\"a你好\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteForLog(c.text, c.limit), c.quoted) << c.name;
}

TEST(SimLogLine, TheLongestFieldsStayWithinOneLineLimit) {
  SendVerdict verdict;
  // Each field is 100000 bytes, and a quote or newline escapes to two bytes, so the line fits
  // within kMaxLogLineBytes only if every field is cut.
  verdict.Account = std::string(100'000, '"');
  verdict.Numbers = std::string(100'000, '1');
  verdict.Content = std::string(100'000, '\n');
  verdict.Problem = std::string(100'000, 'p');
  const std::string send = FormatSendLogLine(SampleTime(), verdict, "none (closed early)");
  EXPECT_LE(send.size(), kMaxLogLineBytes);
  EXPECT_NE(send.find("content=\"\\n\\n"), std::string::npos);
  // The cut content is followed directly by the result, and the reply still ends the line. Fields
  // are cut one by one; the tail of the line is not dropped.
  EXPECT_NE(send.find("\"[cut, 100000 bytes] result=\"106 "), std::string::npos) << send;
  EXPECT_TRUE(send.ends_with(" reply=none (closed early)"));

  // Method, target and problem are all cut in the other-request line as well.
  const std::string other = FormatOtherLogLine(SampleTime(), std::string(100'000, 'M'),
                                               "/?" + std::string(100'000, 'q'), "400",
                                               std::string(100'000, 'p'));
  EXPECT_LE(other.size(), kMaxLogLineBytes);
  EXPECT_TRUE(other.ends_with(" reply=400"));
}

}  // namespace
}  // namespace tarvexo::gateway_sim
