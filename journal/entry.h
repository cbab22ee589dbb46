// What the journal holds for one send, and the small texts around it: status
// words, UTC time stamps, and the gateway URL without its user part.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvexo::journal {

// Where a send stands. The words are what the file and every listing show.
enum class Status {
  Posting,  // recorded, made durable, and the post is under way
  Sent,     // a 2xx reply was read
  Failed,   // the gateway answered with a status line that is not a success
  NotSent,  // the post failed before any byte of the request was written
  Unknown,  // the post failed after the first byte and before a status line
};

std::string_view StatusWord(Status status);  // "posting", "sent", "failed", "not-sent", "unknown"
std::optional<Status> ParseStatus(std::string_view word);

// What is known of a send before it goes out. Texts are UTF-8.
struct NewSend {
  std::string Origin;      // "window" or "sms-send"
  std::string GatewayUrl;  // the user part is removed before it is stored
  std::string Account;
  std::string Number;
  std::string Message;     // as typed, trimmed, line breaks as sent
  std::string BusinessId;
  std::string BatchId;                   // empty outside a batch
  std::optional<std::int64_t> BatchLine;  // the batch file's line
};

// A row as read back. A file edited by hand may hold anything, so every
// column is read leniently: NULL reads as empty text or no value.
struct Entry {
  std::int64_t Id = 0;
  std::string Started;   // UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ"
  std::string Finished;  // empty while posting
  std::string Origin;
  std::string GatewayUrl;
  std::string Account;
  std::string Number;
  std::string Message;
  std::string BusinessId;
  // The stored word, except that "posting" reads as "unknown" once the process
  // that wrote it has ended. A word the program does not know stays as it is.
  std::string Status;
  std::string Result;
  std::string BatchId;
  std::optional<std::int64_t> BatchLine;
  std::optional<std::int64_t> ProcessId;
};

using Clock = std::chrono::system_clock;

// Milliseconds since 1970 in a 64-bit count: every year from 0001 to 9999
// fits, where the clock's nanoseconds reach only from 1677 to 2262.
using MilliTime = std::chrono::sys_time<std::chrono::milliseconds>;

// "YYYY-MM-DDTHH:MM:SS.mmmZ": sorts as text in time order (for the years
// 0000 to 9999, which have four digits).
std::string UtcTimestamp(Clock::time_point when);
std::string UtcTimestamp(MilliTime when);
// The inverse, for stamps the journal wrote; nothing for anything else. The
// clock's form also gives nothing for a stamp outside its years.
std::optional<Clock::time_point> ParseUtcTimestamp(std::string_view text);
std::optional<MilliTime> ParseUtcMilliTime(std::string_view text);

// "http://user:secret@host/x" becomes "http://host/x": a password in the
// URL must not reach the file.
std::string WithoutUserInfo(std::string_view url);

}  // namespace tarvexo::journal
