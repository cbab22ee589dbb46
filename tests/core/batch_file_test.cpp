/*
 * Tests the batch CSV reader. Each case in a table of byte strings must give the same rows, or the
 * same first fault message, whether it is fed whole, split at every offset or fed byte by byte.
 * Other tests check what a fault carries (line, reason, header), the 64 KiB field bound, the
 * SHA-256 of the raw bytes, and ReadBatchFile. ReadBatchFile reads a path, or standard input when
 * the name is "-", in several encodings. It also reports totals and progress, and it stops when
 * the callback says so. Row and Result turn a finished file or a thrown fault into plain values
 * that EXPECT_EQ can compare.
 */
#include "core/batch_file.h"
#include "core/batch_file_read.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "support/temp_folder.h"

namespace tarvexo {
namespace {

// Copies a BatchRow into owned strings, so results outlive the reader and compare with the
// defaulted ==.
struct Row {
  std::size_t line;
  std::string number, message, refusal;
  bool operator==(const Row&) const = default;
};

// Lets the test framework print a Row in failure messages.
void PrintTo(const Row& row, std::ostream* os) {
  *os << "{" << row.line << ", \"" << row.number << "\", \"" << row.message << "\", \""
      << row.refusal << "\"}";
}

// Collects rows in index order, from 0 to RowCount() - 1.
std::vector<Row> RowsOf(const BatchFile& file) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < file.RowCount(); ++i) {
    const BatchRow row = file.Row(i);
    rows.push_back({row.Line, std::string(row.Number), std::string(row.Message),
                    std::string(row.Refusal)});
  }
  return rows;
}

// What checking a file gives: its rows, or the message of its first fault.
using Result = std::variant<std::vector<Row>, std::string>;

// Feeds the bytes in pieces that end at each cut, then feeds the rest and finishes. For 10 bytes
// with cuts {3, 7}, the pieces are [0,3), [3,7) and [7,10). Cuts must rise and stay within the
// bytes. A cut at 0 feeds an empty piece first. A BatchFileError becomes its what() text.
Result Check(const std::string& bytes, const std::vector<std::size_t>& cuts = {},
             const BatchOptions& options = BatchOptions()) {
  try {
    BatchFileReader reader("batch.csv", options);
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
      // cut - from is unsigned, so a cut below the previous one would wrap instead of going
      // negative.
      reader.Feed(std::string_view(bytes).substr(from, cut - from));
      from = cut;
    }
    reader.Feed(std::string_view(bytes).substr(from));
    return RowsOf(reader.Finish());
  } catch (const BatchFileError& e) {
    return std::string(e.what());
  }
}

// name becomes the test's name suffix; cases without options use the defaults.
struct Case {
  const char* name;
  std::string bytes;
  Result expected;
  BatchOptions options = BatchOptions();
};

// Prints only the name, so a failing parameter is short in the output.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr char kHeader[] = "number,message\n";
// The reason expected for bytes that are not valid UTF-8 when no other encoding is chosen or
// allowed.
constexpr char kNotUtf8[] =
    "not UTF-8; a spreadsheet on a Chinese Windows saves CSV as GB18030 (GBK): try --encoding "
    "gb18030";

BatchOptions WithTemplate(std::string text) {
  BatchOptions options;
  options.Template = std::move(text);
  return options;
}

BatchOptions Columns(std::string number, std::string message) {
  BatchOptions options;
  options.NumberColumn = std::move(number);
  options.MessageColumn = std::move(message);
  return options;
}

const Case kCases[] = {
    {"Lf", std::string(kHeader) + "13800000001,Hello\n13800000002,World\n",
     std::vector<Row>{{2, "13800000001", "Hello", ""}, {3, "13800000002", "World", ""}}},
    {"CrLf", "number,message\r\n13800000001,Hello\r\n13800000002,World\r\n",
     std::vector<Row>{{2, "13800000001", "Hello", ""}, {3, "13800000002", "World", ""}}},
    {"CrAlone", "number,message\r13800000001,\"Hello\rWorld\"\r\r13800000002,Bye\r",
     std::vector<Row>{{2, "13800000001", "Hello\nWorld", ""}, {5, "13800000002", "Bye", ""}}},
    {"ByteOrderMark", "\xEF\xBB\xBFnumber,message\n101,a\n", std::vector<Row>{{2, "101", "a", ""}}},
    {"NoFinalLineBreak", std::string(kHeader) + "101,a\n102,b",
     std::vector<Row>{{2, "101", "a", ""}, {3, "102", "b", ""}}},
    {"OtherOrderCaseAndColumns", "Message,id,NUMBER\n\"hi\",7,138\n",
     std::vector<Row>{{2, "138", "hi", ""}}},
    {"QuotedCommaAndQuote", std::string(kHeader) + "\"138\",\"say \"\"hi\"\", ok\"\n",
     std::vector<Row>{{2, "138", "say \"hi\", ok", ""}}},
    {"LineBreaksInQuotes", std::string(kHeader) + "101,\"a\nb\r\nc\"\n102,d\n",
     std::vector<Row>{{2, "101", "a\nb\r\nc", ""}, {5, "102", "d", ""}}},
    {"BlankLinesCountButAreSkipped", "\nnumber,message\n\n  \r\n101,a\r\n\n102,b\n\n",
     std::vector<Row>{{5, "101", "a", ""}, {7, "102", "b", ""}}},
    {"EmptyFieldsAreRefused", std::string(kHeader) + ",a\n\"\",\"\"\n101, \r\n",
     std::vector<Row>{{2, "", "a", "the number is empty"},
                      {3, "", "", "the number is empty"},
                      {4, "101", "", "the message is empty"}}},
    {"LoneCrInLfFileIsText", std::string(kHeader) + "101,a\rb\n", std::vector<Row>{{2, "101", "a\rb", ""}}},
    {"Utf8Message", std::string(kHeader) + "101,你好 \xF0\x9F\x98\x80\n",
     std::vector<Row>{{2, "101", "你好 \xF0\x9F\x98\x80", ""}}},
    {"HeaderOnly", "number,message", std::vector<Row>{}},
    {"SemicolonsAsSpreadsheetsWriteThem", "number;message;note\n101;\"a, b\";x\n",
     std::vector<Row>{{2, "101", "a, b", ""}}},
    {"Tabs", "number\tmessage\n101\t a b \n", std::vector<Row>{{2, "101", "a b", ""}}},
    {"SeparatorGiven", "number;message\n101,x;a\n", std::vector<Row>{{2, "101,x", "a", "the number \"101,x\" holds \",\""}},
     [] { BatchOptions o; o.Separator = ';'; return o; }()},
    {"ChineseHeaders", "手机号码,短信内容\n13800138000,您好\n", std::vector<Row>{{2, "13800138000", "您好", ""}}},
    {"AliasesInAnyCaseWithBlanks", " Mobile ,TEXT\n101,a\n", std::vector<Row>{{2, "101", "a", ""}}},
    {"ColumnsChosenByName", "电话,手机,备注,内容\n101,102,hi,x\n",
     std::vector<Row>{{2, "102", "hi", ""}}, Columns(" 手机", "备注")},
    {"CleanedNumbers", std::string(kHeader) + "138 0013 8000,a\n\"(138) 0013-8000\",b\n１３８００１３８０００,c\n138oo138000,d\n1.38001E+10,e\n",
     std::vector<Row>{{2, "13800138000", "a", ""},
                      {3, "13800138000", "b", ""},
                      {4, "13800138000", "c", ""},
                      {5, "138oo138000", "d", "the number \"138oo138000\" holds \"o\""},
                      {6, "1.38001E+10", "e",
                       "the number \"1.38001E+10\" is in scientific notation, as a spreadsheet "
                       "shows a long number, and its last digits are lost: format the column as "
                       "text and save the file again"}}},
    {"Template", "手机号码,姓名,单号\n101,张三,SF1\n102,,SF2\n",
     std::vector<Row>{{2, "101", "张三您好，您的包裹SF1已到", ""},
                      {3, "102", "", "the column 姓名 is empty"}},
     WithTemplate("{姓名}您好，您的包裹{单号}已到")},
    {"TemplateNeedsNoMessageColumn", "number,name\n101,Ann\n",
     std::vector<Row>{{2, "101", "Hi Ann", ""}}, WithTemplate("Hi {NAME}")},
    {"DuplicatesAreSentAndNoted", std::string(kHeader) + "101,a\n102,a\n101 ,\" a\"\n",
     std::vector<Row>{{2, "101", "a", ""}, {3, "102", "a", ""}, {4, "101", " a", ""}}},
    {"DuplicatesSkipped", std::string(kHeader) + "101,a\n102,a\n101,a\n",
     std::vector<Row>{{2, "101", "a", ""},
                      {3, "102", "a", ""},
                      {4, "101", "a", "the same number and message as line 2"}},
     [] { BatchOptions o; o.SkipDuplicates = true; return o; }()},

    {"Empty", "", "batch.csv:1: no header row: the first row must name the columns for the number and the message"},
    {"ByteOrderMarkOnly", "\xEF\xBB\xBF\r\n",
     "batch.csv:1: no header row: the first row must name the columns for the number and the message"},
    {"MissingColumn", "\nnumber,body\n101,a\n",
     "batch.csv:2: the header has no message column (named message, content, text, 内容, 短信内容 "
     "or 短信); its columns are: number, body"},
    {"ColumnTwice", "number,message,Number\n", "batch.csv:1: the header names the column \"number\" twice"},
    {"TwoNumberColumns", "手机,message,电话\n",
     "batch.csv:1: the columns \"手机\" and \"电话\" could both be the number column: choose one"},
    {"ChosenColumnMissing", kHeader, "batch.csv:1: the header has no column \"tel\" for the number; its columns are: number, message",
     Columns("tel", "")},
    {"OneColumnForBoth", kHeader, "batch.csv:1: the column \"number\" cannot hold both the number and the message",
     Columns("", "NUMBER")},
    {"TemplateNamesNoColumn", "number,name\n", "batch.csv: the template names {姓名}, which the file's header does not have; its columns are: number, name",
     WithTemplate("{姓名}您好")},
    {"TooFewFields", std::string(kHeader) + "101,a\n102\n103,c\n", "batch.csv:3: too few fields: 1, the header has 2"},
    {"TooManyFields", std::string(kHeader) + "101,Hello, world\n",
     "batch.csv:2: too many fields: 3, the header has 2"},
    {"QuoteInUnquotedField", std::string(kHeader) + "101,say \"hi\"\n",
     "batch.csv:2: bad quoting: a field holding a quote must be quoted and the quote doubled"},
    {"TextAfterClosingQuote", std::string(kHeader) + "101,a\n102,\"b\nc\"d\n",
     "batch.csv:3: bad quoting: a field holding a quote must be quoted and the quote doubled"},
    {"QuoteNotClosed", std::string(kHeader) + "101,a\n102,\"open\nmore\n",
     "batch.csv:3: a quoted field is not closed"},
    {"InvalidUtf8", std::string(kHeader) + "101,a\n\n102,\xC3\x28\n", std::string("batch.csv:4: ") + kNotUtf8},
    {"OverlongUtf8", std::string(kHeader) + "101,\xC0\xAF\n", std::string("batch.csv:2: ") + kNotUtf8},
    {"SurrogateUtf8", std::string(kHeader) + "101,\xED\xA0\x80\n", std::string("batch.csv:2: ") + kNotUtf8},
    {"InvalidUtf8InIgnoredColumn", "number,message,note\n101,a,\xFF\n", std::string("batch.csv:2: ") + kNotUtf8},
    {"InvalidUtf8OnLaterLineOfRow", std::string(kHeader) + "101,\"a\nb\xE4\"\n",
     std::string("batch.csv:2: ") + kNotUtf8},
    {"InvalidUtf8InHeader", "number,message,\xE4\xBD\n", std::string("batch.csv:1: ") + kNotUtf8},
    {"CutByteOrderMark", "\xEF\xBBnumber,message\n", std::string("batch.csv:1: ") + kNotUtf8},
    {"Gb18030Wanted", "\xca\xd6\xbb\xfa,\xc4\xda\xc8\xdd\n101,\xff\n",
     "batch.csv:2: not GB18030; give the file's encoding with --encoding (utf-8, utf-16 or gb18030)",
     [] { BatchOptions o; o.Encoding = EncodingChoice::Gb18030; return o; }()},
};

// Runs each entry of kCases as its own parameter.
class BatchFileCase : public ::testing::TestWithParam<Case> {};

// All bytes arrive in one Feed.
TEST_P(BatchFileCase, WholeFile) {
  EXPECT_EQ(Check(GetParam().bytes, {}, GetParam().options), GetParam().expected);
}

// The result must not depend on how the bytes arrive.
TEST_P(BatchFileCase, SplitAtEveryOffsetAndByteByByte) {
  // One cut at each offset from 0 through the size feeds two pieces, one of them possibly empty.
  // Cuts at 1 through size - 1 then feed one byte at a time. Both ways test the state kept across
  // feeds: a CR whose LF comes in the next piece, a UTF-8 sequence or byte-order mark split in
  // two, or an open quote.
  const std::string& bytes = GetParam().bytes;
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut)
    EXPECT_EQ(Check(bytes, {cut}, GetParam().options), GetParam().expected) << "cut at " << cut;
  std::vector<std::size_t> everyByte;
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) everyByte.push_back(cut);
  EXPECT_EQ(Check(bytes, everyByte, GetParam().options), GetParam().expected);
}

// Test names come from Case::name, so every name must be unique and usable as an identifier.
INSTANTIATE_TEST_SUITE_P(Csv, BatchFileCase, ::testing::ValuesIn(kCases),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Line and Reason hold apart what what() joins as "list.csv:3: ...".
TEST(BatchFileError, CarriesLineAndReason) {
  try {
    BatchFileReader reader("list.csv");
    reader.Feed("number,message\n101,a\n102\n");
    reader.Finish();
    FAIL() << "no fault";
  } catch (const BatchFileError& e) {
    EXPECT_EQ(e.Line, 3u);
    EXPECT_EQ(e.Reason, "too few fields: 1, the header has 2");
  }
}

// Once the header row is read, a fault carries its columns, so the batch
// window can offer them when it cannot find a column by itself.
TEST(BatchFileError, CarriesTheHeaderOnceItIsRead) {
  // Returns the header of the fault that was thrown, and fails the test when nothing is thrown.
  // The last two inputs fail inside the header row itself, through bad quoting or bytes that are
  // not UTF-8, so no header is carried.
  const auto headerOf = [](const std::string& bytes, const BatchOptions& options) {
    try {
      BatchFileReader reader("list.csv", options);
      reader.Feed(bytes);
      reader.Finish();
    } catch (const BatchFileError& e) {
      return e.Header;
    }
    ADD_FAILURE() << "no fault";
    return std::vector<std::string>();
  };
  using Columns = std::vector<std::string>;
  EXPECT_EQ(headerOf("电话,号码,内容\n1,2,3\n", {}), (Columns{"电话", "号码", "内容"}));
  EXPECT_EQ(headerOf("phone,name\n1,2\n", {}), (Columns{"phone", "name"}));
  EXPECT_EQ(headerOf("phone,name\n1,2\n", WithTemplate("{nom}")), (Columns{"phone", "name"}));
  EXPECT_EQ(headerOf("number,message\n1\n", {}), (Columns{"number", "message"}));
  EXPECT_EQ(headerOf("number,message\n1,\"a\n", {}), (Columns{"number", "message"}));
  EXPECT_EQ(headerOf("number,\"mess\"age\n", {}), Columns());
  EXPECT_EQ(headerOf("number,\xff\n", {}), Columns());
}

// A field may hold 64 KiB; one byte more is a fault on the row's line, found
// while the field is still being read, so a row that never ends stops early.
TEST(BatchFileLimits, AFieldPast64KiBIsRefused) {
  // limit is exactly kMaxFieldBytes long. A field that long is read, and one more byte fails on
  // the line where its row starts.
  const std::string limit(kMaxFieldBytes, 'x');
  const std::string rows = std::string(kHeader) + "101,a\n";
  const struct {
    const char* name;
    std::string bytes;
    Result expected;
  } cases[] = {
      {"message at the limit", rows + "102,\"" + limit + "\"\n",
       std::vector<Row>{{2, "101", "a", ""}, {3, "102", limit, ""}}},
      {"message past it", rows + "102,\"" + limit + "x\"\n",
       "batch.csv:3: a field is longer than 64 KiB (65536 bytes)"},
      {"unquoted number past it", rows + limit + "1,a\n",
       "batch.csv:3: a field is longer than 64 KiB (65536 bytes)"},
      {"header past it", limit + "x,number,message\n",
       "batch.csv:1: a field is longer than 64 KiB (65536 bytes)"},
      {"quote never closed", rows + "\n102,\"" + limit + limit + "\n" + limit,
       "batch.csv:4: a field is longer than 64 KiB (65536 bytes)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check(c.bytes), c.expected) << c.name;
    // The same bytes cut at a third and at half must give the same result.
    EXPECT_EQ(Check(c.bytes, {c.bytes.size() / 3, c.bytes.size() / 2}), c.expected) << c.name;
  }
}

// Feeds the bytes in two pieces split at cut, so the digest must not depend on where they were
// split.
std::string Sha256Of(const std::string& bytes, std::size_t cut) {
  BatchFileReader reader("batch.csv");
  reader.Feed(std::string_view(bytes).substr(0, cut));
  reader.Feed(std::string_view(bytes).substr(cut));
  return reader.Finish().Sha256();
}

// The second cut falls inside the byte-order mark, which is hashed like any other byte.
TEST(BatchFileSha256, IsOfEveryByteOfTheFile) {
  // sha256sum of the same bytes; the byte-order mark counts.
  EXPECT_EQ(Sha256Of("number,message\n", 3),
            "c8bfb373bc52e52526d2dea57686a939eb881ac507c29cb63f22467bc0d4f176");
  EXPECT_EQ(Sha256Of("\xEF\xBB\xBFnumber,message\n", 2),
            "8657772dc8df29af9878ad17091a5a0f7c38dcb84920c26353bc9a3ee516a1e0");
}

// folder is initialised from temp, which works because temp is declared first. noInput is an empty
// stream, passed where a path is read instead of standard input.
class ReadBatchFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  testing::TempFolder temp;
  const std::filesystem::path folder = temp.Path();
  std::istringstream noInput;
};

TEST_F(ReadBatchFileTest, FileAndStandardInputGiveTheSameRowsAndSha256) {
  const std::string bytes = "number,message\n101,\"a\nb\"\n102,c\n";
  const BatchFile fromFile = ReadBatchFile(Write("list.csv", bytes), noInput);
  std::istringstream in(bytes);
  const BatchFile fromInput = ReadBatchFile("-", in);
  const std::vector<Row> rows{{2, "101", "a\nb", ""}, {4, "102", "c", ""}};
  EXPECT_EQ(RowsOf(fromFile), rows);
  EXPECT_EQ(RowsOf(fromInput), rows);
  EXPECT_EQ(fromFile.Sha256(), fromInput.Sha256());
}

// The try inside EXPECT_THROW checks the message and then rethrows, so EXPECT_THROW also confirms
// that a fault was thrown. The prefix is the name as given, "-" for standard input.
TEST_F(ReadBatchFileTest, FaultsNameTheFileAsGiven) {
  const std::string path = Write("bad.csv", "number,message\n101\n");
  EXPECT_THROW(
      try { ReadBatchFile(path, noInput); } catch (const BatchFileError& e) {
        EXPECT_EQ(std::string(e.what()), path + ":2: too few fields: 1, the header has 2");
        throw;
      },
      BatchFileError);
  std::istringstream in("number\n");
  EXPECT_THROW(
      try { ReadBatchFile("-", in); } catch (const BatchFileError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "-:1: the header has no message column (named message, content, text, 内容, "
                  "短信内容 or 短信); its columns are: number");
        throw;
      },
      BatchFileError);
}

TEST_F(ReadBatchFileTest, UnreadableFileIsAFaultWithoutALine) {
  const std::string missing = (folder / "missing.csv").string();
  const std::string folderName = folder.string();
  const struct {
    std::string file, message;
  } cases[] = {{missing, missing + ": cannot read: No such file or directory"},
               {folderName, folderName + ": cannot read: Is a directory"}};
  for (const auto& c : cases) {
    try {
      ReadBatchFile(c.file, noInput);
      ADD_FAILURE() << c.file << " was read";
    } catch (const BatchFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.Line, 0u);
    }
  }
}

// The same list as a spreadsheet saves it in each of the encodings it offers.
TEST_F(ReadBatchFileTest, EveryEncodingOfOneListGivesTheSameRows) {
  // Builds UTF-16 bytes: a byte-order mark, then each code unit in the chosen order. A unit 0x1234
  // becomes 12 34 big-endian and 34 12 little-endian. The emoji is a surrogate pair, so it adds
  // two units.
  const std::u16string text = u"手机号码,姓名\r\n13800138000,张三😀\r\n";
  const auto utf16 = [&text](bool big) {
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
      const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      out += big ? high : low;
      out += big ? low : high;
    }
    return out;
  };
  const std::string gb18030 =
      "\xca\xd6\xbb\xfa\xba\xc5\xc2\xeb,\xd0\xd5\xc3\xfb\r\n13800138000,\xd5\xc5\xc8\xfd\x94\x39\xfc\x36\r\n";
  // The template takes its text from the 姓名 column, so every encoding must decode that non-ASCII
  // column name and its values.
  BatchOptions templated = WithTemplate("{姓名}您好");
  BatchOptions gb = templated;
  gb.Encoding = EncodingChoice::Gb18030;
  BatchOptions fallBack = templated;
  // Allows the reader to fall back from UTF-8 to GB18030, and FellBackToGb18030 reports when it
  // did.
  fallBack.FallBackToGb18030 = true;
  const struct {
    const char* name;
    std::string bytes;
    BatchOptions options;
    TextEncoding encoding;
    bool fellBack;
  } forms[] = {
      {"UTF-8", "\xEF\xBB\xBF手机号码,姓名\r\n13800138000,张三😀\r\n", templated, TextEncoding::Utf8, false},
      {"UTF-16LE", utf16(false), templated, TextEncoding::Utf16Le, false},
      {"UTF-16BE", utf16(true), templated, TextEncoding::Utf16Be, false},
      {"GB18030 asked for", gb18030, gb, TextEncoding::Gb18030, false},
      {"GB18030 found by the window's auto", gb18030, fallBack, TextEncoding::Gb18030, true},
  };
  // For each form, the rows, the detected encoding, the fallback flag and the decoded header must
  // all match.
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const BatchFile file = ReadBatchFile(Write("list.csv", form.bytes), noInput, form.options);
    EXPECT_EQ(RowsOf(file), (std::vector<Row>{{2, "13800138000", "张三😀您好", ""}}));
    EXPECT_EQ(file.Encoding(), form.encoding);
    EXPECT_EQ(file.FellBackToGb18030(), form.fellBack);
    EXPECT_EQ(file.Header(), (std::vector<std::string>{"手机号码", "姓名"}));
  }
  // The command line's auto does not guess: it names the way out.
  try {
    ReadBatchFile(Write("list.csv", gb18030), noInput, templated);
    ADD_FAILURE() << "read";
  } catch (const BatchFileError& e) {
    EXPECT_EQ(e.Reason, kNotUtf8);
    EXPECT_EQ(e.Line, 1u);
  }
}

// A file without end: the check stops at the field bound, not at the end of memory.
TEST_F(ReadBatchFileTest, ARowThatNeverEndsIsAFault) {
  try {
    ReadBatchFile("/dev/zero", noInput);
    ADD_FAILURE() << "read";
  } catch (const BatchFileError& e) {
    EXPECT_EQ(std::string(e.what()), "/dev/zero:1: a field is longer than 64 KiB (65536 bytes)");
  }
}

TEST_F(ReadBatchFileTest, TellsWhatTheListWillCost) {
  std::string chinese71;
  for (int i = 0; i < 71; ++i) chinese71 += "中";
  const std::string path = Write("list.csv", std::string(kHeader) + "101,a\n" +  //
                                                 "102," + std::string(161, 'b') + "\n" +
                                                 "103," + chinese71 + "\n" +
                                                 "104,\n" +  // refused: no message
                                                 "101,a\n");  // a duplicate of line 2
  const BatchFile file = ReadBatchFile(path, noInput);
  const BatchTotals& totals = file.Totals();
  EXPECT_EQ(totals.Rows, 5u);
  EXPECT_EQ(totals.ToSend, 4u);
  EXPECT_EQ(totals.Refused, 1u);
  EXPECT_EQ(totals.Duplicates, 1u);
  EXPECT_EQ(totals.Segments, 1u + 2u + 2u + 1u);
  EXPECT_EQ(file.Row(1).Segments, 2u);
  EXPECT_EQ(file.Row(4).DuplicateOf, 2u);
  EXPECT_EQ(file.Cells(2)[0], "103");
}

// The callback gets the bytes done so far and the file's size. done must rise on each call and end
// at the full size. When the callback returns false, the read throws BatchFileCancelled.
TEST_F(ReadBatchFileTest, ProgressHearsTheBytesAndCanStop) {
  const std::string bytes = std::string(kHeader) + std::string(200'000, ' ') + "101,a\n";
  const std::string path = Write("list.csv", bytes);
  std::uint64_t last = 0, total = 0;
  ReadBatchFile(path, noInput, BatchOptions(), [&](std::uint64_t done, std::uint64_t size) {
    EXPECT_GT(done, last);
    last = done;
    total = size;
    return true;
  });
  EXPECT_EQ(last, bytes.size());
  EXPECT_EQ(total, bytes.size());
  EXPECT_THROW(ReadBatchFile(path, noInput, BatchOptions(), [](auto, auto) { return false; }),
               BatchFileCancelled);
}

}  // namespace
}  // namespace tarvexo
