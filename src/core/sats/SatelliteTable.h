#pragma once
// The refresh of the satellites grid from the channel table that the
// decoders fill: rising/setting direction from the elevation history, the
// signal of channels not used for the fix forced to 0, the sort order, one
// grid row per shown satellite with its bar caption, and the in-view mask.

#include <string>

#include "model/ChannelRecord.h"
#include "model/SatelliteGrid.h"
#include "model/SatelliteRows.h"

namespace qor32 {

enum SatelliteSortMode : int {
  kSortBySvid = 0,        // ascending
  kSortByElevation = 1,   // highest first
  kSortByAzimuth = 2,     // ascending
  kSortBySignal = 3,      // strongest first
  kSortUnsorted = 4,      // decoded order
};

// The header buttons: the sort mode a pressed button of a column chooses
// (columns 1, 2, 4, 5; -1 for a column without a button), and the column
// whose button a mode presses (0 for mode 4 and modes out of range).
int SortModeOfColumn(int column);
int SortColumnOfMode(int mode);
// A stored sort mode out of range becomes the decoded order.
inline int ValidSortMode(int mode) { return mode >= kSortBySvid && mode <= kSortUnsorted ? mode : kSortUnsorted; }

// The channel tables of the receiver state that a refresh reads and writes.
struct SatelliteTables {
  ChannelTable& channels;  // filled by the decoders
  ChannelTable& shown;     // copy taken at each refresh
  ChannelTable& sorted;    // the sorted copy of the previous and this refresh
  ChannelTable& spare;     // the record last shown in each grid row
};

// One refresh. Writes the changed cells and captions into grid and returns
// everything the window needs, including the pending changes of the summary
// cells. interfaceType selects the caption vocabulary.
SatelliteRows RefreshSatelliteTable(SatelliteTables tables, int sortMode, int interfaceType,
                                    CSatelliteGrid& grid);
// The same refresh of the channel tables for a front end with no grid: the
// rows carry the refresh's mark and the in-view mask, no cells and no chart.
SatelliteRows RefreshSatelliteTable(SatelliteTables tables, int sortMode);

// Whether the table holds a satellite of another system than GPS: then
// every satellite is named with its system's letter ("G12", "R05").
bool SeveralSystems(const ChannelTable& table);

// The text drawn on the signal bar of a channel used for the fix.
std::string TrackedCaption(const ChannelRecord& channel, int interfaceType);
// The text drawn on the signal bar of a channel not used for the fix.
std::string ChannelModeText(int mode);

}  // namespace qor32
