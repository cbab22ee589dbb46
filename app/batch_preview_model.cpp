/*
 * Presents the rows to send of a check as a table that grows a page at a time. shown_ counts how
 * many entries of check_->ToSend the view has been given: SetCheck resets it to one page and
 * fetchMore grows it by a page. data maps a view row through ToSend to a row of the batch file and
 * reads the line, segment count, duplicate note, number or message from that row on each call.
 */
#include "app/batch_preview_model.h"

#include <algorithm>

#include "app/batch_check_worker.h"
#include "text/ascii.h"

namespace tarvexo {

namespace {

// A cell shows one line of this many characters at most; its tooltip more.
constexpr int kShownChars = 300;
constexpr int kTipChars = 2000;

QString FromUtf8(std::string_view text, int chars) {
  // A UTF-8 character is at most four bytes: cut the bytes first, then the characters.
  const std::size_t bytes = std::min(text.size(), static_cast<std::size_t>(chars) * 4);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(bytes)).left(chars);
}

// Line breaks shown as marks, so each message keeps to one row.
QString OneLine(std::string_view text) {
  QString shown = FromUtf8(text, kShownChars);
  // CR LF is replaced first so the pair becomes one mark, not two.
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("↵"));
  shown.replace(QLatin1Char('\n'), QStringLiteral("↵"));
  shown.replace(QLatin1Char('\r'), QStringLiteral("↵"));
  return shown;
}

QString DuplicateNote(std::size_t earlierLine) {
  return QStringLiteral("与第 %1 行的号码和内容相同，仍会发送（可选“跳过重复的行”）")
      .arg(earlierLine);
}

}  // namespace

BatchPreviewModel::BatchPreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

BatchPreviewModel::~BatchPreviewModel() = default;

std::size_t BatchPreviewModel::Available() const {
  // No rows when there is no check or its Batch is null (failed or cancelled).
  return check_ && check_->Batch ? check_->ToSend.size() : 0;
}

void BatchPreviewModel::SetCheck(std::shared_ptr<const BatchCheckResult> check) {
  beginResetModel();
  check_ = std::move(check);
  // The first page: with 1200 rows to send, 500 are shown.
  shown_ = static_cast<int>(std::min<std::size_t>(Available(), kPageRows));
  endResetModel();
}

int BatchPreviewModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : shown_;
}

int BatchPreviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

bool BatchPreviewModel::canFetchMore(const QModelIndex& parent) const {
  // Only the top level grows; there are no child rows.
  return !parent.isValid() && static_cast<std::size_t>(shown_) < Available();
}

void BatchPreviewModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  const std::size_t rest = Available() - static_cast<std::size_t>(shown_);
  // With 1200 available and 1000 shown, rest is 200, so rows 1000 to 1199 are inserted.
  const int more = static_cast<int>(std::min<std::size_t>(rest, kPageRows));
  beginInsertRows({}, shown_, shown_ + more - 1);
  shown_ += more;
  endInsertRows();
}

QVariant BatchPreviewModel::data(const QModelIndex& index, int role) const {
  // shown_ is above zero only when check_ and its Batch exist, so the dereferences below rely on
  // this row check.
  if (!index.isValid() || index.row() >= shown_) return {};
  const BatchFile& batch = *check_->Batch;
  // A view row is an index into ToSend, which holds the row's index in the batch file.
  const std::size_t row = check_->ToSend[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  if (role == Qt::TextAlignmentRole) {
    if (column == kLine || column == kSegments)
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
  }
  // Line and segment count are read without building the row.
  if (role == Qt::DisplayRole && column == kLine) return static_cast<qulonglong>(batch.Line(row));
  if (role == Qt::DisplayRole && column == kSegments)
    return static_cast<qulonglong>(batch.Segments(row));
  if (role == Qt::ToolTipRole && column != kMessage) {
    // DuplicateOf gives the earlier line with the same number and message, or 0 when there is
    // none; the note goes on every column except the message.
    const std::size_t earlier = batch.DuplicateOf(row);
    return earlier == 0 ? QVariant() : QVariant(DuplicateNote(earlier));
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  // The number and the message need the row itself (a template is filled).
  const BatchRow whole = batch.Row(row);
  if (column == kNumber) return FromUtf8(whole.Number, kShownChars);
  // The message as it goes out: blanks and control bytes at its ends trimmed.
  const std::string_view sent = text::TrimControlsAndSpaces(whole.Message);
  // The tooltip gets up to 2000 characters of the message, with its line breaks kept.
  if (role == Qt::ToolTipRole) return FromUtf8(sent, kTipChars);
  return OneLine(sent);
}

QVariant BatchPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kLine: return QStringLiteral("行");
    case kNumber: return QStringLiteral("号码");
    case kSegments: return QStringLiteral("短信条数");
    case kMessage: return QStringLiteral("内容");
    default: return {};
  }
}

}  // namespace tarvexo
