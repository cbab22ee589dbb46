#include "app/journal_model.h"

#include <QDateTime>
#include <algorithm>
#include <filesystem>

#include "journal/journal.h"
#include "journal/status_text.h"

namespace tarvexo {

namespace {

// A cell shows one line of this many characters at most; its tooltip more.
constexpr int kShownChars = 300;
constexpr int kTipChars = 2000;

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString FromUtf8(const std::string& text, int chars) {
  // A UTF-8 character is at most four bytes: cut the bytes first, then the characters.
  const std::size_t bytes = std::min(text.size(), static_cast<std::size_t>(chars) * 4);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(bytes)).left(chars);
}

// Local time to the second for a stamp the journal wrote; anything else as stored.
QString LocalTime(const std::string& stamp) {
  const auto when = journal::ParseUtcMilliTime(stamp);
  if (!when) return FromUtf8(stamp);
  return QDateTime::fromMSecsSinceEpoch(when->time_since_epoch().count())
      .toLocalTime()
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Line breaks shown as marks, so each entry keeps to one row.
QString OneLine(const std::string& text) {
  QString shown = FromUtf8(text, kShownChars);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
  shown.replace(QLatin1Char('\n'), QStringLiteral("↵"));
  shown.replace(QLatin1Char('\r'), QStringLiteral("↵"));
  return shown;
}

// What a row holds beyond its columns.
QString Details(const journal::Entry& entry) {
  QString details = QStringLiteral("业务号：") + FromUtf8(entry.BusinessId, kShownChars);
  if (!entry.BatchId.empty()) {
    details += QStringLiteral("\n批次：") + FromUtf8(entry.BatchId, kShownChars);
    if (entry.BatchLine) details += QStringLiteral("（第 %1 行）").arg(*entry.BatchLine);
  }
  details += QStringLiteral("\n来源：") + FromUtf8(entry.Origin, kShownChars);
  return details;
}

// The first row of rows that does not stand above key.
std::deque<journal::Entry>::iterator PlaceOf(std::deque<journal::Entry>& rows,
                                             const journal::RowKey& key) {
  return std::partition_point(rows.begin(), rows.end(), [&key](const journal::Entry& row) {
    return journal::Above(journal::KeyOf(row), key);
  });
}

}  // namespace

QString StatusLabel(const std::string& status) {
  const journal::StatusText* text = journal::FindStatusText(status);
  return text ? QString::fromUtf8(text->Label.data(), static_cast<qsizetype>(text->Label.size()))
              : FromUtf8(status);
}

QString StatusTip(const std::string& status) {
  const journal::StatusText* text = journal::FindStatusText(status);
  return text ? QString::fromUtf8(text->Tip.data(), static_cast<qsizetype>(text->Tip.size()))
              : QString();
}

// What the reading thread owns: the reader, opened at the first read (and
// again after a failure), and the generation it works for.
struct JournalModel::ReadSide {
  std::string path;
  // The generation of the newest query: a read of an older one stops.
  std::atomic<std::uint64_t> wanted{0};
  std::uint64_t running = 0;  // the generation of the read under way
  std::unique_ptr<journal::JournalReader> reader;

  journal::JournalReader& Reader() {
    if (!reader) {
      journal::ReaderOptions options;
      options.ResultLimit = kShownResultChars;
      reader = std::make_unique<journal::JournalReader>(path, options);
      reader->SetCancelCheck([this] { return wanted.load(std::memory_order_relaxed) != running; });
    }
    return *reader;
  }
};

struct JournalModel::PageRead {
  std::vector<journal::Entry> rows;
  std::optional<std::int64_t> lastId;  // read before the first page
};

JournalModel::JournalModel(std::string path, QObject* parent)
    : QAbstractTableModel(parent), side_(std::make_shared<ReadSide>()) {
  side_->path = std::move(path);
  thread_.setObjectName(QStringLiteral("journal reader"));
  reading_ = new QObject;
  reading_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, reading_, &QObject::deleteLater);
  thread_.start();
  SetQuery({});
}

JournalModel::~JournalModel() {
  side_->wanted = ~std::uint64_t{0};  // stops the read under way
  thread_.quit();
  thread_.wait();
}

template <typename Read, typename Done>
void JournalModel::Ask(Read read, Done done) {
  ++asked_;
  const std::uint64_t generation = generation_;
  QMetaObject::invokeMethod(
      reading_,
      [this, side = side_, generation, read, done] {
        if (side->wanted.load() != generation) return;  // a newer query came first
        side->running = generation;
        QString problem;
        try {
          auto result = read(side->Reader());
          // Back on the window's thread; the model outlives this thread.
          QMetaObject::invokeMethod(
              this, [generation, done, result] { done(generation, result); }, Qt::QueuedConnection);
          return;
        } catch (const journal::ReadCancelled&) {
          return;
        } catch (const journal::JournalError& error) {
          problem = QString::fromUtf8(error.what());
        } catch (const std::exception& error) {
          problem = QString::fromUtf8(error.what());
        }
        side->reader.reset();
        // No file yet only means nothing has been sent; anything else is shown.
        std::error_code unreadable;
        if (!std::filesystem::exists(side->path, unreadable) && !unreadable)
          problem.clear();
        else
          problem = QStringLiteral("无法读取发送记录 ") + problem;
        QMetaObject::invokeMethod(
            this, [this, generation, problem] { TakeFailure(generation, problem); },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void JournalModel::SetQuery(const journal::Query& query) {
  beginResetModel();
  // A million rows take a while to free: the reading thread does it.
  auto old = std::make_shared<std::deque<journal::Entry>>(std::move(rows_));
  rows_.clear();
  QMetaObject::invokeMethod(
      reading_, [old] { old->clear(); }, Qt::QueuedConnection);
  query_ = query;
  atEnd_ = side_->path.empty();
  pageAsked_ = false;
  lastId_.reset();
  asked_ = 0;
  problem_.clear();
  side_->wanted = ++generation_;
  endResetModel();
  AskPage();
  emit ReadEnded();
}

void JournalModel::AskPage() {
  if (pageAsked_ || atEnd_) return;
  pageAsked_ = true;
  std::optional<journal::RowKey> after;
  if (!rows_.empty()) after = journal::KeyOf(rows_.back());
  const bool first = !lastId_;
  Ask(
      [query = query_, after, first](journal::JournalReader& reader) {
        PageRead read;
        // The last id before the page: a row added between the two is
        // above it, so the next refresh finds it.
        if (first) read.lastId = reader.LastId();
        read.rows = reader.Page(query, after, kPageRows);
        return read;
      },
      [this](std::uint64_t generation, const PageRead& read) { TakePage(generation, read); });
}

void JournalModel::TakePage(std::uint64_t generation, PageRead read) {
  if (generation != generation_) return;
  --asked_;
  pageAsked_ = false;
  if (read.lastId) lastId_ = read.lastId;
  atEnd_ = read.rows.size() < static_cast<std::size_t>(kPageRows);
  if (!read.rows.empty()) {
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(read.rows.size()) - 1);
    std::move(read.rows.begin(), read.rows.end(), std::back_inserter(rows_));
    endInsertRows();
  }
  emit ReadEnded();
}

void JournalModel::Refresh() {
  if (side_->path.empty()) return;
  // Never read yet (no file, a failure, or the first page still on its way):
  // from the top.
  if (!lastId_) return SetQuery(query_);
  std::vector<journal::RowKey> posting;
  std::vector<std::int64_t> ids;
  for (const journal::Entry& row : rows_) {
    if (row.Status != journal::StatusWord(journal::Status::Posting)) continue;
    posting.push_back(journal::KeyOf(row));
    ids.push_back(row.Id);
  }
  Ask(
      [query = query_, since = *lastId_, ids](journal::JournalReader& reader) {
        return reader.ChangesSince(query, since, kPageRows + 1, ids);
      },
      [this, posting](std::uint64_t generation, const journal::JournalReader::Changes& changes) {
        TakeChanges(generation, changes, posting);
      });
}

void JournalModel::TakeChanges(std::uint64_t generation, journal::JournalReader::Changes changes,
                               std::vector<journal::RowKey> rechecked) {
  if (generation != generation_) return;
  --asked_;
  // More than a page at once (another program's batch): from the top.
  if (changes.Added.size() > static_cast<std::size_t>(kPageRows)) return SetQuery(query_);
  lastId_ = std::max(*lastId_, changes.LastId);
  for (const journal::RowKey& key : rechecked) {
    const auto place = PlaceOf(rows_, key);
    if (place == rows_.end() || journal::KeyOf(*place) != key) continue;
    const int row = static_cast<int>(place - rows_.begin());
    const auto now =
        std::find_if(changes.Rechecked.begin(), changes.Rechecked.end(),
                     [&key](const journal::Entry& entry) { return entry.Id == key.Id; });
    if (now == changes.Rechecked.end()) {  // it no longer matches the filter
      beginRemoveRows(QModelIndex(), row, row);
      rows_.erase(place);
      endRemoveRows();
    } else {
      *place = std::move(*now);
      emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
    }
  }
  Merge(std::move(changes.Added));
  emit ReadEnded();
}

// Puts rows added since the last read (in list order) where they belong:
// most above the rows shown, in one insertion; a row with an older start
// where it sorts, unless a page still to come will bring it.
void JournalModel::Merge(std::vector<journal::Entry> added) {
  auto rest = added.begin();
  if (!rows_.empty()) {
    const journal::RowKey top = journal::KeyOf(rows_.front());
    rest = std::partition_point(added.begin(), added.end(), [&top](const journal::Entry& row) {
      return journal::Above(journal::KeyOf(row), top);
    });
    if (rest != added.begin()) {
      beginInsertRows(QModelIndex(), 0, static_cast<int>(rest - added.begin()) - 1);
      for (auto row = std::make_reverse_iterator(rest); row != added.rend(); ++row)
        rows_.push_front(std::move(*row));
      endInsertRows();
    }
  }
  for (; rest != added.end(); ++rest) {
    const journal::RowKey key = journal::KeyOf(*rest);
    const auto place = PlaceOf(rows_, key);
    if (place != rows_.end() && journal::KeyOf(*place) == key) continue;  // shown already
    if (place == rows_.end() && !atEnd_) continue;
    const int row = static_cast<int>(place - rows_.begin());
    beginInsertRows(QModelIndex(), row, row);
    rows_.insert(place, std::move(*rest));
    endInsertRows();
  }
}

void JournalModel::TakeFailure(std::uint64_t generation, QString problem) {
  if (generation != generation_) return;
  --asked_;
  pageAsked_ = false;
  atEnd_ = true;
  problem_ = std::move(problem);
  emit ReadEnded();
}

int JournalModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int JournalModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant JournalModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const journal::Entry& entry = rows_[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case kTime:
        return LocalTime(entry.Started);
      case kStatus:
        return StatusLabel(entry.Status);
      case kNumber:
        return FromUtf8(entry.Number, kShownChars);
      case kMessage:
        return OneLine(entry.Message);
      case kResult:
        return OneLine(entry.Result);
    }
  } else if (role == Qt::ToolTipRole) {
    switch (index.column()) {
      case kTime:
        return Details(entry);
      case kStatus:
        return StatusTip(entry.Status);
      case kMessage:
        return FromUtf8(entry.Message, kTipChars);
      case kResult:
        return FromUtf8(entry.Result, kTipChars);
    }
  }
  return {};
}

QVariant JournalModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char16_t* const kHeadings[kColumnCount] = {u"时间", u"状态", u"号码", u"内容",
                                                          u"结果"};
  return section >= 0 && section < kColumnCount ? QString::fromUtf16(kHeadings[section])
                                                : QVariant();
}

bool JournalModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && !atEnd_;
}

void JournalModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid()) AskPage();
}

}  // namespace tarvexo
