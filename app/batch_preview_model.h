// What a checked batch file will send, as a Qt table model for the "群发短信"
// window: one row per row to send (its line in the file, the number as sent,
// the SMS it takes, the message as sent). It holds no copy of the rows: each
// cell is read from the checked file when the view asks, and the view is
// given a page of rows at a time as it scrolls (canFetchMore/fetchMore), so a
// file of a million rows costs the window's thread one page.
#pragma once

#include <QAbstractTableModel>

#include <memory>

namespace tarvexo {

struct BatchCheckResult;

class BatchPreviewModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kLine, kNumber, kSegments, kMessage, kColumnCount };
  // Rows handed to the view at a time: a few screens.
  static constexpr int kPageRows = 500;

  explicit BatchPreviewModel(QObject* parent = nullptr);
  ~BatchPreviewModel() override;

  // Shows the rows to send of a check (none when null or failed), from the top.
  void SetCheck(std::shared_ptr<const BatchCheckResult> check);
  const std::shared_ptr<const BatchCheckResult>& Check() const { return check_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  std::size_t Available() const;

  std::shared_ptr<const BatchCheckResult> check_;
  int shown_ = 0;
};

}  // namespace tarvexo
