#include "journal/status_text.h"

namespace tarvexo::journal {

const std::array<StatusText, 5>& StatusTexts() {
  static const std::array<StatusText, 5> texts{{
      {Status::Posting, "posting", "发送中", "已记下，正在发送",
       "recorded before the first byte went out; the send is under way"},
      {Status::Sent, "sent", "已发送", "网关已回复成功",
       "the gateway answered with success (result: its reply)"},
      {Status::Failed, "failed", "失败", "网关回复了失败状态",
       "the gateway answered with a failure (result: its status line)"},
      {Status::NotSent, "not-sent", "未发出", "请求一个字节也没有发出，可以放心重发",
       "the post failed before anything was written; sending again is safe"},
      {Status::Unknown, "unknown", "未知", "请求已开始发出但没有收到回复：网关可能已经发送了短信",
       "the post failed after the request began to go out, or the program\n"
       "ended while posting: the gateway may have sent the SMS"},
  }};
  return texts;
}

const StatusText* FindStatusText(std::string_view word) {
  for (const StatusText& text : StatusTexts())
    if (text.Word == word) return &text;
  return nullptr;
}

}  // namespace tarvexo::journal
