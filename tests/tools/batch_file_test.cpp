/*
 * Tests the CSV batch reader: BatchFileReader takes the file's bytes through Feed in any number of
 * pieces, and Finish either gives a BatchFile of rows, each with the line it starts on, or throws
 * a BatchFileError whose what() reads "name:line: reason". Check turns either outcome into one
 * variant, so a single table holds the rows expected of good files and the message expected of bad
 * ones. Each row of the table runs whole, split at every offset, and fed byte by byte. Further
 * tests cover the 64 KiB field bound, the SHA-256 of the raw bytes, and ReadBatchFile, which reads
 * a path, or the given stream when the name is "-".
 */
#include "tools/send/batch_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace tarvexo::sms_send {
namespace {

// Owned copy of one BatchRow, so rows can be compared after the BatchFile is gone; the defaulted
// == lets EXPECT_EQ compare whole vectors.
struct Row {
  std::size_t line;
  std::string number, message;
  bool operator==(const Row&) const = default;
};

// Found by gtest through argument lookup, so a failing comparison prints rows as {line, "number",
// "message"} rather than raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
  *os << "{" << row.line << ", \"" << row.number << "\", \"" << row.message << "\"}";
}

// Copies rows 0 to RowCount()-1 in file order, turning Number and Message into std::string.
std::vector<Row> RowsOf(const BatchFile& file) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < file.RowCount(); ++i) {
    const BatchRow row = file.Row(i);
    rows.push_back({row.Line, std::string(row.Number), std::string(row.Message)});
  }
  return rows;
}

// What checking a file gives: its rows, or the message of its first fault.
using Result = std::variant<std::vector<Row>, std::string>;

// Cuts must ascend and not pass bytes.size(); each piece runs from the previous cut to this one,
// and the rest goes last. For example, "abcdefg" with cuts {2, 5} is fed as "ab", "cde", "fg". A
// cut of 0 or of the full size feeds an empty piece. Only BatchFileError becomes a message; any
// other exception reaches gtest.
Result Check(const std::string& bytes, const std::vector<std::size_t>& cuts = {}) {
  try {
    // This name is the prefix of every expected message in kCases.
    BatchFileReader reader("batch.csv");
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
      reader.Feed(std::string_view(bytes).substr(from, cut - from));
      from = cut;
    }
    reader.Feed(std::string_view(bytes).substr(from));
    // Finish ends the last row, so a file without a final line break, such as HeaderOnly or
    // NoFinalLineBreak, still gives its rows here, and a quote left open is reported here.
    return RowsOf(reader.Finish());
  } catch (const BatchFileError& e) {
    return std::string(e.what());
  }
}

struct Case {
  const char* name;
  std::string bytes;
  Result expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr char kHeader[] = "number,message\n";

const Case kCases[] = {
    {"Lf", std::string(kHeader) + "13800000001,Hello\n13800000002,World\n",
     std::vector<Row>{{2, "13800000001", "Hello"}, {3, "13800000002", "World"}}},
    {"CrLf", "number,message\r\n13800000001,Hello\r\n13800000002,World\r\n",
     std::vector<Row>{{2, "13800000001", "Hello"}, {3, "13800000002", "World"}}},
    {"ByteOrderMark", "\xEF\xBB\xBFnumber,message\n1,a\n", std::vector<Row>{{2, "1", "a"}}},
    {"NoFinalLineBreak", std::string(kHeader) + "1,a\n2,b", std::vector<Row>{{2, "1", "a"}, {3, "2", "b"}}},
    {"OtherOrderCaseAndColumns", "Message,id,NUMBER\n\"hi\",7,138\n",
     std::vector<Row>{{2, "138", "hi"}}},
    {"QuotedCommaAndQuote", std::string(kHeader) + "\"138\",\"say \"\"hi\"\", ok\"\n",
     std::vector<Row>{{2, "138", "say \"hi\", ok"}}},
    {"LineBreaksInQuotes", std::string(kHeader) + "1,\"a\nb\r\nc\"\n2,d\n",
     std::vector<Row>{{2, "1", "a\nb\r\nc"}, {5, "2", "d"}}},
    {"BlankLinesCountButAreSkipped", "\nnumber,message\n\n  \r\n1,a\r\n\n2,b\n\n",
     std::vector<Row>{{5, "1", "a"}, {7, "2", "b"}}},
    {"EmptyFieldsKeptForTheRefusal", std::string(kHeader) + ",\n\"\",\"\"\n",
     std::vector<Row>{{2, "", ""}, {3, "", ""}}},
    {"LoneCrIsText", std::string(kHeader) + "1,a\rb\n", std::vector<Row>{{2, "1", "a\rb"}}},
    {"Utf8Message", std::string(kHeader) + "1,你好 \xF0\x9F\x98\x80\n",
     std::vector<Row>{{2, "1", "你好 \xF0\x9F\x98\x80"}}},
    {"HeaderOnly", "number,message", std::vector<Row>{}},

    {"Empty", "", "batch.csv:1: no header row: the first row must name the columns number and message"},
    {"ByteOrderMarkOnly", "\xEF\xBB\xBF\r\n",
     "batch.csv:1: no header row: the first row must name the columns number and message"},
    {"MissingColumn", "\nnumber,text\n1,a\n", "batch.csv:2: the header has no column \"message\""},
    {"ColumnTwice", "number,message,Number\n", "batch.csv:1: the header names the column \"number\" twice"},
    {"TooFewFields", std::string(kHeader) + "1,a\n2\n3,c\n", "batch.csv:3: too few fields: 1, the header has 2"},
    {"TooManyFields", std::string(kHeader) + "1,Hello, world\n",
     "batch.csv:2: too many fields: 3, the header has 2"},
    {"QuoteInUnquotedField", std::string(kHeader) + "1,say \"hi\"\n",
     "batch.csv:2: bad quoting: a field holding a quote must be quoted and the quote doubled"},
    {"TextAfterClosingQuote", std::string(kHeader) + "1,a\n2,\"b\nc\"d\n",
     "batch.csv:3: bad quoting: a field holding a quote must be quoted and the quote doubled"},
    {"QuoteNotClosed", std::string(kHeader) + "1,a\n2,\"open\nmore\n",
     "batch.csv:3: a quoted field is not closed"},
    {"InvalidUtf8", std::string(kHeader) + "1,a\n\n2,\xC3\x28\n", "batch.csv:4: invalid UTF-8"},
    {"OverlongUtf8", std::string(kHeader) + "1,\xC0\xAF\n", "batch.csv:2: invalid UTF-8"},
    {"SurrogateUtf8", std::string(kHeader) + "1,\xED\xA0\x80\n", "batch.csv:2: invalid UTF-8"},
    {"InvalidUtf8InIgnoredColumn", "number,message,note\n1,a,\xFF\n", "batch.csv:2: invalid UTF-8"},
    {"InvalidUtf8OnLaterLineOfRow", std::string(kHeader) + "1,\"a\nb\xE4\"\n",
     "batch.csv:2: invalid UTF-8"},
    {"InvalidUtf8InHeader", "number,message,\xE4\xBD\n", "batch.csv:1: invalid UTF-8"},
    {"CutByteOrderMark", "\xEF\xBBnumber,message\n", "batch.csv:1: invalid UTF-8"},
};

class BatchFileCase : public ::testing::TestWithParam<Case> {};

// The whole file in one Feed call.
TEST_P(BatchFileCase, WholeFile) {
  EXPECT_EQ(Check(GetParam().bytes), GetParam().expected);
}

// The result must not depend on how the bytes arrive.
TEST_P(BatchFileCase, SplitAtEveryOffsetAndByteByByte) {
  // A cut at 0 and one at bytes.size() are both included, so an empty first or last piece must
  // change nothing. For the empty case only cut 0 runs.
  const std::string& bytes = GetParam().bytes;
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut)
    EXPECT_EQ(Check(bytes, {cut}), GetParam().expected) << "cut at " << cut;
  std::vector<std::size_t> everyByte;
  // Cuts at 1 to size-1 feed each byte on its own, so a multi-byte UTF-8 character or the
  // byte-order mark always arrives split.
  for (std::size_t cut = 1; cut < bytes.size(); ++cut) everyByte.push_back(cut);
  EXPECT_EQ(Check(bytes, everyByte), GetParam().expected);
}

// The lambda names each instance by Case::name, so names must be unique and use only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Csv, BatchFileCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Line and Reason are also available apart from what(). Here the fault is on the third line, "2",
// one field short of the header's two.
TEST(BatchFileError, CarriesLineAndReason) {
  try {
    BatchFileReader reader("list.csv");
    reader.Feed("number,message\n1,a\n2\n");
    reader.Finish();
    FAIL() << "no fault";
  } catch (const BatchFileError& e) {
    EXPECT_EQ(e.Line, 3u);
    EXPECT_EQ(e.Reason, "too few fields: 1, the header has 2");
  }
}

// A field may hold 64 KiB; one byte more is a fault on the row's line, found
// while the field is still being read, so a row that never ends stops early.
TEST(BatchFileLimits, AFieldPast64KiBIsRefused) {
  // Exactly 65536 bytes, the largest field allowed.
  const std::string limit(64 * 1024, 'x');
  const std::string rows = std::string(kHeader) + "1,a\n";
  const struct {
    const char* name;
    std::string bytes;
    Result expected;
  } cases[] = {
      {"message at the limit", rows + "2,\"" + limit + "\"\n",
       std::vector<Row>{{2, "1", "a"}, {3, "2", limit}}},
      {"message past it", rows + "2,\"" + limit + "x\"\n",
       "batch.csv:3: a field is longer than 64 KiB (65536 bytes)"},
      {"unquoted number past it", rows + limit + "1,a\n",
       "batch.csv:3: a field is longer than 64 KiB (65536 bytes)"},
      {"header past it", limit + "x,number,message\n",
       "batch.csv:1: a field is longer than 64 KiB (65536 bytes)"},
      {"quote never closed", rows + "\n2,\"" + limit + limit + "\n" + limit,
       "batch.csv:4: a field is longer than 64 KiB (65536 bytes)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check(c.bytes), c.expected) << c.name;
    // Splitting at a third and at a half makes the bound be crossed across Feed calls.
    EXPECT_EQ(Check(c.bytes, {c.bytes.size() / 3, c.bytes.size() / 2}), c.expected) << c.name;
  }
}

// Feeds the bytes in two pieces split at cut, so the hash must cover the stream as a whole,
// whatever the split.
std::string Sha256Of(const std::string& bytes, std::size_t cut) {
  BatchFileReader reader("batch.csv");
  reader.Feed(std::string_view(bytes).substr(0, cut));
  reader.Feed(std::string_view(bytes).substr(cut));
  return reader.Finish().Sha256();
}

TEST(BatchFileSha256, IsOfEveryByteOfTheFile) {
  // sha256sum of the same bytes; the byte-order mark counts.
  EXPECT_EQ(Sha256Of("number,message\n", 3),
            "c8bfb373bc52e52526d2dea57686a939eb881ac507c29cb63f22467bc0d4f176");
  // Cut 2 falls inside the three-byte byte-order mark.
  EXPECT_EQ(Sha256Of("\xEF\xBB\xBFnumber,message\n", 2),
            "8657772dc8df29af9878ad17091a5a0f7c38dcb84920c26353bc9a3ee516a1e0");
}

class ReadBatchFileTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, hence pattern.data(). If it fails, the ASSERT stops the
  // test before folder is set.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "sms-batch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  // Removes the folder together with every file Write put in it.
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder / name).string();
    // Binary mode keeps the bytes unchanged. The temporary stream is closed at the end of this
    // statement, so the file is complete before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::filesystem::path folder;
  // Empty stream handed over in tests that name a real path, where the input stream is not the
  // source.
  std::istringstream noInput;
};

TEST_F(ReadBatchFileTest, FileAndStandardInputGiveTheSameRowsAndSha256) {
  const std::string bytes = "number,message\n1,\"a\nb\"\n2,c\n";
  const BatchFile fromFile = ReadBatchFile(Write("list.csv", bytes), noInput);
  std::istringstream in(bytes);
  const BatchFile fromInput = ReadBatchFile("-", in);
  const std::vector<Row> rows{{2, "1", "a\nb"}, {4, "2", "c"}};
  EXPECT_EQ(RowsOf(fromFile), rows);
  EXPECT_EQ(RowsOf(fromInput), rows);
  EXPECT_EQ(fromFile.Sha256(), fromInput.Sha256());
}

TEST_F(ReadBatchFileTest, FaultsNameTheFileAsGiven) {
  const std::string path = Write("bad.csv", "number,message\n1\n");
  // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees a
  // BatchFileError. If nothing is thrown, EXPECT_THROW fails.
  EXPECT_THROW(
      try { ReadBatchFile(path, noInput); } catch (const BatchFileError& e) {
        EXPECT_EQ(std::string(e.what()), path + ":2: too few fields: 1, the header has 2");
        throw;
      },
      BatchFileError);
  std::istringstream in("number\n");
  EXPECT_THROW(
      try { ReadBatchFile("-", in); } catch (const BatchFileError& e) {
        EXPECT_EQ(std::string(e.what()), "-:1: the header has no column \"message\"");
        throw;
      },
      BatchFileError);
}

// A file without end: the check stops at the field bound, not at the end of memory.
TEST_F(ReadBatchFileTest, ARowThatNeverEndsIsAFault) {
  EXPECT_THROW(
      try { ReadBatchFile("/dev/zero", noInput); } catch (const BatchFileError& e) {
        EXPECT_EQ(std::string(e.what()), "/dev/zero:1: a field is longer than 64 KiB (65536 bytes)");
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
      // ADD_FAILURE rather than FAIL, so the loop still tries the second case.
      ADD_FAILURE() << c.file << " was read";
    } catch (const BatchFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.Line, 0u);
    }
  }
}

}  // namespace
}  // namespace tarvexo::sms_send
