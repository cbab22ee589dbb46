// Reading the journal by pages and as a stream, against the whole list that
// Journal::List reads, over a few thousand rows made in SQL.
#include "journal/journal_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "journal/csv_file.h"
#include "journal/journal.h"
#include "journal_fixture.h"
#include "support/journal_rows.h"

namespace tarvexo::journal {
namespace {

using testing::SampleSend;
using testing::TempFolder;

constexpr int kRows = 3001;

std::vector<std::int64_t> Ids(const std::vector<Entry>& entries) {
  std::vector<std::int64_t> ids;
  for (const Entry& entry : entries) ids.push_back(entry.Id);
  return ids;
}

// A query with the fields that set gives it.
template <typename Set>
Query Make(Set set) {
  Query query;
  set(query);
  return query;
}

bool ContainsAnyCase(const std::string& text, const std::string& part) {
  const auto lower = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  return lower(text).find(lower(part)) != std::string::npos;
}

class JournalReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.File("j.sqlite");
    tarvexo::testing::AddJournalRows(path_, kRows);
    all_ = Journal(path_, Journal::Mode::Read).List();
  }

  // The whole list, read page by page.
  std::vector<Entry> ReadInPages(JournalReader& reader, const Query& query, std::size_t size) {
    std::vector<Entry> rows;
    std::optional<RowKey> after;
    for (;;) {
      std::vector<Entry> page = reader.Page(query, after, size);
      EXPECT_LE(page.size(), size);
      std::move(page.begin(), page.end(), std::back_inserter(rows));
      if (page.size() < size) return rows;
      after = KeyOf(rows.back());
    }
  }

  TempFolder folder_;
  std::string path_;
  std::vector<Entry> all_;  // newest first, as Journal::List reads it
};

// Pages of every size join up to the list, row for row, also where rows that
// share a start time fall on both sides of a page's end.
TEST_F(JournalReaderTest, PagesJoinUpToTheWholeList) {
  ASSERT_EQ(all_.size(), static_cast<std::size_t>(kRows));
  JournalReader reader(path_);
  for (const std::size_t size : {1u, 2u, 7u, 256u, 3000u, 3001u, 5000u}) {
    const std::vector<Entry> rows = ReadInPages(reader, {}, size);
    EXPECT_EQ(Ids(rows), Ids(all_)) << "pages of " << size;
  }
  const std::vector<Entry> first = reader.Page({}, std::nullopt, 3);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].Started, all_[0].Started);
  EXPECT_EQ(first[2].Message, all_[2].Message);
  EXPECT_EQ(first[2].BatchLine, all_[2].BatchLine);
  EXPECT_TRUE(reader.Page({}, KeyOf(all_.back()), 10).empty());
  EXPECT_EQ(reader.LastId(), kRows);
}

// Every filter runs in SQL and keeps exactly the rows that the same test in
// C++ keeps from the whole list.
TEST_F(JournalReaderTest, FiltersKeepWhatTheyName) {
  const auto keep = [&](const std::function<bool(const Entry&)>& test) {
    std::vector<Entry> kept;
    std::copy_if(all_.begin(), all_.end(), std::back_inserter(kept), test);
    return kept;
  };
  const std::string middle = all_[1500].Started;
  struct Case {
    const char* name;
    Query query;
    std::function<bool(const Entry&)> test;
  };
  const Case cases[] = {
      {"text in the message", Make([](Query& q) { q.Text = "message 12"; }),
       [](const Entry& e) { return ContainsAnyCase(e.Message, "message 12"); }},
      {"text in either case", Make([](Query& q) { q.Text = "MESSAGE 7"; }),
       [](const Entry& e) { return ContainsAnyCase(e.Message, "message 7"); }},
      {"text in the number", Make([](Query& q) { q.Text = "0042"; }),
       [](const Entry& e) { return e.Number.find("0042") != std::string::npos; }},
      {"% is literal", Make([](Query& q) { q.Text = "%"; }),
       [](const Entry& e) { return e.Message.find('%') != std::string::npos; }},
      {"_ alone is literal", Make([](Query& q) { q.Text = "_"; }),
       [](const Entry& e) { return e.Message.find('_') != std::string::npos; }},
      {"Chinese", Make([](Query& q) { q.Text = "你好"; }),
       [](const Entry& e) { return e.Message.find("你好") != std::string::npos; }},
      {"nothing matches", Make([](Query& q) { q.Text = "no such text"; }),
       [](const Entry&) { return false; }},
      {"unknown includes posting of an ended process",
       Make([](Query& q) { q.Statuses = {Status::Unknown}; }),
       [](const Entry& e) { return e.Status == "unknown"; }},
      {"two statuses", Make([](Query& q) {
         q.Statuses = {Status::Sent, Status::NotSent};
       }),
       [](const Entry& e) { return e.Status == "sent" || e.Status == "not-sent"; }},
      {"posting: none still runs", Make([](Query& q) { q.Statuses = {Status::Posting}; }),
       [](const Entry&) { return false; }},
      {"since", Make([&](Query& q) { q.Since = middle; }),
       [&](const Entry& e) { return e.Started >= middle; }},
      {"until", Make([&](Query& q) { q.Until = middle; }),
       [&](const Entry& e) { return e.Started < middle; }},
      {"number", Make([](Query& q) { q.Number = "13800000042"; }),
       [](const Entry& e) { return e.Number == "13800000042"; }},
      {"batch", Make([](Query& q) { q.Batch = "batch-1"; }),
       [](const Entry& e) { return e.BatchId == "batch-1"; }},
      {"batch by its start", Make([](Query& q) {
         q.Batch = "batch-";
         q.BatchPrefix = true;
       }),
       [](const Entry& e) { return !e.BatchId.empty(); }},
      {"batch start taken literally", Make([](Query& q) {
         q.Batch = "batch_";
         q.BatchPrefix = true;
       }),
       [](const Entry&) { return false; }},
      {"all at once", Make([&](Query& q) {
         q.Since = middle;
         q.Statuses = {Status::Failed};
         q.Text = "1";
         q.Batch = "batch-2";
       }),
       [&](const Entry& e) {
         return e.Started >= middle && e.Status == "failed" &&
                (ContainsAnyCase(e.Message, "1") || e.Number.find('1') != std::string::npos) &&
                e.BatchId == "batch-2";
       }},
  };
  JournalReader reader(path_);
  for (const Case& c : cases) {
    const std::vector<Entry> expected = keep(c.test);
    EXPECT_EQ(Ids(ReadInPages(reader, c.query, 100)), Ids(expected)) << c.name;
    std::vector<std::int64_t> streamed;
    reader.ForEach(c.query, [&](const Entry& entry) { return streamed.push_back(entry.Id), true; });
    EXPECT_EQ(streamed, Ids(expected)) << c.name;
  }
}

// After sends, a viewer gets the rows added since its last read (wherever they
// fall in the list) and the rows it showed as posting, as they read now.
TEST_F(JournalReaderTest, ChangesSinceGiveAddedAndRecheckedRows) {
  JournalReader reader(path_);
  const std::int64_t lastId = reader.LastId();
  Journal writer(path_);
  const std::int64_t posting = writer.BeginSend(SampleSend("13912345678"));
  const std::int64_t finished = writer.BeginSend(SampleSend("13912345679"));
  writer.FinishSend(finished, Status::Sent, "0 ok");

  const JournalReader::Changes changes = reader.ChangesSince({}, lastId, 10);
  EXPECT_EQ(Ids(changes.Added), (std::vector<std::int64_t>{finished, posting}));
  EXPECT_EQ(changes.Added[1].Status, "posting");  // this process still runs
  EXPECT_EQ(changes.LastId, finished);
  EXPECT_TRUE(reader.ChangesSince({}, changes.LastId, 10).Added.empty());
  EXPECT_EQ(reader.ChangesSince({}, lastId, 1).Added.size(), 1u) << "the limit holds";
  EXPECT_EQ(
      Ids(reader.ChangesSince(Make([](Query& q) { q.Number = "13912345678"; }), lastId, 10).Added),
      std::vector<std::int64_t>{posting});

  writer.FinishSend(posting, Status::Failed, "HTTP/1.0 500 Oops.");
  const JournalReader::Changes again = reader.ChangesSince({}, changes.LastId, 10, {posting, 5});
  ASSERT_EQ(again.Rechecked.size(), 2u);
  EXPECT_EQ(again.Rechecked[0].Status, "failed");
  EXPECT_EQ(again.Rechecked[0].Result, "HTTP/1.0 500 Oops.");
  EXPECT_EQ(again.Rechecked[1].Id, 5);
  // A row that no longer matches the filter is not in the answer.
  const auto postingOnly = reader.ChangesSince(
      Make([](Query& q) { q.Statuses = {Status::Posting}; }), changes.LastId, 10, {posting});
  EXPECT_TRUE(postingOnly.Rechecked.empty());
}

TEST_F(JournalReaderTest, ACancelledReadThrowsAndTheReaderGoesOn) {
  JournalReader reader(path_);
  bool stop = true;
  reader.SetCancelCheck([&stop] { return stop; });
  EXPECT_THROW(reader.Page(Make([](Query& q) { q.Text = "no such text"; }), std::nullopt, 10),
               ReadCancelled);
  EXPECT_THROW(reader.ForEach({}, [](const Entry&) { return true; }), ReadCancelled);
  stop = false;
  EXPECT_EQ(reader.Page({}, std::nullopt, 10).size(), 10u);
}

TEST_F(JournalReaderTest, LongResultsAreCutForViewers) {
  tarvexo::journal::testing::RunSql(path_, "UPDATE sends SET result = 'abcdef你好' WHERE id = 1");
  ReaderOptions options;
  options.ResultLimit = 7;
  JournalReader cut(path_, options);
  std::string result;
  cut.ForEach(Make([](Query& q) { q.Number = "13800000001"; }),
              [&](const Entry& e) { return result = e.Result, false; });
  EXPECT_EQ(result, "abcdef你");
}

TEST(JournalReaderOpen, NamesTheFileWhenItCannotRead) {
  TempFolder folder;
  const std::string missing = folder.File("none.sqlite");
  try {
    JournalReader reader(missing);
    FAIL() << "opened";
  } catch (const JournalError& error) {
    EXPECT_EQ(error.Path, missing);
  }
}

// The export: the rows of the query, spreadsheet-safe, whole or not at all,
// readable by its owner only.
TEST_F(JournalReaderTest, CsvFileIsWrittenWholeOrNotAtAll) {
  JournalReader reader(path_);
  const Query query = Make([](Query& q) { q.Statuses = {Status::Failed}; });
  std::string expected(kUtf8ByteOrderMark);
  AppendCsvHeader(expected, CsvStyle::SpreadsheetSafe);
  std::uint64_t count = 0;
  reader.ForEach(query, [&](const Entry& e) {
    ++count;
    return AppendCsvRow(expected, e, CsvStyle::SpreadsheetSafe), true;
  });

  const std::string file = folder_.File("out.csv");
  const mode_t saved = umask(0);
  const CsvFileResult written = WriteCsvFile(reader, query, file, CsvStyle::SpreadsheetSafe);
  umask(saved);
  EXPECT_EQ(written.Rows, count);
  EXPECT_FALSE(written.Cancelled);
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Cancelled from the progress report or from the reader's check: the file
  // before stays as it was, and nothing else is left.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "before";
  const CsvFileResult stopped = WriteCsvFile(reader, {}, file, CsvStyle::Exact,
                                             [](std::uint64_t rows) { return rows < 2000; });
  EXPECT_TRUE(stopped.Cancelled);
  reader.SetCancelCheck([] { return true; });
  EXPECT_TRUE(WriteCsvFile(reader, {}, file, CsvStyle::Exact).Cancelled);
  std::ifstream before(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(before), {}), "before");
  for (const auto& item : std::filesystem::directory_iterator(folder_.Path()))
    EXPECT_FALSE(item.path().filename().string().starts_with("out.csv.")) << item.path();

  reader.SetCancelCheck({});
  EXPECT_THROW(WriteCsvFile(reader, {}, folder_.File("no/such/folder.csv"), CsvStyle::Exact),
               CsvFileError);
}

}  // namespace
}  // namespace tarvexo::journal
