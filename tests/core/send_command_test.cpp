/*
 * Checks SendCommand, the press of the send button, against a fake form and a fake HTTP client
 * that write into one shared log. This lets a test compare the order of every call. A press
 * disables the button and shows a busy cursor, then either refuses on an empty number or message,
 * or posts the six parameter lines. After a post it appends the reply to the display, closes and
 * resets the client, and empties the number and message boxes. The button and cursor are restored
 * in all three cases tested: success, refusal and a thrown failure.
 */
#include "core/send_command.h"

#include <gtest/gtest.h>

#include <optional>

#include "gateway/errors.h"
#include "support/fixed_time.h"

namespace tarvexo {
namespace {

using Log = std::vector<std::string>;

class FakeForm : public SendForm {
 public:
  explicit FakeForm(Log& log) : log_(log) {}
  // The number and message start non-empty, so a press goes through unless a test changes them.
  std::string UserName = "demo", Password = "123456", Tel = "13800138000", SmsCon = "短信内容";
  std::string Display = "mmoDisplay";

  std::string UserNameText() const override { return UserName; }
  std::string PasswordText() const override { return Password; }
  std::string TelText() const override { return Tel; }
  std::string SmsConText() const override { return SmsCon; }
  void ClearTel() override { log_.push_back("ClearTel"); Tel.clear(); }
  void ClearSmsCon() override { log_.push_back("ClearSmsCon"); SmsCon.clear(); }
  std::string DisplayText() const override { return Display; }
  void SetDisplayText(const std::string& text) override {
    log_.push_back("SetDisplayText");
    Display = text;
  }
  void SetSendEnabled(bool enabled) override {
    log_.push_back(enabled ? "Enable" : "Disable");
  }
  void SetBusyCursor(bool busy) override { log_.push_back(busy ? "BusyCursor" : "DefaultCursor"); }

 private:
  Log& log_;
};

class FakeClient : public HttpFormClient {
 public:
  explicit FakeClient(Log& log) : log_(log) {}
  // The body PostForm returns; it is "0" unless a test sets it.
  std::string Reply = "0";
  bool FailWithTimeout = false;
  std::string Url;
  std::vector<std::string> Lines;

  // The interface takes lines by non-const reference; the fake keeps a copy for the checks.
  std::string PostForm(const std::string& url, std::vector<std::string>& lines) override {
    log_.push_back("PostForm");
    Url = url;
    Lines = lines;
    // The URL and lines are recorded before the throw, so a failing post still shows what was
    // sent.
    if (FailWithTimeout) throw EIdReadTimeout();
    return Reply;
  }
  void CloseConnection() override { log_.push_back("CloseConnection"); }
  void ResetRequestHeaders() override { log_.push_back("ResetRequestHeaders"); }

 private:
  Log& log_;
};

class SendCommandTest : public ::testing::Test {
 protected:
  Log log;
  FakeForm form{log};
  FakeClient client{log};
  CodePage cp936{936};
  int clockReads = 0;
  // The clock counts its reads, so a test can check that the send time is read once per post. It
  // returns a fixed time, which fixes the bizId line.
  SendCommand command{client, form, cp936, "http://gw/sdk/send", [this] {
                        ++clockReads;
                        return testing::SampleSendTime();
                      }};
};

TEST_F(SendCommandTest, DonePostsAppendsClosesResetsAndEmptiesTheBoxes) {
  // The accPwd value is computed from the password with its spaces, and the box keeps the text as
  // typed.
  form.Password = " pw ";
  // Surrounding line breaks and spaces are trimmed from the message and the inner CR LF is kept,
  // giving "content=hello\r\nworld".
  form.SmsCon = "\r\n hello\r\nworld \r\n";
  client.Reply = "\xE4\xBD\xA0";  // 你

  EXPECT_TRUE(command.Run().Replied);

  // The display is updated before the client is closed and reset. The boxes are emptied only after
  // that, and the button and cursor are restored last.
  EXPECT_EQ(log, (Log{"Disable", "BusyCursor", "PostForm", "SetDisplayText", "CloseConnection",
                      "ResetRequestHeaders", "ClearTel", "ClearSmsCon", "Enable",
                      "DefaultCursor"}));
  EXPECT_EQ(client.Url, "http://gw/sdk/send");
  EXPECT_EQ(client.Lines, (std::vector<std::string>{
                              "accName=demo", "accPwd=FB2E39E3717F21AB7E420B76F06D5E3A",
                              "content=hello\r\nworld", "aimcodes=13800138000",
                              "bizId=20240301130509", "dataTypestring"}));
  EXPECT_EQ(clockReads, 1);
  // "错误代码：你" in code page 936.
  EXPECT_EQ(form.Display,
            "mmoDisplay\r\n\xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB\xA3\xBA\xC4\xE3");
  EXPECT_EQ(form.Tel, "");
  EXPECT_EQ(form.SmsCon, "");
  EXPECT_EQ(form.UserName, "demo");
  EXPECT_EQ(form.Password, " pw ");

  // The emptied boxes refuse the next press.
  log.clear();
  // After a success the boxes are empty, so the next press is refused without calling the client.
  EXPECT_EQ(command.Run().End, SendEnd::Refused);
  EXPECT_EQ(log, (Log{"Disable", "BusyCursor", "Enable", "DefaultCursor"}));
}

TEST_F(SendCommandTest, RefusalPostsNothingAndKeepsTheTexts) {
  const struct {
    std::string tel, smsCon;
  } rows[] = {{"", "text"}, {" \t", "text"}, {"13800138000", "\r\n\r\n"}, {"", ""}};
  // A number of spaces and a tab, or a message of only line breaks, is refused. The refusal never
  // posts and leaves the boxes and the display as they were.
  for (const auto& row : rows) {
    log.clear();
    form.Tel = row.tel;
    form.SmsCon = row.smsCon;
    EXPECT_EQ(command.Run().End, SendEnd::Refused);
    EXPECT_EQ(log, (Log{"Disable", "BusyCursor", "Enable", "DefaultCursor"}));
    EXPECT_EQ(form.Tel, row.tel);
    EXPECT_EQ(form.SmsCon, row.smsCon);
  }
  EXPECT_EQ(form.Display, "mmoDisplay");
}

TEST_F(SendCommandTest, FailureEndsTheBusyStateThenLeavesWithTheClientsException) {
  client.FailWithTimeout = true;
  std::optional<Log> logWhenCaught;
  // The client's exception leaves Run unchanged. The log taken inside the catch proves that Enable
  // and DefaultCursor ran before it left, while the display and boxes stay untouched.
  try {
    command.Run();
  } catch (const EIdReadTimeout& e) {
    logWhenCaught = log;
    EXPECT_STREQ(e.what(), "Read Timeout");
  }
  ASSERT_TRUE(logWhenCaught.has_value()) << "the failure did not leave the command";
  EXPECT_EQ(*logWhenCaught, (Log{"Disable", "BusyCursor", "PostForm", "Enable", "DefaultCursor"}));
  EXPECT_EQ(form.Display, "mmoDisplay");
  EXPECT_EQ(form.Tel, "13800138000");
  EXPECT_EQ(form.SmsCon, "短信内容");
}

}  // namespace
}  // namespace tarvexo
