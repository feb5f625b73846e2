#pragma once
// The satellites grid of the main form, 9 columns. Row 1 holds the four
// sort buttons and the scale of the signal bars, the satellite rows one
// satellite each (PRN, elevation, rising/setting arrow, azimuth, signal, and
// a signal bar over columns 6 to 9 with the satellite's status as its
// caption; the first 16 always, the rest while they hold a satellite), then
// the visible and tracked counts and the receiver status, DOP and DGPS
// lines. Rows and columns are numbered from 1 as the rest of the program
// knows them (SatelliteRows.h).
//
// A model holds the texts and a delegate paints them; a cell that changes
// is the only one repainted.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <array>

#include "model/SatelliteRows.h"

namespace qor32 {

class CSatsGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Role : int {
    kCaptionRole = Qt::UserRole + 1,  // the text drawn on a signal bar
    kKindRole,                        // CellKind
    kPressedRole,                     // a pressed header button
  };
  enum class CellKind : int { Button, Scale, Value, Arrow, Bar, Summary };

  explicit CSatsGridModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // True when the text differed and was written; only that cell is told.
  bool SetCellText(int row, int column, const QString& text);
  QString CellText(int row, int column) const;
  bool SetCaption(int row, const QString& text);
  QString Caption(int row) const;

  bool SetPressed(int column, bool pressed);
  bool IsPressed(int column) const;

  static CellKind KindOf(int row, int column);
  // The model index of a grid cell (1-based row and column).
  QModelIndex CellIndex(int row, int column) const { return index(row - 1, column - 1); }

 private:
  static bool InGrid(int row, int column) {
    return row >= 1 && row <= kSatelliteGridRows && column >= 1 && column <= kSatelliteGridColumns;
  }

  std::array<std::array<QString, kSatelliteGridColumns + 1>, kSatelliteGridRows + 1> cells_;
  std::array<QString, kLastSatelliteRow + 1> captions_;
  std::array<bool, kSatelliteGridColumns + 1> pressed_{};
};

class CSatsGridDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class CSatsDataGrid : public QTableView {
  Q_OBJECT

 public:
  explicit CSatsDataGrid(QWidget* parent = nullptr);

  CSatsGridModel& Model() { return model_; }
  const CSatsGridModel& Model() const { return model_; }

  // Writes the text when it differs from the cell's: 1 then, 0 otherwise.
  int SetCellText(int row, int column, const QString& text);
  // The cells and captions that the engine found changed.
  void ApplyRows(const SatelliteRows& rows);

  // The header buttons (columns 1, 2, 4, 5).
  void PressButton(int column);
  void ReleaseButton(int column);
  bool IsPressed(int column) const { return model_.IsPressed(column); }
  // Presses the button of a stored sort mode (none for mode 4).
  void SetSortMode(int mode);
  int SortMode() const;
  // A completed click on a button (or the space key on it) toggles it.
  void OnButtonClicked(int row, int column);

  // The pixel rectangle of a cell (merged cells give their whole area).
  QRect CellRect(int row, int column) const;
  int CurrentColumn() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The user chose a sort order; mode 4 is the decoded order.
  void SortModeChanged(int mode);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FitColumns();
  void FitRows();
  void ShowSatelliteRows();
  int ShownRowCount() const;
  int RowHeight() const;
  // Grid row and column under a point, or {0, 0}.
  std::pair<int, int> CellAt(const QPoint& point) const;
  void MoveAmongButtons(int step);

  CSatsGridModel model_;
  CSatsGridDelegate delegate_;
  int pressedDownColumn_ = 0;  // the button the mouse went down on
};

}  // namespace qor32
