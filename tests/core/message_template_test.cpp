/*
 * Checks a template that is built from text, bound to a file's header and then filled from a row's
 * cells. Each stage has its own refusal: building rejects stray or empty braces, binding rejects
 * names the header lacks, and filling reports the first empty cell. Every test here binds before
 * it fills or asks for Columns.
 */
#include "core/message_template.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvexo {
namespace {

const std::vector<std::string> kHeader = {"手机号码", " 姓名 ", "Parcel No", "内容"};

// Builds, binds and fills in one go, and fails the test unless Fill returns kNone, so every text
// given here must fill cleanly.
std::string Filled(const std::string& text, const std::vector<std::string_view>& cells) {
  MessageTemplate tmpl(text);
  tmpl.Bind(kHeader);
  std::string out;
  EXPECT_EQ(tmpl.Fill(cells, out), MessageTemplate::kNone);
  return out;
}

TEST(MessageTemplate, FillsPlaceholdersFromTheRow) {
  const std::vector<std::string_view> cells = {"13800138000", "张三", "SF123", "x"};
  struct Row {
    const char* text;
    const char* message;
  } rows[] = {
      {"{姓名}您好，您的包裹已到", "张三您好，您的包裹已到"},
      {"{ 姓名 }：{parcel no}，{PARCEL NO}", "张三：SF123，SF123"},
      {"no placeholder", "no placeholder"},
      {"{{姓名}} is {姓名}", "{姓名} is 张三"},
      {"}}{{", "}{"},
      {"{{{姓名}}}", "{张三}"},
      {"", ""},
  };
  // Names match header cells after trimming spaces and without regard to letter case, so "{ 姓名 }"
  // finds " 姓名 " and "{parcel no}" and "{PARCEL NO}" both find "Parcel No". A doubled brace stands
  // for one brace.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Filled(row.text, cells), row.message);
  }
}

TEST(MessageTemplate, RefusesBracesThatAreNeitherPlaceholdersNorDoubled) {
  struct Row {
    const char* text;
    const char* problem;
  } rows[] = {
      {"Hi {姓名", "the template has a \"{\" without its \"}\" at character 4; write \"{{\" for a brace"},
      {"Hi {a{b}", "the template has a \"{\" without its \"}\" at character 4; write \"{{\" for a brace"},
      {"Hi }", "the template has a \"}\" that closes no placeholder at character 4; write \"}}\" for a brace"},
      {"Hi { }", "the template has an empty placeholder at character 4; put a column's name between the braces"},
  };
  // Every text is rejected by the constructor, before any Bind. Positions count from 1, so the
  // brace in "Hi {" is character 4. In "Hi {a{b}" the first brace is blamed, because a second "{"
  // comes before its "}".
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    try {
      MessageTemplate tmpl(row.text);
      ADD_FAILURE() << "accepted";
    } catch (const TemplateError& e) {
      EXPECT_STREQ(e.what(), row.problem);
    }
  }
}

TEST(MessageTemplate, NamesEveryUnknownColumnWithTheHeader) {
  MessageTemplate tmpl("{名字}您好 {单号} {名字} {姓名}");
  try {
    // Every unknown name is listed once, in order of first use: {名字} appears twice but is named
    // once. The header cells are quoted untrimmed.
    tmpl.Bind(kHeader);
    ADD_FAILURE() << "bound";
  } catch (const TemplateError& e) {
    EXPECT_STREQ(e.what(),
                 "the template names {名字}, {单号}, which the file's header does not have; its "
                 "columns are: 手机号码,  姓名 , Parcel No, 内容");
  }
}

TEST(MessageTemplate, AnEmptyCellStopsTheRow) {
  MessageTemplate tmpl("{内容} for {姓名}");
  tmpl.Bind(kHeader);
  // Each placeholder's header index, in template order: {内容} is column 3, then {姓名} is column 1.
  EXPECT_EQ(tmpl.Columns(), (std::vector<std::size_t>{3, 1}));
  std::string out;
  // A cell holding only a space and a tab counts as empty. Fill returns that column's index
  // instead of kNone, so the first call reports 1 and the second reports 3. Out is left empty.
  EXPECT_EQ(tmpl.Fill({"1", " \t", "p", "hi"}, out), 1u);
  EXPECT_EQ(tmpl.Fill({"1", "张三", "p", ""}, out), 3u);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace tarvexo
