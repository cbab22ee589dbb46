// A journal edited by hand: NULLs, values of the wrong type, words the program
// does not know, a huge message. Listed without a crash, showing what it can.
#include <gtest/gtest.h>

#include "journal/csv_export.h"
#include "journal/journal.h"
#include "journal_fixture.h"

namespace tarvexo::journal {
namespace {

using testing::RunSql;
using testing::TempFolder;

TEST(JournalHandEdited, ListsWhatItCan) {
  TempFolder folder;
  const std::string path = folder.File("edited.sqlite");
  // The table as a person might rebuild it: no types, no constraints.
  RunSql(path,
         "CREATE TABLE sends (id INTEGER PRIMARY KEY, started, finished, origin, gateway_url, "
         "account, number, message, business_id, status, result, batch_id, batch_line, pid, "
         "process_stamp);"
         "PRAGMA user_version = 1;"
         "INSERT INTO sends (id) VALUES (1);"
         "INSERT INTO sends VALUES (2, 20240301, 3.5, x'00ff', NULL, NULL, 13800138000, "
         "  x'e4b8ade6968780ff', NULL, 'delivered', 42, 7, 'line seven', 'pid', NULL);"
         "INSERT INTO sends (id, started, status, message, pid) VALUES "
         "  (3, '2024-03-01T00:00:00.000Z', 'posting', zeroblob(0), -5);"
         "INSERT INTO sends (id, started, status, message) VALUES "
         "  (4, '2024-03-02T00:00:00.000Z', 'sent', printf('%.*c', 3000000, 'x'));");

  Journal journal(path, Journal::Mode::Read);
  const std::vector<Entry> rows = journal.List();
  ASSERT_EQ(rows.size(), 4u);
  std::map<std::int64_t, Entry> byId;
  for (const Entry& row : rows) byId[row.Id] = row;

  EXPECT_EQ(byId[1].Started, "");
  EXPECT_EQ(byId[1].Status, "");
  EXPECT_FALSE(byId[1].ProcessId.has_value());

  const Entry& odd = byId[2];
  EXPECT_EQ(odd.Started, "20240301");
  EXPECT_EQ(odd.Finished, "3.5");
  EXPECT_EQ(odd.Origin, std::string("\0\xff", 2));
  EXPECT_EQ(odd.Number, "13800138000");
  EXPECT_EQ(odd.Message, "中文\x80\xff");
  EXPECT_EQ(odd.Status, "delivered");
  EXPECT_EQ(odd.Result, "42");
  EXPECT_EQ(odd.BatchId, "7");
  EXPECT_FALSE(odd.BatchLine.has_value());
  EXPECT_FALSE(odd.ProcessId.has_value());

  EXPECT_EQ(byId[3].Status, "unknown") << "no such process";
  EXPECT_EQ(byId[4].Message.size(), 3000000u);

  for (const Entry& row : rows) EXPECT_FALSE(CsvRow(row).empty());
}

}  // namespace
}  // namespace tarvexo::journal
