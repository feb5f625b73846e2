#include "gui/SatsDataGrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <qdrawutil.h>

#include <algorithm>
#include <iterator>

#include "sats/SatelliteTable.h"

namespace qor32 {
namespace {

// The header and three satellites at least.
constexpr int kMinimumRowsShown = 4;
// The header, the sixteen satellite rows always shown and the four summary
// rows: what the grid's height is shared among.
constexpr int kShownRowsAtMost = 1 + kAlwaysShownSatelliteRows + 4;

using CellKind = CSatsGridModel::CellKind;

constexpr int kButtonColumns[] = {1, 2, 4, 5};
constexpr const char* kButtonTexts[] = {"", "PRN", "El", "", "Azm", "Eb/No"};
constexpr const char* kScaleTexts[] = {"5", "15", "25", "35"};  // columns 6 to 9
constexpr int kBarTop = 40;

bool IsButtonColumn(int column) {
  return std::find(std::begin(kButtonColumns), std::end(kButtonColumns), column) !=
         std::end(kButtonColumns);
}

int Clamp(int value, int low, int high) { return std::max(low, std::min(value, high)); }

// The text of a signal bar drawn in two colours: over the filled part in the
// colour that stands on the bar, over the rest in the plain text colour.
void DrawBar(QPainter* painter, const QRect& area, const QPalette& palette, const QString& value,
             const QString& caption, const QFont& font) {
  painter->fillRect(area, palette.color(QPalette::Window));
  const QRect inner = area.adjusted(2, 2, -3, -3);
  if (inner.width() <= 0 || inner.height() <= 0) return;
  bool hasValue = false;
  const int signal = Clamp(value.toInt(&hasValue), 0, kBarTop);
  painter->fillRect(inner, palette.color(QPalette::Base));
  const int filledWidth = hasValue ? inner.width() * signal / kBarTop : 0;
  const QRect filled(inner.left(), inner.top(), filledWidth, inner.height());
  if (filledWidth > 0) painter->fillRect(filled, palette.color(QPalette::Highlight));
  painter->setPen(palette.color(QPalette::Mid));
  painter->drawRect(inner);
  if (caption.isEmpty()) return;
  painter->setFont(font);
  const QString text =
      painter->fontMetrics().elidedText(caption, Qt::ElideRight, inner.width() - 4);
  painter->save();
  painter->setClipRect(inner.adjusted(filledWidth, 0, 0, 0));
  painter->setPen(palette.color(QPalette::Text));
  painter->drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text);
  painter->setClipRect(filled);
  painter->setPen(palette.color(QPalette::HighlightedText));
  painter->drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text);
  painter->restore();
}

void DrawButton(QPainter* painter, const QRect& area, const QPalette& palette, const QString& text,
                bool pressed, bool focused, const QFont& font) {
  const QBrush face = palette.brush(pressed ? QPalette::Highlight : QPalette::Button);
  qDrawWinPanel(painter, area, palette, pressed, &face);
  QRect textArea = area.adjusted(1, 1, -2, -2);
  if (pressed) textArea.translate(1, 1);
  painter->setFont(font);
  painter->setPen(palette.color(pressed ? QPalette::HighlightedText : QPalette::ButtonText));
  painter->drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine, text);
  if (focused) {
    QPen dotted(palette.color(pressed ? QPalette::HighlightedText : QPalette::ButtonText));
    dotted.setStyle(Qt::DotLine);
    painter->setPen(dotted);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(area.adjusted(3, 3, -5, -5));
  }
}

}  // namespace

// --- The model --------------------------------------------------------------------

CSatsGridModel::CSatsGridModel(QObject* parent) : QAbstractTableModel(parent) {
  for (int column : kButtonColumns) cells_[1][static_cast<std::size_t>(column)] = kButtonTexts[column];
  for (int i = 0; i < 4; ++i) cells_[1][static_cast<std::size_t>(6 + i)] = kScaleTexts[i];
}

int CSatsGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kSatelliteGridRows;
}

int CSatsGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kSatelliteGridColumns;
}

CSatsGridModel::CellKind CSatsGridModel::KindOf(int row, int column) {
  if (row == 1) return IsButtonColumn(column) ? CellKind::Button : CellKind::Scale;
  if (row >= kFirstSatelliteRow && row <= kLastSatelliteRow) {
    if (column == 3) return CellKind::Arrow;
    if (column >= kSignalBarColumn) return CellKind::Bar;
    return CellKind::Value;
  }
  return CellKind::Summary;
}

QVariant CSatsGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row() + 1;
  const int column = index.column() + 1;
  switch (role) {
    case Qt::DisplayRole: return CellText(row, column);
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case kCaptionRole: return Caption(row);
    case kKindRole: return static_cast<int>(KindOf(row, column));
    case kPressedRole: return row == 1 && IsPressed(column);
    default: return {};
  }
}

Qt::ItemFlags CSatsGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Read-only throughout; only the buttons take the focus.
  if (KindOf(index.row() + 1, index.column() + 1) == CellKind::Button)
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  return Qt::ItemIsEnabled;
}

bool CSatsGridModel::SetCellText(int row, int column, const QString& text) {
  if (!InGrid(row, column)) return false;
  QString& cell = cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  if (cell == text) return false;
  cell = text;
  const QModelIndex changed = CellIndex(row, column);
  emit dataChanged(changed, changed, {Qt::DisplayRole});
  return true;
}

QString CSatsGridModel::CellText(int row, int column) const {
  if (!InGrid(row, column)) return {};
  return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

bool CSatsGridModel::SetCaption(int row, const QString& text) {
  if (row < kFirstSatelliteRow || row > kLastSatelliteRow) return false;
  QString& caption = captions_[static_cast<std::size_t>(row)];
  if (caption == text) return false;
  caption = text;
  const QModelIndex bar = CellIndex(row, kSignalBarColumn);
  emit dataChanged(bar, bar, {kCaptionRole});
  return true;
}

QString CSatsGridModel::Caption(int row) const {
  if (row < kFirstSatelliteRow || row > kLastSatelliteRow) return {};
  return captions_[static_cast<std::size_t>(row)];
}

bool CSatsGridModel::SetPressed(int column, bool pressed) {
  if (!IsButtonColumn(column)) return false;
  bool& flag = pressed_[static_cast<std::size_t>(column)];
  if (flag == pressed) return false;
  flag = pressed;
  const QModelIndex button = CellIndex(1, column);
  emit dataChanged(button, button, {kPressedRole});
  return true;
}

bool CSatsGridModel::IsPressed(int column) const {
  return IsButtonColumn(column) && pressed_[static_cast<std::size_t>(column)];
}

// --- The delegate -------------------------------------------------------------------

void CSatsGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const auto kind = static_cast<CellKind>(index.data(CSatsGridModel::kKindRole).toInt());
  const QPalette& palette = option.palette;
  const QRect area = option.rect;
  const QString text = index.data(Qt::DisplayRole).toString();
  painter->save();
  switch (kind) {
    case CellKind::Button:
      DrawButton(painter, area, palette, text, index.data(CSatsGridModel::kPressedRole).toBool(),
                 (option.state & QStyle::State_HasFocus) != 0, option.font);
      break;
    case CellKind::Bar:
      DrawBar(painter, area, palette, text, index.data(CSatsGridModel::kCaptionRole).toString(),
              option.font);
      break;
    case CellKind::Scale:
    case CellKind::Summary:
      painter->fillRect(area, palette.color(QPalette::Window));
      painter->setFont(option.font);
      painter->setPen(palette.color(QPalette::WindowText));
      painter->drawText(area.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine,
                        painter->fontMetrics().elidedText(text, Qt::ElideRight, area.width() - 4));
      break;
    case CellKind::Value:
    case CellKind::Arrow: {
      painter->fillRect(area, palette.color(QPalette::Base));
      QFont font = option.font;
      if (kind == CellKind::Arrow) font.setBold(true);
      painter->setFont(font);
      painter->setPen(palette.color(QPalette::Text));
      painter->drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text);
      break;
    }
  }
  painter->restore();
}

QSize CSatsGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  const QFontMetrics metrics(option.font);
  return {metrics.horizontalAdvance(QStringLiteral("Eb/No")) + 8, metrics.height() + 4};
}

// --- The grid window ------------------------------------------------------------------

CSatsDataGrid::CSatsDataGrid(QWidget* parent) : QTableView(parent), delegate_(this) {
  setObjectName(QStringLiteral("SatsDataGrid"));
  setModel(&model_);
  setItemDelegate(&delegate_);
  horizontalHeader()->hide();
  verticalHeader()->hide();
  horizontalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setMinimumSectionSize(1);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setCornerButtonEnabled(false);
  setWordWrap(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  // Merged cells: the bar of each satellite row, the two counts, the lines.
  for (int row = kFirstSatelliteRow; row <= kLastSatelliteRow; ++row)
    setSpan(row - 1, kSignalBarColumn - 1, 1, 4);
  setSpan(kCountRow - 1, 0, 1, 5);
  setSpan(kCountRow - 1, kVisibleColumn - 1, 1, 2);
  setSpan(kCountRow - 1, kTrackedColumn - 1, 1, 2);
  for (int row : {kReceiverStatusRow, kDopRow, kDgpsRow}) setSpan(row - 1, 0, 1, kSatelliteGridColumns);

  for (int row = kFirstSatelliteRow + kAlwaysShownSatelliteRows; row <= kLastSatelliteRow; ++row)
    setRowHidden(row - 1, true);

  setCurrentIndex(model_.CellIndex(1, 1));
  FitRows();
  FitColumns();
}

int CSatsDataGrid::SetCellText(int row, int column, const QString& text) {
  return model_.SetCellText(row, column, text) ? 1 : 0;
}

void CSatsDataGrid::ApplyRows(const SatelliteRows& rows) {
  for (const SatelliteCell& cell : rows.cells)
    model_.SetCellText(cell.row, cell.column, QString::fromStdString(cell.text));
  for (const SatelliteCaption& caption : rows.captions)
    model_.SetCaption(caption.row, QString::fromStdString(caption.text));
  ShowSatelliteRows();
}

int CSatsDataGrid::ShownRowCount() const {
  int shown = 0;
  for (int row = 1; row <= kSatelliteGridRows; ++row)
    if (!isRowHidden(row - 1)) ++shown;
  return shown;
}

// The rows past the first sixteen show only while a satellite is in them:
// a receiver of several systems reports 30 and more, and the grid scrolls.
void CSatsDataGrid::ShowSatelliteRows() {
  bool changed = false;
  for (int row = kFirstSatelliteRow + kAlwaysShownSatelliteRows; row <= kLastSatelliteRow; ++row) {
    const bool hide = model_.CellText(row, 1).isEmpty();
    if (isRowHidden(row - 1) == hide) continue;
    setRowHidden(row - 1, hide);
    changed = true;
  }
  if (changed) {
    FitRows();
    FitColumns();
  }
}

void CSatsDataGrid::PressButton(int column) { model_.SetPressed(column, true); }
void CSatsDataGrid::ReleaseButton(int column) { model_.SetPressed(column, false); }

void CSatsDataGrid::SetSortMode(int mode) {
  const int pressed = SortColumnOfMode(ValidSortMode(mode));
  for (int column : kButtonColumns) model_.SetPressed(column, column == pressed);
}

int CSatsDataGrid::SortMode() const {
  for (int column : kButtonColumns)
    if (model_.IsPressed(column)) return SortModeOfColumn(column);
  return kSortUnsorted;
}

void CSatsDataGrid::OnButtonClicked(int row, int column) {
  if (row != 1 || !IsButtonColumn(column)) return;
  const bool nowPressed = !model_.IsPressed(column);
  model_.SetPressed(column, nowPressed);
  for (int other : kButtonColumns)
    if (other != column) ReleaseButton(other);
  emit SortModeChanged(nowPressed ? SortModeOfColumn(column) : kSortUnsorted);
}

QRect CSatsDataGrid::CellRect(int row, int column) const {
  return visualRect(model_.CellIndex(row, column));
}

int CSatsDataGrid::CurrentColumn() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.column() + 1 : 0;
}

int CSatsDataGrid::RowHeight() const { return fontMetrics().height() + 2; }

QSize CSatsDataGrid::sizeHint() const {
  const int frame = 2 * frameWidth();
  return {fontMetrics().horizontalAdvance(QLatin1Char('0')) * 64 + frame,
          kShownRowsAtMost * RowHeight() + frame};
}

// Small enough that the main window opens at its first size (650 x 490)
// with the header and a few rows; the rest scroll.
QSize CSatsDataGrid::minimumSizeHint() const {
  const int frame = 2 * frameWidth();
  return {fontMetrics().horizontalAdvance(QLatin1Char('0')) * 30 + frame, kMinimumRowsShown * RowHeight() + frame};
}

void CSatsDataGrid::FitRows() {
  // The rows share the height, as many as the grid shows with the first
  // sixteen satellite rows, but never get smaller than the text.
  const int available = height() - 2 * frameWidth();
  if (available >= kShownRowsAtMost * RowHeight()) {
    for (int row = 0; row < kSatelliteGridRows; ++row) setRowHeight(row, available / kShownRowsAtMost);
    return;
  }
  // Too low for the rows of the first sixteen satellites: the view scrolls
  // by rows, and the rows grow a little so that the rows shown fill the
  // height exactly, none cut at the bottom. The pixels left over go one each
  // to every shown-th row, so any run of that many rows, wherever the view
  // stands, adds up to the height.
  const int shown = std::max(1, available / RowHeight());
  const int base = available / shown;
  const int extra = available % shown;
  for (int row = 0; row < kSatelliteGridRows; ++row) setRowHeight(row, base + (row % shown < extra ? 1 : 0));
}

void CSatsDataGrid::FitColumns() {
  const bool scrolling = ShownRowCount() * rowHeight(0) > height() - 2 * frameWidth();
  const int client = width() - 2 * frameWidth() -
                     (scrolling ? verticalScrollBar()->sizeHint().width() : 0);
  const auto widths = SatelliteGridColumnWidths(client);
  for (int column = 0; column < kSatelliteGridColumns; ++column)
    setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
}

void CSatsDataGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  FitRows();
  FitColumns();
}

void CSatsDataGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    FitRows();
    FitColumns();
  }
}

std::pair<int, int> CSatsDataGrid::CellAt(const QPoint& point) const {
  const QModelIndex index = indexAt(point);
  if (!index.isValid()) return {0, 0};
  return {index.row() + 1, index.column() + 1};
}

void CSatsDataGrid::mousePressEvent(QMouseEvent* event) {
  const auto [row, column] = CellAt(event->position().toPoint());
  event->accept();
  setFocus(Qt::MouseFocusReason);
  // Only the header buttons take presses; the other cells ignore them.
  if (row != 1 || !IsButtonColumn(column)) return;
  setCurrentIndex(model_.CellIndex(1, column));
  if (event->button() == Qt::LeftButton) pressedDownColumn_ = column;
}

void CSatsDataGrid::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CSatsDataGrid::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

void CSatsDataGrid::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || pressedDownColumn_ == 0) return;
  const int downOn = pressedDownColumn_;
  pressedDownColumn_ = 0;
  const auto [row, column] = CellAt(event->position().toPoint());
  if (row == 1 && column == downOn) OnButtonClicked(row, column);
}

void CSatsDataGrid::MoveAmongButtons(int step) {
  const auto* begin = std::begin(kButtonColumns);
  const auto* end = std::end(kButtonColumns);
  const auto* at = std::find(begin, end, CurrentColumn());
  const int count = static_cast<int>(std::size(kButtonColumns));
  int position = at == end ? 0 : static_cast<int>(at - begin);
  position = (position + step + count) % count;
  setCurrentIndex(model_.CellIndex(1, kButtonColumns[position]));
}

void CSatsDataGrid::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up: MoveAmongButtons(-1); break;
    case Qt::Key_Right:
    case Qt::Key_Down: MoveAmongButtons(1); break;
    case Qt::Key_Space:
      if (IsButtonColumn(CurrentColumn())) OnButtonClicked(1, CurrentColumn());
      break;
    default:
      // Tab and everything else belong to the form, not to the cells.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

}  // namespace qor32
