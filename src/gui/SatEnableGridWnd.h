#pragma once
// The satellite activation grid of the receiver modes dialog: two rows of 16
// check cells, satellites 1 to 16 and 17 to 32, each under a header row with
// the satellite numbers. A checked cell is a satellite the receiver may use.
// Cells of the satellites tracked now, and of those tracked earlier in the
// run, are tinted.

#include <QColor>
#include <QWidget>
#include <cstdint>

namespace qor32 {

class CSatEnableGridWnd : public QWidget {
  Q_OBJECT

 public:
  // The grid kit's name for the window class, kept as the object name.
  static constexpr const char* kClassName = "CSatEnableGridWnd";

  explicit CSatEnableGridWnd(QWidget* parent = nullptr);

  void SetMask(std::uint32_t mask);
  std::uint32_t Mask() const { return mask_; }
  // The satellites shown now, and every one shown since the run began.
  void SetMarks(std::uint32_t tracked, std::uint32_t everTracked);
  // A read-only grid ignores clicks and the space bar; the arrows still move.
  void SetReadOnly(bool readOnly);
  bool ReadOnly() const { return readOnly_; }

  // What a cell holds: "1" for an included satellite, "0" otherwise.
  QString CellText(int satellite) const;
  // The background of a check cell: the mark colours or the base colour.
  QColor CellColour(int satellite) const;
  int CurrentSatellite() const { return current_; }
  // Where a check cell is drawn, for tests that click it.
  QRect CellRect(int row, int column) const;

  static QColor TrackedColour();
  static QColor EverTrackedColour();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void MaskChanged(std::uint32_t mask);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void Toggle(int satellite);
  int CellHeight() const;
  int CellWidth() const;
  int LabelWidth() const;

  std::uint32_t mask_ = 0xFFFFFFFFu;
  std::uint32_t tracked_ = 0;
  std::uint32_t everTracked_ = 0;
  bool readOnly_ = false;
  int current_ = 1;
};

}  // namespace qor32
