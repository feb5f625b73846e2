#pragma once
// What the satellites grid is told after a refresh: the cells whose text
// changed, the signal-bar captions that changed, the in-view mask for the
// satellite activation grid, and whether the Az-El chart must be redrawn.
// The grid model (CSatelliteGrid) decides what changed; the window only
// paints it.

#include <cstdint>
#include <string>
#include <vector>

#include "model/ChannelRecord.h"

namespace qor32 {

// Grid rows and columns (row 0 and column 0 are the grid kit's hidden headers).
// A row for every entry of the channel table; the first 16 always show, the
// rest only while a satellite is in them (the window scrolls).
inline constexpr int kFirstSatelliteRow = 2;
inline constexpr int kLastSatelliteRow = kFirstSatelliteRow + kChannelTableSize - 1;
inline constexpr int kAlwaysShownSatelliteRows = 16;
inline constexpr int kCountRow = kLastSatelliteRow + 1;  // columns 6 (visible) and 8 (tracked)
inline constexpr int kReceiverStatusRow = kCountRow + 1;
inline constexpr int kDopRow = kCountRow + 2;
inline constexpr int kDgpsRow = kCountRow + 3;
inline constexpr int kSatelliteGridRows = kDgpsRow;
inline constexpr int kSatelliteGridColumns = 9;
inline constexpr int kVisibleColumn = 6;
inline constexpr int kTrackedColumn = 8;
inline constexpr int kSummaryColumn = 1;
// Column 6 of a satellite row is the signal bar: its text is the bar's value.
inline constexpr int kSignalBarColumn = 6;

// Column 3 arrows. The grid draws them from these UTF-8 texts (the up and
// down arrows that a Symbol font shows for bytes 0xAD and 0xAF).
inline constexpr const char* kRisingArrow = "\u2191";
inline constexpr const char* kSettingArrow = "\u2193";

struct SatelliteCell {
  int row;
  int column;
  std::string text;
  friend bool operator==(const SatelliteCell&, const SatelliteCell&) = default;
};

struct SatelliteCaption {
  int row;           // the caption of this row's signal bar
  std::string text;
  friend bool operator==(const SatelliteCaption&, const SatelliteCaption&) = default;
};

struct SatelliteRows {
  std::vector<SatelliteCell> cells;        // in the order they were written
  std::vector<SatelliteCaption> captions;
  // Set by a refresh of the rows (UpdateSatelliteTable); otherwise only
  // summary cells are in this update and the two fields below mean nothing.
  bool refreshed = false;
  std::uint32_t inViewMask = 0;  // bit svid-1 for each shown svid from 1 to 32
  // A shown row changed in columns 1 to 5: redraw the Az-El chart from chart.
  bool chartChanged = false;
  ChannelTable chart{};          // the rows' records in display order

  bool Empty() const { return cells.empty() && captions.empty() && !refreshed; }
};

}  // namespace qor32
