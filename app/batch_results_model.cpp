/*
 * Keeps every ended row of a run in records_, in the order it arrived, and shows a filtered subset
 * through shown_, a list of indexes into records_. Add appends rows and tells the view only of new
 * rows the filter lets through. SetFilter rebuilds shown_ under a model reset, and Reset drops
 * every record for a new check. data reads the line and number from the checked batch file, and
 * the status and result from the record.
 */
#include "app/batch_results_model.h"

#include <QColor>

#include "app/batch_check_worker.h"

namespace tarvexo {

namespace {

// A cell shows this many characters of a result at most; its tooltip more.
constexpr int kShownChars = 300;
constexpr int kTipChars = 2000;

// Succeeded outcomes get one colour, failed and unknown ones another; any other outcome gets an
// invalid colour, which data turns into no value so the view's default applies.
QColor ColourOf(RowOutcome outcome) {
  switch (outcome) {
    case RowOutcome::Sent:
    case RowOutcome::SentBefore: return QColor(0x1b, 0x5e, 0x20);
    case RowOutcome::Failed:
    case RowOutcome::Unknown:
    case RowOutcome::UnknownBefore: return QColor(0xb0, 0x00, 0x20);
    default: return {};
  }
}

}  // namespace

bool BatchResultsModel::Filter::Passes(RowOutcome outcome) const {
  // NotSucceededOnly overrides Only.
  if (NotSucceededOnly) return NotSucceeded(outcome);
  return !Only || *Only == outcome;
}

BatchResultsModel::BatchResultsModel(QObject* parent) : QAbstractTableModel(parent) {}

void BatchResultsModel::Reset(std::shared_ptr<const BatchCheckResult> check) {
  beginResetModel();
  check_ = std::move(check);
  records_.clear();
  shown_.clear();
  endResetModel();
}

void BatchResultsModel::Add(std::vector<EndedRow>& ended) {
  const auto first = static_cast<int>(shown_.size());
  for (EndedRow& row : ended) {
    // The index is taken before the record is appended, so it is the new record's position.
    if (filter_.Passes(row.Outcome)) shown_.push_back(static_cast<std::uint32_t>(records_.size()));
    // Every record is kept, even one filtered out, so a later SetFilter can show it.
    records_.push_back({row.Index, row.Outcome, QString::fromStdString(row.Result)});
  }
  const auto last = static_cast<int>(shown_.size());
  // When no new row passes the filter, the view is not told of any insert.
  if (last == first) return;
  beginInsertRows({}, first, last - 1);
  endInsertRows();
}

void BatchResultsModel::SetFilter(Filter filter) {
  beginResetModel();
  filter_ = filter;
  shown_.clear();
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (filter_.Passes(records_[i].Outcome)) shown_.push_back(static_cast<std::uint32_t>(i));
  endResetModel();
}

int BatchResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int BatchResultsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant BatchResultsModel::data(const QModelIndex& index, int role) const {
  // Without a checked batch there is nothing to read the line or number from.
  if (!index.isValid() || index.row() >= rowCount() || !check_ || !check_->Batch) return {};
  const Record& record = records_[shown_[static_cast<std::size_t>(index.row())]];
  const BatchFile& batch = *check_->Batch;
  const int column = index.column();
  if (role == Qt::TextAlignmentRole && column == kLine)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role == Qt::ForegroundRole && column == kStatus) {
    const QColor colour = ColourOf(record.Outcome);
    return colour.isValid() ? QVariant(colour) : QVariant();
  }
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (column) {
    case kLine: return static_cast<qulonglong>(batch.Line(record.Index));
    case kNumber: {
      // Row builds the row to get the number as sent.
      const std::string_view number = batch.Row(record.Index).Number;
      return QString::fromUtf8(number.data(), static_cast<qsizetype>(number.size()))
          .left(kShownChars);
    }
    case kStatus: return QString::fromUtf8(OutcomeText(record.Outcome));
    case kResult:
      // The tooltip gets up to 2000 characters, the cell 300.
      return record.Result.left(role == Qt::ToolTipRole ? kTipChars : kShownChars);
    default: return {};
  }
}

QVariant BatchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kLine: return QStringLiteral("行");
    case kNumber: return QStringLiteral("号码");
    case kStatus: return QStringLiteral("状态");
    case kResult: return QStringLiteral("结果");
    default: return {};
  }
}

}  // namespace tarvexo
