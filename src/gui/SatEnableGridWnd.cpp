#include "gui/SatEnableGridWnd.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <optional>

#include "receiver/RxModeRules.h"

namespace qor32 {
namespace {

constexpr int kRows = 4;      // header, check cells, header, check cells
constexpr int kColumns = 17;  // the row labels, then 16 cells

}  // namespace

CSatEnableGridWnd::CSatEnableGridWnd(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(kClassName));
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(QStringLiteral("Satellite activation"));
}

QColor CSatEnableGridWnd::TrackedColour() { return QColor(144, 238, 144); }
QColor CSatEnableGridWnd::EverTrackedColour() { return QColor(255, 236, 150); }

int CSatEnableGridWnd::CellHeight() const { return fontMetrics().height() + 8; }
int CSatEnableGridWnd::CellWidth() const {
  return std::max(fontMetrics().horizontalAdvance(QStringLiteral("32")) + 10, CellHeight());
}
int CSatEnableGridWnd::LabelWidth() const {
  return fontMetrics().horizontalAdvance(QStringLiteral("Use")) + 14;
}

QSize CSatEnableGridWnd::sizeHint() const {
  return QSize(LabelWidth() + 16 * CellWidth() + 1, kRows * CellHeight() + 1);
}

QRect CSatEnableGridWnd::CellRect(int row, int column) const {
  // Rows 1 to 4 are drawn; row 0 of the grid kit is its hidden header.
  const int x = column == 0 ? 0 : LabelWidth() + (column - 1) * CellWidth();
  const int width = column == 0 ? LabelWidth() : CellWidth();
  return QRect(x, (row - 1) * CellHeight(), width, CellHeight());
}

void CSatEnableGridWnd::SetMask(std::uint32_t mask) {
  if (mask == mask_) return;
  mask_ = mask;
  update();
  emit MaskChanged(mask_);
}

void CSatEnableGridWnd::SetMarks(std::uint32_t tracked, std::uint32_t everTracked) {
  tracked_ = tracked;
  everTracked_ = everTracked;
  update();
}

void CSatEnableGridWnd::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  update();
}

QString CSatEnableGridWnd::CellText(int satellite) const {
  return (mask_ & SatelliteBit(satellite)) != 0 ? QStringLiteral("1") : QStringLiteral("0");
}

QColor CSatEnableGridWnd::CellColour(int satellite) const {
  const std::uint32_t bit = SatelliteBit(satellite);
  if ((tracked_ & bit) != 0) return TrackedColour();
  if ((everTracked_ & bit) != 0) return EverTrackedColour();
  return palette().color(QPalette::Base);
}

void CSatEnableGridWnd::Toggle(int satellite) {
  if (readOnly_ || satellite == 0) return;
  SetMask(mask_ ^ SatelliteBit(satellite));
}

void CSatEnableGridWnd::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor header = palette().color(QPalette::Button);
  const QColor lines = palette().color(QPalette::Mid);
  for (int row = 1; row <= kRows; ++row) {
    const bool headerRow = row == 1 || row == 3;
    for (int column = 0; column < kColumns; ++column) {
      const QRect cell = CellRect(row, column);
      if (column == 0) {
        painter.fillRect(cell, header);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(cell, Qt::AlignCenter, headerRow ? QStringLiteral("Sat") : QStringLiteral("Use"));
      } else if (headerRow) {
        painter.fillRect(cell, header);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(cell, Qt::AlignCenter, QString::number(column + (row == 3 ? 16 : 0)));
      } else {
        const int satellite = ActivationSatelliteAt(row, column);
        painter.fillRect(cell, CellColour(satellite));
        QStyleOptionButton box;
        box.initFrom(this);
        const int side = style()->pixelMetric(QStyle::PM_IndicatorWidth, &box, this);
        box.rect = QRect(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
        box.state = QStyle::State_None;
        if (isEnabled() && !readOnly_) box.state |= QStyle::State_Enabled;
        box.state |= (mask_ & SatelliteBit(satellite)) != 0 ? QStyle::State_On : QStyle::State_Off;
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);
      }
      painter.setPen(lines);
      painter.drawRect(cell.adjusted(0, 0, 0, 0));
    }
  }
  if (hasFocus()) {
    const ActivationCell at = ActivationCellOf(current_);
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    painter.setPen(pen);
    painter.drawRect(CellRect(at.row, at.column).adjusted(1, 1, -1, -1));
  }
}

void CSatEnableGridWnd::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  for (int row : {kActivationFirstRow, kActivationSecondRow})
    for (int column = 1; column <= 16; ++column)
      if (CellRect(row, column).contains(at)) {
        setFocus(Qt::MouseFocusReason);
        current_ = ActivationSatelliteAt(row, column);
        Toggle(current_);
        update();
        return;
      }
  // Presses on the headers do nothing.
}

void CSatEnableGridWnd::keyPressEvent(QKeyEvent* event) {
  std::optional<CellMove> move;
  switch (event->key()) {
    case Qt::Key_Left: move = CellMove::Left; break;
    case Qt::Key_Right: move = CellMove::Right; break;
    case Qt::Key_Up: move = CellMove::Up; break;
    case Qt::Key_Down: move = CellMove::Down; break;
    case Qt::Key_Space: Toggle(current_); return;
    default: QWidget::keyPressEvent(event); return;
  }
  current_ = ActivationSatelliteAfter(current_, *move);
  update();
}

}  // namespace qor32
