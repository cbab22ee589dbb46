// The journal's table model over a few thousand rows made in SQL: pages at
// their edges, filters, rows added after a refresh, and the status words.
#include "app/journal_model.h"

#include <sqlite3.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <set>

#include "journal/journal.h"
#include "journal/status_text.h"
#include "support/journal_rows.h"
#include "window_test_registry.h"

namespace tarvexo::window_test {

namespace {

constexpr int kRows = 3001;

std::vector<std::int64_t> Ids(const JournalModel& model) {
  std::vector<std::int64_t> ids;
  for (int row = 0; row < model.rowCount(); ++row) ids.push_back(model.EntryAt(row).Id);
  return ids;
}

std::vector<std::int64_t> Ids(const std::vector<journal::Entry>& entries) {
  std::vector<std::int64_t> ids;
  for (const auto& entry : entries) ids.push_back(entry.Id);
  return ids;
}

journal::NewSend Send(const std::string& number) {
  journal::NewSend send;
  send.Origin = "window";
  send.GatewayUrl = "http://gw/sdk/send";
  send.Number = number;
  send.Message = "new";
  return send;
}

}  // namespace

class JournalModelTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<QTemporaryDir> folder_;

  std::string PathOf(const char* name) const {
    return folder_->filePath(QString::fromLatin1(name)).toStdString();
  }
  std::string Journal(int rows) const {
    const std::string path = PathOf("j.sqlite");
    testing::AddJournalRows(path, rows);
    return path;
  }
  // Waits until the model has no read under way.
  static bool Settled(const JournalModel& model) {
    return QTest::qWaitFor([&model] { return !model.Busy(); }, 10000);
  }
  // Fetches pages as a view scrolled to the end would.
  static void FetchAll(JournalModel& model) {
    while (model.canFetchMore({})) {
      model.fetchMore({});
      QVERIFY(Settled(model));
    }
  }

 private slots:
  void init() {
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
  }
  void cleanup() { folder_.reset(); }

  // The first page alone at the start; the rest as the view asks, joining up
  // to the whole list, also for journals of exactly a page and of none.
  void pagesAtTheEdges() {
    const struct {
      int rows;
      int firstPage;
    } cases[] = {{kRows, JournalModel::kPageRows},
                 {JournalModel::kPageRows, JournalModel::kPageRows},
                 {JournalModel::kPageRows - 1, JournalModel::kPageRows - 1},
                 {0, 0}};
    for (const auto& c : cases) {
      folder_ = std::make_unique<QTemporaryDir>();
      const std::string path = Journal(c.rows);
      JournalModel model(path);
      QVERIFY(Settled(model));
      QCOMPARE(model.rowCount(), c.firstPage);
      QCOMPARE(model.canFetchMore({}), c.firstPage == JournalModel::kPageRows);
      FetchAll(model);
      QCOMPARE(Ids(model), Ids(journal::Journal(path, journal::Journal::Mode::Read).List()));
      QVERIFY(model.Problem().isEmpty());
    }
    // No file yet: nothing to show, and nothing wrong.
    JournalModel none(PathOf("none.sqlite"));
    QVERIFY(Settled(none));
    QCOMPARE(none.rowCount(), 0);
    QVERIFY(none.Problem().isEmpty());
    QVERIFY(!none.canFetchMore({}));
  }

  // The filter runs in the reader; a newer one replaces an older one still
  // reading.
  void filtersReplaceTheRows() {
    const std::string path = Journal(kRows);
    JournalModel model(path);
    journal::Query older;
    older.Text = "no such text";
    model.SetQuery(older);
    journal::Query query;
    query.Text = "MESSAGE 12";
    query.Statuses = {journal::Status::Sent, journal::Status::Unknown};
    model.SetQuery(query);
    QVERIFY(Settled(model));
    FetchAll(model);
    journal::JournalReader reader(path);
    QCOMPARE(Ids(model), Ids(reader.Page(query, std::nullopt, kRows)));
    QVERIFY(model.rowCount() > 0);
    for (int row = 0; row < model.rowCount(); ++row)
      QVERIFY(model.EntryAt(row).Message.starts_with("message 12"));
  }

  // A refresh puts new rows in without reading the rest again, and shows the
  // outcome of a row it showed as posting.
  void aRefreshAddsNewRowsAndOutcomes() {
    const std::string path = Journal(kRows);
    JournalModel model(path);
    QVERIFY(Settled(model));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    journal::Journal writer(path);
    const std::int64_t posting = writer.BeginSend(Send("13900000001"));
    model.Refresh();
    QVERIFY(Settled(model));
    QCOMPARE(model.rowCount(), JournalModel::kPageRows + 1);
    QCOMPARE(model.EntryAt(0).Id, posting);
    QCOMPARE(model.data(model.index(0, JournalModel::kStatus)).toString(),
             QStringLiteral("发送中"));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted[0][1].toInt(), 0);
    QCOMPARE(inserted[0][2].toInt(), 0);

    writer.FinishSend(posting, journal::Status::Sent, "0 发送成功");
    const std::int64_t next = writer.BeginSend(Send("13900000002"));
    writer.FinishSend(next, journal::Status::Failed, "HTTP/1.0 500 Oops.");
    model.Refresh();
    QVERIFY(Settled(model));
    QCOMPARE(model.EntryAt(0).Id, next);
    QCOMPARE(model.EntryAt(1).Id, posting);
    QCOMPARE(model.data(model.index(1, JournalModel::kStatus)).toString(),
             QStringLiteral("已发送"));
    QCOMPARE(model.data(model.index(1, JournalModel::kResult)).toString(),
             QStringLiteral("0 发送成功"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(resets.size(), 0);

    // A row that starts among those not read yet comes with its page, once.
    journal::JournalReader reader(path);
    const std::string middle = reader.Page({}, std::nullopt, 1500).back().Started;
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const std::string insert =
        "INSERT INTO sends (started, origin, gateway_url, account, number, message, business_id, "
        "status, pid) VALUES ('" +
        middle +
        "', 'window', '', '', '13900000003', 'late', '', "
        "'sent', 1)";
    QCOMPARE(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    model.Refresh();
    QVERIFY(Settled(model));
    QCOMPARE(model.rowCount(), JournalModel::kPageRows + 2);
    FetchAll(model);
    const std::vector<std::int64_t> ids = Ids(model);
    QCOMPARE(Ids(journal::Journal(path, journal::Journal::Mode::Read).List()), ids);
    QCOMPARE(std::set<std::int64_t>(ids.begin(), ids.end()).size(), ids.size());
    QCOMPARE(resets.size(), 0);
  }

  // Each status shows its word and, as its tooltip, what it means for sending
  // again, from the table sms-journal shares; a posting row of a process that
  // has ended reads unknown.
  void statusWordsAndTips() {
    const std::string path = Journal(5);
    JournalModel model(path);
    QVERIFY(Settled(model));
    QCOMPARE(model.rowCount(), 5);
    for (int row = 0; row < model.rowCount(); ++row) {
      const std::string& word = model.EntryAt(row).Status;
      const journal::StatusText* text = journal::FindStatusText(word);
      QVERIFY(text);
      const QModelIndex cell = model.index(row, JournalModel::kStatus);
      QCOMPARE(model.data(cell).toString(),
               QString::fromUtf8(text->Label.data(), text->Label.size()));
      QCOMPARE(model.data(cell, Qt::ToolTipRole).toString(),
               QString::fromUtf8(text->Tip.data(), text->Tip.size()));
      QVERIFY(word != "posting");
    }
    QCOMPARE(StatusLabel("not-sent"), QStringLiteral("未发出"));
    QCOMPARE(StatusLabel("delivered"), QStringLiteral("delivered"));
    QCOMPARE(model.headerData(JournalModel::kResult, Qt::Horizontal).toString(),
             QStringLiteral("结果"));
  }
};

WINDOW_TEST_CLASS(JournalModelTest);

}  // namespace tarvexo::window_test

#include "journal_model_test.moc"
