/*
 * Holds one table that gives each status its stored word, window label, tooltip and help lines.
 * The table is built on the first call and kept for the rest of the program. FindStatusText looks
 * an entry up by its stored word.
 */
#include "journal/status_text.h"

namespace tarvexo::journal {

const std::array<StatusText, 5>& StatusTexts() {
  // A function-local static is initialised once, even when several threads call at the same time,
  // so the returned references stay valid.
  static const std::array<StatusText, 5> texts{{
      {Status::Posting, "posting", "发送中", "已记下，正在发送",
       "recorded before the first byte went out; the send is under way"},
      {Status::Sent, "sent", "已发送", "网关已接收这条短信：回复符合 AcceptedReply",
       "the gateway took it: a 2xx reply that matches AcceptedReply\n"
       "(result: its reply)"},
      {Status::Failed, "failed", "失败",
       "网关拒绝了这条短信：回复符合 RefusedReply，或状态为 3xx、4xx；短信没有发出，排除原因后可以重发",
       "the gateway refused it: a 2xx reply that matches RefusedReply, or\n"
       "a 3xx or 4xx status (result: the reply or the status line);\n"
       "nothing was sent"},
      {Status::NotSent, "not-sent", "未发出", "请求一个字节也没有发出，可以放心重发",
       "the post failed before anything was written; sending again is safe"},
      {Status::Unknown, "unknown", "未知",
       "网关可能已经发送了短信：回复既不符合 AcceptedReply 也不符合 RefusedReply、状态为 5xx，"
       "或请求已开始发出但没有收到回复",
       "the gateway may have sent the SMS: a 2xx reply that matches\n"
       "neither, a 5xx status or one without a code, a post that failed\n"
       "after the request began to go out, or a program that ended while\n"
       "posting"},
  }};
  return texts;
}

const StatusText* FindStatusText(std::string_view word) {
  // A linear scan over the five entries with an exact, case-sensitive match, so "Sent" finds
  // nothing.
  for (const StatusText& text : StatusTexts())
    if (text.Word == word) return &text;
  // Callers must handle a stored word that matches no entry.
  return nullptr;
}

}  // namespace tarvexo::journal
