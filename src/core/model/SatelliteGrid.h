#pragma once
// The engine's copy of what the satellites grid shows: every cell text and
// every signal-bar caption. Writing a cell records a change only when the
// text differs, so the window is sent exactly the cells that changed.

#include <array>
#include <string>
#include <string_view>

#include "model/SatelliteRows.h"

namespace qor32 {

// The widths of columns 1 to 9 for a grid window whose client area is width
// pixels wide: three columns of t = 3/26 of the width (the second and third
// sharing theirs 8 to 2), the signal 19/130, and the four bar columns share
// what is left. Fractions are dropped at every step.
std::array<int, kSatelliteGridColumns> SatelliteGridColumnWidths(int width);

class CSatelliteGrid {
 public:
  // True when the text differs from the cell's and was written. Cells outside
  // rows 1..21 and columns 1..9 are ignored.
  bool SetCellText(int row, int column, std::string_view text) {
    if (!InGrid(row, column)) return false;
    std::string& cell = cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    if (SameText(cell, text)) return false;
    Write(cell, row, column, text);
    return true;
  }
  const std::string& CellText(int row, int column) const;

  // The caption drawn on the signal bar of a satellite row (rows 2..17).
  bool SetCaption(int row, std::string_view text);
  const std::string& Caption(int row) const;

  // Whether a satellite row shows nothing: no text in columns 1 to
  // lastColumn and no caption.
  bool RowEmpty(int row, int lastColumn) const;
  // Hands over the changes written since the last call.
  SatelliteRows TakeChanges();
  bool HasChanges() const { return !pending_.Empty(); }

  // Empties every cell and caption, and returns the update that empties them
  // in the window too (for the display's clear).
  SatelliteRows Clear();

 private:
  // Cells hold a few characters: compared here, not by a call into the C
  // library, which costs more than the comparison.
  static bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  void Write(std::string& cell, int row, int column, std::string_view text);
  static bool InGrid(int row, int column) {
    return row >= 1 && row <= kSatelliteGridRows && column >= 1 && column <= kSatelliteGridColumns;
  }

  std::array<std::array<std::string, kSatelliteGridColumns + 1>, kSatelliteGridRows + 1> cells_{};
  std::array<std::string, kLastSatelliteRow + 1> captions_{};
  SatelliteRows pending_;
};

}  // namespace qor32
