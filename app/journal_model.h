// The send journal as a Qt table model, for the "发送记录" window over a
// journal of any size. It holds only the rows read so far: the first page when
// it starts, the next as the view scrolls (canFetchMore/fetchMore), each page
// read by the (started, id) key with the filter in SQL. Every read runs on a
// thread of its own with its own connection, so a filter that scans a million
// rows never stops the window; a newer filter stops the read of an older one.
// After a send, Refresh adds the rows recorded since and reads again the rows
// shown as posting, without reading the rest again.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "journal/entry.h"
#include "journal/journal_reader.h"

namespace tarvexo {

class JournalModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The columns the window has room for; the rest of a row (business id,
  // batch and line, origin) is the time's tooltip.
  enum Column { kTime, kStatus, kNumber, kMessage, kResult, kColumnCount };
  // Rows per read: a few screens.
  static constexpr int kPageRows = 200;
  // A result is shown up to this many characters; a reply may be megabytes.
  static constexpr std::size_t kShownResultChars = 2000;

  // path: the journal file (UTF-8); empty when the journal is turned off.
  explicit JournalModel(std::string path, QObject* parent = nullptr);
  ~JournalModel() override;

  // Shows the rows that match, from the top; what was shown goes.
  void SetQuery(const journal::Query& query);
  const journal::Query& Query() const { return query_; }
  // Adds the rows recorded since the last read and reads again the rows shown
  // as posting.
  void Refresh();

  const journal::Entry& EntryAt(int row) const { return rows_.at(static_cast<std::size_t>(row)); }
  // A read is under way.
  bool Busy() const { return asked_ > 0; }
  // Why the journal cannot be read; empty when it can, or when it is not
  // there yet (nothing has been sent).
  const QString& Problem() const { return problem_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 signals:
  // An answer from the reading thread has been taken in: Busy and Problem
  // may have changed.
  void ReadEnded();

 private:
  struct ReadSide;
  struct PageRead;

  void AskPage();
  void TakePage(std::uint64_t generation, PageRead read);
  void TakeChanges(std::uint64_t generation, journal::JournalReader::Changes changes,
                   std::vector<journal::RowKey> rechecked);
  void TakeFailure(std::uint64_t generation, QString problem);
  void Merge(std::vector<journal::Entry> added);
  // Runs read(reader) on the reading thread for this generation; done(result)
  // back on this one unless a newer query came first.
  template <typename Read, typename Done>
  void Ask(Read read, Done done);

  journal::Query query_;
  std::deque<journal::Entry> rows_;
  bool atEnd_ = false;
  bool pageAsked_ = false;
  std::optional<std::int64_t> lastId_;  // the highest id when the list was first read
  int asked_ = 0;                       // reads of this generation under way
  QString problem_;

  std::uint64_t generation_ = 0;
  std::shared_ptr<ReadSide> side_;
  QThread thread_;
  QObject* reading_ = nullptr;  // lives on thread_: what reads are posted to
};

// A status as the window shows it: a word, never a colour alone, and what it
// means for sending again.
QString StatusLabel(const std::string& status);
QString StatusTip(const std::string& status);

}  // namespace tarvexo
