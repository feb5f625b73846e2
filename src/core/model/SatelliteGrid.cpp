#include "model/SatelliteGrid.h"

#include <algorithm>
#include <utility>

namespace qor32 {
namespace {

const std::string kNoText;

bool IsSatelliteRow(int row) { return row >= kFirstSatelliteRow && row <= kLastSatelliteRow; }

}  // namespace

std::array<int, kSatelliteGridColumns> SatelliteGridColumnWidths(int width) {
  width = std::max(width, 0);
  const int t = static_cast<int>(width * 0.1153846153846);
  const int signal = static_cast<int>(width * 0.1461538461538);
  const int elevation = 8 * t / 10;
  const int bar = (width - 3 * t - signal) / 4;
  return {t, elevation, t - elevation, t, signal, bar, bar, bar, bar};
}

void CSatelliteGrid::Write(std::string& cell, int row, int column, std::string_view text) {
  cell.assign(text);
  pending_.cells.push_back({row, column, cell});
}

bool CSatelliteGrid::RowEmpty(int row, int lastColumn) const {
  if (!IsSatelliteRow(row)) return false;
  const auto& cells = cells_[static_cast<std::size_t>(row)];
  for (int column = 1; column <= std::min(lastColumn, kSatelliteGridColumns); ++column)
    if (!cells[static_cast<std::size_t>(column)].empty()) return false;
  return captions_[static_cast<std::size_t>(row)].empty();
}

const std::string& CSatelliteGrid::CellText(int row, int column) const {
  if (!InGrid(row, column)) return kNoText;
  return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

bool CSatelliteGrid::SetCaption(int row, std::string_view text) {
  if (!IsSatelliteRow(row)) return false;
  std::string& caption = captions_[static_cast<std::size_t>(row)];
  if (SameText(caption, text)) return false;
  caption.assign(text);
  pending_.captions.push_back({row, caption});
  return true;
}

const std::string& CSatelliteGrid::Caption(int row) const {
  if (!IsSatelliteRow(row)) return kNoText;
  return captions_[static_cast<std::size_t>(row)];
}

SatelliteRows CSatelliteGrid::TakeChanges() {
  SatelliteRows changes = std::exchange(pending_, SatelliteRows{});
  // A refresh of the rows writes tens of cells: room for them at once
  // rather than a vector grown a cell at a time.
  pending_.cells.reserve(std::max<std::size_t>(changes.cells.size(), 8));
  return changes;
}

SatelliteRows CSatelliteGrid::Clear() {
  for (int row = 1; row <= kSatelliteGridRows; ++row)
    for (int column = 1; column <= kSatelliteGridColumns; ++column) SetCellText(row, column, "");
  for (int row = kFirstSatelliteRow; row <= kLastSatelliteRow; ++row) SetCaption(row, "");
  return TakeChanges();
}

}  // namespace qor32
