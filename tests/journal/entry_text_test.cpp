// The small texts around an entry: CSV fields, time stamps, status words, and
// the URL without its user part.
#include <gtest/gtest.h>

#include "journal/csv_export.h"
#include "journal/entry.h"

namespace tarvexo::journal {
namespace {

// A field is quoted when it holds a comma, a double quote, CR or LF, and each quote inside it is
// doubled. UTF-8 text and a leading apostrophe pass through unchanged, and an empty field stays
// empty rather than becoming two quotes.
TEST(EntryText, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain 短信", "plain 短信"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\nonly", "\"lf\nonly\""},
      {"'=1+1", "'=1+1"},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

// The spreadsheet-safe style: ' before whatever a spreadsheet would start a
// formula with, quoting as ever; the exact style leaves every byte alone.
TEST(EntryText, SpreadsheetSafeCellsAreDefused) {
  // A leading =, +, -, @, tab or CR gets an apostrophe in front, and the apostrophe goes in before
  // quoting, so a quoted cell has it just inside the opening quote. Only the first byte counts: a
  // space, a newline, an apostrophe already there or a full-width equals sign in front leaves the
  // text as it is.
  const std::pair<std::string, std::string> cases[] = {
      {"=1+2", "'=1+2"},
      {"+8613800138000", "'+8613800138000"},
      {"-5", "'-5"},
      {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"=HYPERLINK(\"http://evil.example\",\"点我\")",
       "\"'=HYPERLINK(\"\"http://evil.example\"\",\"\"点我\"\")\""},
      {"=a,b", "\"'=a,b\""},
      {"a=b", "a=b"},
      {" =x", " =x"},
      {"\n=x", "\"\n=x\""},
      {"'=x", "'=x"},
      {"＝全角", "＝全角"},
      {"", ""},
  };
  for (const auto& [text, field] : cases) {
    std::string safe, exact;
    AppendCsvField(safe, text, CsvStyle::SpreadsheetSafe);
    AppendCsvField(exact, text, CsvStyle::Exact);
    EXPECT_EQ(safe, field) << text;
    // The exact style must match CsvField byte for byte in every case.
    EXPECT_EQ(exact, CsvField(text)) << text;
  }
  Entry entry;
  entry.Id = 1;
  entry.Message = "=cmd|' /C calc'!A0";
  entry.Result = "-1";
  std::string row;
  AppendCsvRow(row, entry, CsvStyle::SpreadsheetSafe);
  // The id 1 is written as it is. The message and the result -1 both begin with a formula
  // character, so each gets the apostrophe, while the columns without a value stay empty and the
  // row ends in CRLF.
  EXPECT_EQ(row, "1,,,,,,,'=cmd|' /C calc'!A0,,,'-1,,,\r\n");
}

TEST(EntryText, CsvRowHasEveryColumnInTheHeadersOrder) {
  Entry entry;
  entry.Id = 3;
  entry.Started = "2024-03-01T05:05:09.000Z";
  entry.Origin = "window";
  entry.Message = "你好, \"world\"";
  entry.Status = "sent";
  entry.BatchLine = 12;
  entry.ProcessId = 99;
  EXPECT_EQ(CsvHeader(),
            "id,started,finished,origin,gateway_url,account,number,message,business_id,status,"
            "result,batch_id,batch_line,pid\r\n");
  // The message is quoted because of its comma, and its quotes are doubled; every unset column
  // between the others comes out empty.
  EXPECT_EQ(CsvRow(entry),
            "3,2024-03-01T05:05:09.000Z,,window,,,,\"你好, \"\"world\"\"\",,sent,,,12,99\r\n");
}

TEST(EntryText, TimestampsRoundTripToTheMillisecond) {
  using namespace std::chrono;
  // A leap day, two seconds before midnight and plus 7 ms, tests the date arithmetic and the
  // three-digit millisecond field together.
  const auto when = Clock::time_point(sys_days(year(2024) / 2 / 29) + 23h + 59min + 58s + 7ms);
  EXPECT_EQ(UtcTimestamp(when), "2024-02-29T23:59:58.007Z");
  EXPECT_EQ(ParseUtcTimestamp("2024-02-29T23:59:58.007Z"), when);
  // Adding 999 microseconds still gives .007, so the fraction is cut to whole milliseconds.
  EXPECT_EQ(UtcTimestamp(when + microseconds(999)), "2024-02-29T23:59:58.007Z") << "cut, not rounded";
  // Rejected in turn: empty text, February 30, a space in place of T, no fraction, and hour 24.
  for (const char* bad : {"", "2024-02-30T00:00:00.000Z", "2024-02-29 23:59:58.007Z",
                          "2024-02-29T23:59:58Z", "2024-02-29T24:00:00.000Z"})
    EXPECT_FALSE(ParseUtcTimestamp(bad).has_value()) << bad;
}

// Milliseconds reach every four-digit year; the clock's nanoseconds only 1677
// to 2262, so its form says nothing rather than overflow.
TEST(EntryText, MillisecondStampsReachEveryFourDigitYear) {
  using namespace std::chrono;
  // The edges of the nanosecond range, 1677-09-21 and 2262-04-11, still round-trip as MilliTime.
  // One millisecond before the 1970 epoch gives 23:59:59.999 of the day before, not a negative
  // fraction.
  const std::pair<MilliTime, std::string> cases[] = {
      {MilliTime(sys_days(year(1) / 1 / 1)), "0001-01-01T00:00:00.000Z"},
      {MilliTime(sys_days(year(1677) / 9 / 21)) + 1ms, "1677-09-21T00:00:00.001Z"},
      {MilliTime(sys_days(year(2262) / 4 / 11)) + 23h, "2262-04-11T23:00:00.000Z"},
      {MilliTime(sys_days(year(9999) / 12 / 31)) + 86'399'999ms, "9999-12-31T23:59:59.999Z"},
      {MilliTime(sys_days(year(1969) / 12 / 31)) + 86'399'999ms, "1969-12-31T23:59:59.999Z"},
  };
  for (const auto& [when, stamp] : cases) {
    EXPECT_EQ(UtcTimestamp(when), stamp);
    EXPECT_EQ(ParseUtcMilliTime(stamp), when) << stamp;
  }
  // ParseUtcTimestamp yields the clock's time point, so 1600 and 2300 give no value while 1700
  // inside the range does.
  EXPECT_FALSE(ParseUtcTimestamp("1600-01-01T00:00:00.000Z").has_value());
  EXPECT_FALSE(ParseUtcTimestamp("2300-01-01T00:00:00.000Z").has_value());
  EXPECT_TRUE(ParseUtcTimestamp("1700-01-01T00:00:00.000Z").has_value());
}

TEST(EntryText, StatusWordsRoundTrip) {
  for (const Status status :
       {Status::Posting, Status::Sent, Status::Failed, Status::NotSent, Status::Unknown})
    EXPECT_EQ(ParseStatus(StatusWord(status)), status);
  // Status words are lower case and hyphenated, and parsing them is case sensitive.
  EXPECT_EQ(StatusWord(Status::NotSent), "not-sent");
  EXPECT_FALSE(ParseStatus("Sent").has_value());
}

TEST(EntryText, UserPartLeavesTheUrl) {
  // Everything up to the last @ ahead of the host is dropped. An @ in the query stays, backslashes
  // are kept as written, and text with no scheme is returned as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"http://gw.example:8080/sdk/send", "http://gw.example:8080/sdk/send"},
      {"http://user:secret@gw/sdk/send", "http://gw/sdk/send"},
      {"http://a@b:c@gw:81/sdk/send?x=@", "http://gw:81/sdk/send?x=@"},
      // The client ends the host at the first "/" only, so "?" and "#" here
      // are still part of the password it strips.
      {"http://u:p?w#d@gw/sdk/send", "http://gw/sdk/send"},
      {"http://u:p@gw\\sdk\\send", "http://gw\\sdk\\send"},
      {"http://u:p@gw", "http://gw"},
      {"gw/sdk/send", "gw/sdk/send"},
  };
  for (const auto& [url, stored] : cases) EXPECT_EQ(WithoutUserInfo(url), stored) << url;
}

}  // namespace
}  // namespace tarvexo::journal
