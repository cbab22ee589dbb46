/*
 * Checks CleanNumber, which turns a cell's text into either a number to send or a whole problem
 * sentence. Spaces, hyphens, dots, brackets and their full-width forms are dropped, full-width
 * digits and plus signs are folded to ASCII, and one leading plus is kept. A number must have 3 to
 * 20 digits. An empty or blank cell gives neither a number nor a problem.
 */
#include "core/phone_number.h"

#include <gtest/gtest.h>

namespace tarvexo {
namespace {

struct Row {
  const char* given;
  const char* number;   // when it can be sent
  const char* problem;  // else the whole problem
};

TEST(CleanNumber, CleansWhatSpreadsheetsAndPeopleWrite) {
  const Row rows[] = {
      {"13800138000", "13800138000", ""},
      {"138 0013 8000", "13800138000", ""},
      {"138-0013-8000", "13800138000", ""},
      {"(138) 0013.8000", "13800138000", ""},
      {"\t13800138000\xC2\xA0", "13800138000", ""},                      // TAB, no-break space
      {"１３８００１３８０００", "13800138000", ""},                     // full-width digits
      {"１３８－００１３－８０００", "13800138000", ""},                 // full-width hyphens
      {"138\xE3\x80\x80" "0013\xE3\x80\x80" "8000", "13800138000", ""},  // ideographic spaces
      {"+86 138 0013 8000", "+8613800138000", ""},
      {"＋86 13800138000", "+8613800138000", ""},
      {"110", "110", ""},
      {"12345678901234567890", "12345678901234567890", ""},
      {"", "", ""},
      {"  ", "", ""},
  };
  // Both fields are checked, so every accepted row must also leave Problem empty.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given);
    const CleanedNumber cleaned = CleanNumber(row.given);
    EXPECT_EQ(cleaned.Number, row.number);
    EXPECT_EQ(cleaned.Problem, row.problem);
  }
}

TEST(CleanNumber, RefusesWhatCannotBeANumber) {
  const Row rows[] = {
      {"138oo138000", "", "the number \"138oo138000\" holds \"o\""},
      {"86+13800138000", "", "the number \"86+13800138000\" holds \"+\""},
      {"++8613800138000", "", "the number \"++8613800138000\" holds \"+\""},
      {"1380013800０x", "", "the number \"1380013800０x\" holds \"x\""},
      {"138/0013", "", "the number \"138/0013\" holds \"/\""},
      {"张三", "", "the number \"张三\" holds \"张\""},
      {"12", "", "the number \"12\" has 2 digits; a number has 3 to 20"},
      {"+1", "", "the number \"+1\" has 1 digit; a number has 3 to 20"},
      {"123456789012345678901", "",
       "the number \"123456789012345678901\" has 21 digits; a number has 3 to 20"},
      {"1.38001E+10", "",
       "the number \"1.38001E+10\" is in scientific notation, as a spreadsheet shows a long "
       "number, and its last digits are lost: format the column as text and save the file again"},
      {"1E10", "",
       "the number \"1E10\" is in scientific notation, as a spreadsheet shows a long number, "
       "and its last digits are lost: format the column as text and save the file again"},
  };
  // Only Problem is checked. The first character that is neither a digit, a separator nor a
  // leading plus is quoted as written, even a multi-byte one such as "张". A plus after a digit,
  // and a second plus, are refused. For a count of one the text says "digit". Scientific notation
  // such as "1E10" gets its own advice instead of a complaint about its "E".
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given);
    const CleanedNumber cleaned = CleanNumber(row.given);
    EXPECT_EQ(cleaned.Problem, row.problem);
  }
}

}  // namespace
}  // namespace tarvexo
