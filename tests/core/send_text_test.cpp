/*
 * Checks the pieces behind a send. The form's texts are tested for refusal and turned into six
 * parameter lines, with a password fingerprint and a business id taken from local time. A reply
 * body is decoded by a lenient UTF-8 rule. The decoded text then becomes either a UTF-8 copy for
 * the journal or a line for the display memo in a code page, here 936. A failure message gets a
 * full stop by a rule on its last character.
 */
#include "core/send_text.h"

#include <gtest/gtest.h>

#include "support/fixed_time.h"

namespace tarvexo {
namespace {

using namespace std::string_literals;

using testing::LocalTime;

TEST(SendText, RefusalTestsTheNumberFirstThenTheMessage) {
  const struct {
    std::string tel, smsCon;
    Refusal refusal;
  } rows[] = {
      {"", "", Refusal::EmptyNumber},
      {" \t ", "text", Refusal::EmptyNumber},
      {"13800138000", "", Refusal::EmptyMessage},
      {"13800138000", "\r\n\r\n \r\n", Refusal::EmptyMessage},
      {" 1 ", "\r\nx\r\n", Refusal::None},
  };
  // The number is tested first, so when both are empty the refusal is EmptyNumber. Spaces and tabs
  // alone make a number empty, and CR LF and spaces alone make a message empty.
  for (const auto& row : rows)
    EXPECT_EQ(CheckRefusal(row.tel, row.smsCon), row.refusal) << row.tel << "|" << row.smsCon;
}

// No trimming happens: adding a space before or after the text changes the fingerprint, and the
// empty text still gets one. The hex digits are upper case.
TEST(SendText, PasswordFingerprintIsUpperCaseMd5OfTheUntrimmedText) {
  EXPECT_EQ(PasswordFingerprint(""), "D495655882F9D46F63A4F23FEACB0C09");
  EXPECT_EQ(PasswordFingerprint("abc"), "90DAD17FCFF9DC007EECF3757E79146E");
  EXPECT_EQ(PasswordFingerprint("abc "), "280C656CE585517FF8B2F98C6D457474");
  EXPECT_EQ(PasswordFingerprint(" abc"), "129FB19AD1F6D8DDF6D7754A6DD99680");
}

TEST(SendText, BusinessIdIsFourteenDigitsOfTheLocalTime) {
  // A four-digit year, then month, day, hour, minute and second as two zero-padded digits each.
  // For example, 2 January 2025 at midnight gives "20250102000000".
  EXPECT_EQ(BusinessId(LocalTime(2024, 3, 1, 13, 5, 9)), "20240301130509");
  EXPECT_EQ(BusinessId(LocalTime(2025, 1, 2, 0, 0, 0)), "20250102000000");
  EXPECT_EQ(BusinessId(LocalTime(1999, 12, 31, 23, 59, 59)), "19991231235959");
}

TEST(SendText, ParamListHasTheSixLinesInOrder) {
  // The account and number lose surrounding spaces and tabs, the message loses surrounding line
  // breaks, and the password goes to the fingerprint as given.
  const auto lines = BuildSendParamList(" demo@example.com\t", " abc", "\r\n\r\nline1\r\nline2\r\n",
                                        " 13800138000 ", LocalTime(2024, 3, 1, 13, 5, 9));
  const std::vector<std::string> expected = {
      "accName=demo@example.com",
      "accPwd=129FB19AD1F6D8DDF6D7754A6DD99680",
      "content=line1\r\nline2",
      "aimcodes=13800138000",
      "bizId=20240301130509",
      "dataTypestring",
  };
  EXPECT_EQ(lines, expected);

  // A blank account gives an empty value, and the message goes in as written, with "=" and "&"
  // unescaped.
  const auto bare = BuildSendParamList("  ", "", "x=y&z", "1", LocalTime(2025, 1, 2, 0, 0, 0));
  EXPECT_EQ(bare[0], "accName=");
  EXPECT_EQ(bare[1], "accPwd=D495655882F9D46F63A4F23FEACB0C09");
  EXPECT_EQ(bare[2], "content=x=y&z");  // nothing is escaped here
}

TEST(SendText, ReplyDecodingFollowsItsOwnUtf8Rule) {
  const struct {
    const char* name;
    std::string body;
    std::u16string text;
  } rows[] = {
      {"empty", "", u""},
      {"ascii", "OK:0", u"OK:0"},
      {"chinese", "\xE4\xBD\xA0\xE5\xA5\xBD", u"你好"},
      {"nul kept", "a\0b"s, u"a\0b"s},
      {"crlf kept", "a\r\nb", u"a\r\nb"},
      {"bom kept", "\xEF\xBB\xBFx", u"\uFEFFx"},
      {"overlong accepted", "\xC0\x80", u"\0"s},
      {"lead from 0x80", "\x9F\xBF", u"\u07FF"},
      {"surrogate accepted", "\xED\xA0\x80", std::u16string{char16_t(0xD800)}},
      {"cut to 16 bits", "\xFF\xBF\xBF", u"\uFFFF"},
      {"lone lead at the end", "ok\xC3", u""},
      {"three-byte lead then ascii", "\xE4" "AB", u""},
      {"three-byte cut after second", "x\xE4\xBD", u""},
      {"bad third byte", "\xE4\xBD\xC0", u""},
      {"four-byte form", "\xF0\x9F\x98\x80", u""},
  };
  // Overlong forms, surrogates, lead bytes from 0x80 and values cut to 16 bits are accepted; for
  // example, "\xFF\xBF\xBF" gives U+FFFF. Any cut or bad sequence, or a four-byte form, empties
  // the whole result instead of only the bad part. A NUL, a CR LF and a byte-order mark are kept.
  for (const auto& row : rows) EXPECT_EQ(DecodeReplyUtf8(row.body), row.text) << row.name;
}

// The journal's copy of a reply: the memo's text in UTF-8.
TEST(SendText, ReplyTextForTheJournalIsTheMemosTextInUtf8) {
  const struct {
    const char* name;
    std::string body, text;
  } rows[] = {
      {"empty", "", ""},
      {"chinese", "0 \xE5\x8F\x91\xE9\x80\x81", "0 \xE5\x8F\x91\xE9\x80\x81"},  // 0 发送
      {"cut at the nul", "1\0" "2"s, "1"},
      {"nul first", "\0" "2"s, ""},
      {"lone surrogate", "a\xED\xA0\x80", "a\xEF\xBF\xBD"},
      {"malformed drops all", "ok\xC3", ""},
  };
  // The journal copy ends at the first NUL and turns a lone surrogate into U+FFFD, whose UTF-8
  // bytes are EF BF BD. It is empty whenever the decoder fails.
  for (const auto& row : rows) EXPECT_EQ(ReplyTextUtf8(row.body), row.text) << row.name;
}

TEST(SendText, ResultLineIsPrefixAndReplyInTheCodePage) {
  const CodePage cp936(936);
  const std::string prefix = "\xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB\xA3\xBA";  // 错误代码：
  const struct {
    const char* name;
    std::string body, line;
  } rows[] = {
      {"empty", "", prefix},
      {"chinese", "\xE4\xBD\xA0", prefix + "\xC4\xE3"},
      {"malformed drops all", "0\xC3", prefix},
      {"outside the code page", "a\xE0\xB8\x81" "b", prefix + "a?b"},
      {"bom", "\xEF\xBB\xBF" "0", prefix + "?0"},
      {"nul", "1\0" "2"s, prefix + "1\0" "2"s},
  };
  // The line is a fixed prefix, then the reply in code page 936. A malformed reply leaves just the
  // prefix. Characters outside the code page, a byte-order mark among them, each become "?". A NUL
  // is kept in the bytes.
  for (const auto& row : rows) EXPECT_EQ(ResultLine(row.body, cp936), row.line) << row.name;
}

TEST(SendText, MemoAppendAddsOneLastLine) {
  const struct {
    std::string memo, line, after;
  } rows[] = {
      {"", "L", "L\r\n"},
      {"mmoDisplay", "L", "mmoDisplay\r\nL"},
      {"mmoDisplay\r\n", "L", "mmoDisplay\r\nL\r\n"},
      {"a\r\nb", "L1\r\nL2", "a\r\nb\r\nL1\r\nL2"},
      {"a\n", "L", "a\n\r\nL"},  // a lone LF is no line break of the memo
      {"a", "L\0tail"s, "a\r\nL"},
      {"a\r\n", "L\0tail"s, "a\r\nL"},  // cut before its own line break
  };
  // Only CR LF counts as a memo line break. A memo without a final CR LF gets one before the line.
  // An empty memo, or one already ending in CR LF, gets the line followed by CR LF. A NUL cuts the
  // line and everything after it, including that trailing break.
  for (const auto& row : rows)
    EXPECT_EQ(AppendMemoLine(row.memo, row.line), row.after) << row.memo << "|" << row.line;
}

TEST(SendText, ErrorBoxAddsAFullStopAfterCharactersThatSortAfterIt) {
  const CodePage cp936(936);
  const std::string cuo = "\xB4\xED";  // 错 in code page 936
  const struct {
    std::string message, shown;
  } rows[] = {
      {"", ""},
      {"Read Timeout", "Read Timeout."},
      {"HTTP/1.0 404 Not Found", "HTTP/1.0 404 Not Found."},
      {"Connection Closed Gracefully.", "Connection Closed Gracefully."},
      {"Socket Error # 11001\r\nHost not found.", "Socket Error # 11001\r\nHost not found."},
      {"Socket Error # 99\r\n", "Socket Error # 99\r\n"},
      {"ends in a space ", "ends in a space "},
      {"(bracket)", "(bracket)"},
      {"dash-", "dash-"},
      {"slash/", "slash/."},
      {"500", "500."},
      {"Failed " + cuo, "Failed " + cuo + "."},
      {"\xC4", "\xC4."},  // a lead byte cut off at the end
      // The rule looks at the true last character, past a NUL.
      {std::string("HTTP/1.1 404 a\0b)", 17), std::string("HTTP/1.1 404 a\0b)", 17)},
      {std::string("a\0b", 3), std::string("a\0b.", 4)},
  };
  // A full stop is added only when the last character comes after "." in order. Letters, digits,
  // "/" and the double-byte 错 get one, while ".", ")", "-", a space and CR LF do not. An empty
  // message stays empty. A lone lead byte at the end counts as a character, and a NUL does not end
  // the text.
  for (const auto& row : rows) EXPECT_EQ(ErrorBoxText(row.message, cp936), row.shown) << row.message;
}

}  // namespace
}  // namespace tarvexo
