/*
 * Tests the simulator's form decoding. UnescapeFormText turns '+' into a space and each %XX, in
 * either case, into that raw byte, and gives nothing for a cut or non-hex escape. ParseFormBody
 * splits a body on '&' into fields kept in order, marks a piece without '=' as Bare, and lets Find
 * return the first field of a key. A bad escape in a key or a value sets Problem.
 */
#include <gtest/gtest.h>

#include "tools/gateway_sim/form.h"

namespace tarvexo::gateway_sim {
namespace {

TEST(SimUnescapeFormText, Table) {
  struct Case {
    const char* escaped;
    bool ok;
    std::string plain;
  };
  // Escapes decode to bytes with no character set applied: %00 gives a NUL inside the string, and
  // %25 gives a literal '%'.
  const Case cases[] = {
      {"", true, ""},
      {"abcXYZ09", true, "abcXYZ09"},
      {"Hello+world", true, "Hello world"},
      {"%C4%E3%BA%C3", true, "\xC4\xE3\xBA\xC3"},
      {"%c4%e3", true, "\xC4\xE3"},
      {"a%26b%3Dc%2Bd%25e", true, "a&b=c+d%e"},
      {"%00x", true, std::string("\0x", 2)},
      {"%0D%0A", true, "\r\n"},
      {"%2", false, ""},
      {"%", false, ""},
      {"ab%", false, ""},
      {"%G1", false, ""},
      {"%1G", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    const std::optional<std::string> plain = UnescapeFormText(c.escaped);
    // The ASSERT stops the loop before *plain is read when no value came back.
    ASSERT_EQ(plain.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*plain, c.plain);
    }
  }
}

TEST(SimParseFormBody, ClientBodyGivesSixFieldsInOrder) {
  // The trailing '&' adds no seventh field, and the bare "dataTypestring" counts as a field with
  // no '='.
  const ParsedForm form = ParseFormBody(
      "accName=demo&accPwd=900150983CD24FB0D6963F7D28E17F72&content=Hello+world+%C4%E3%BA%C3"
      "&aimcodes=13800000000&bizId=20240315093000&dataTypestring&");
  ASSERT_TRUE(form.Problem.empty()) << form.Problem;
  ASSERT_EQ(form.Fields.size(), 6u);
  const char* keys[] = {"accName", "accPwd", "content", "aimcodes", "bizId", "dataTypestring"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(form.Fields[i].Key, keys[i]);
  EXPECT_EQ(form.Find("content")->Value, "Hello world \xC4\xE3\xBA\xC3");
  EXPECT_TRUE(form.Find("dataTypestring")->Bare);
  EXPECT_FALSE(form.Find("accName")->Bare);
}

TEST(SimParseFormBody, EdgeCases) {
  struct Case {
    const char* body;
    const char* key;
    const char* value;  // nullptr: key absent
  };
  // Only the first '=' in a piece splits key from value, and a repeated key keeps its first value
  // for Find.
  const Case cases[] = {
      {"accName=&accPwd=X&", "accName", ""},              // empty account name
      {"content=a=b&", "content", "a=b"},                 // later "=" belong to the value
      {"aimcodes=1&aimcodes=2&", "aimcodes", "1"},        // the first of a repeated key
      {"&&content=x&&", "content", "x"},                  // empty pieces skipped
      {"content=x", "content", "x"},                      // no final "&"
      {"accName=demo%40example%2Ecom&", "accName", "demo@example.com"},
      {"", "content", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const ParsedForm form = ParseFormBody(c.body);
    ASSERT_TRUE(form.Problem.empty());
    const FormField* field = form.Find(c.key);
    if (!c.value) {
      EXPECT_EQ(field, nullptr);
    } else {
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->Value, c.value);
    }
  }
}

TEST(SimParseFormBody, BadEscapeIsAProblem) {
  // A '%' at the end of a value, and a non-hex escape inside a key, are both problems.
  EXPECT_FALSE(ParseFormBody("accName=demo&content=50%&").Problem.empty());
  EXPECT_FALSE(ParseFormBody("acc%ZZName=demo&").Problem.empty());
}

}  // namespace
}  // namespace tarvexo::gateway_sim
