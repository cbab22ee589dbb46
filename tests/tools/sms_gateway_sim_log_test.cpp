#include <gtest/gtest.h>

#include "tools/gateway_sim/log.h"

namespace tarvexo {
namespace {

std::tm SampleTime() {
  std::tm time{};
  time.tm_year = 2024 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 15;
  time.tm_hour = 9;
  time.tm_min = 30;
  time.tm_sec = 5;
  return time;
}

TEST(SimQuoteForLog, Table) {
  struct Case {
    std::string text;
    const char* quoted;
  };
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
  EXPECT_EQ(FormatSendLogLine(SampleTime(), verdict, "200"),
            "2024-03-15 09:30:05 account=\"demo@example.com\" numbers=\"13800138000\" "
            "content=\"你好\\r\\n第二行\" result=\"0 发送成功\" reply=200");
}

TEST(SimSendLogLine, ProblemAndOtherRequests) {
  SendVerdict verdict;
  verdict.Problem = "a field is missing";
  EXPECT_EQ(FormatSendLogLine(SampleTime(), verdict, "none (closed early)"),
            "2024-03-15 09:30:05 account=\"\" numbers=\"\" content=\"\" "
            "result=\"106 请求格式错误\" problem=\"a field is missing\" reply=none (closed early)");
  EXPECT_EQ(FormatOtherLogLine(SampleTime(), "GET", "/x\ny", "404"),
            "2024-03-15 09:30:05 method=\"GET\" target=\"/x\\ny\" reply=404");
}

}  // namespace
}  // namespace tarvexo
