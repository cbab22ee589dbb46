// The outcome of every row of a batch run, as a Qt table model for the
// "群发短信" window: its line, number, status and the gateway's result, in
// the order the rows ended, with a filter by status. Rows arrive in groups
// from the window's snapshots of the run; only those the filter lets through
// become rows of the model.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/batch_send_run.h"

namespace tarvexo {

struct BatchCheckResult;

class BatchResultsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kLine, kNumber, kStatus, kResult, kColumnCount };

  // What the filter lets through: every row, one outcome, or every row that
  // did not succeed (failed, not sent, unknown).
  struct Filter {
    bool NotSucceededOnly = false;
    std::optional<RowOutcome> Only;
    bool Passes(RowOutcome outcome) const;
  };

  struct Record {
    std::uint32_t Index = 0;
    RowOutcome Outcome = RowOutcome::Pending;
    QString Result;
  };

  explicit BatchResultsModel(QObject* parent = nullptr);

  // A new run of this check: no rows.
  void Reset(std::shared_ptr<const BatchCheckResult> check);
  void Add(std::vector<EndedRow>& ended);
  void SetFilter(Filter filter);

  const std::vector<Record>& Records() const { return records_; }
  const std::shared_ptr<const BatchCheckResult>& Check() const { return check_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::shared_ptr<const BatchCheckResult> check_;
  std::vector<Record> records_;
  std::vector<std::uint32_t> shown_;  // into records_
  Filter filter_;
};

}  // namespace tarvexo
