/*
 * Checks the form encoding. EncodeFormValue keeps only ASCII letters and digits, turns spaces into
 * '+' and every other byte into %XX with uppercase hex. BuildFormBody escapes only what follows
 * each line's first '=', writes the escaped lines back and ends every line with '&'.
 */
#include "gateway/form_body.h"

#include <gtest/gtest.h>

namespace tarvexo {
namespace {

TEST(EncodeFormValue, KeepsOnlyLettersAndDigits) {
  struct Row {
    std::string value;
    const char* sent;
  };
  const Row rows[] = {
      {"", ""},
      {"AZaz09", "AZaz09"},
      {"a b  c", "a+b++c"},
      {"-._*~&=+%/:@", "%2D%2E%5F%2A%7E%26%3D%2B%25%2F%3A%40"},
      // The bytes just outside each kept range.
      {"/:@[`{", "%2F%3A%40%5B%60%7B"},
      {"line1\r\nline2", "line1%0D%0Aline2"},
      {std::string("a\0b", 3), "a%00b"},
      {"\x7F\x80\xFF", "%7F%80%FF"},
      {"\xC4\xE3\xBA\xC3", "%C4%E3%BA%C3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.sent);
    // Values may hold NUL and bytes above 0x7F, and each such byte becomes its own %XX.
    EXPECT_EQ(EncodeFormValue(row.value), row.sent);
  }
}

TEST(BuildFormBody, EscapesValuesOnlyAndEndsEveryLineWithAmpersand) {
  struct Row {
    std::vector<std::string> lines;
    const char* body;
  };
  const Row rows[] = {
      {{}, ""},
      {{"dataTypestring"}, "dataTypestring&"},
      {{"accName=", "accPwd=ABC"}, "accName=&accPwd=ABC&"},
      {{"accName=demo@mail.example_1"}, "accName=demo%40mail%2Eexample%5F1&"},
      {{"content=a&b=c+d%e"}, "content=a%26b%3Dc%2Bd%25e&"},
      {{"aimcodes=138 0000"}, "aimcodes=138+0000&"},
      // The key is never escaped; later "=" signs belong to the value.
      {{"a b.c=x=y"}, "a b.c=x%3Dy&"},
      {{"=v"}, "=v&"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.body);
    // BuildFormBody rewrites the lines it is given, so each row passes a copy.
    auto lines = row.lines;
    EXPECT_EQ(BuildFormBody(lines), row.body);
  }
}

TEST(BuildFormBody, RewritesTheLinesItEscapes) {
  std::vector<std::string> lines = {"content=a b", "accName=", "dataTypestring"};
  BuildFormBody(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"content=a+b", "accName=", "dataTypestring"}));
}

}  // namespace
}  // namespace tarvexo
