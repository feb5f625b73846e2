#include "sats/SatelliteTable.h"

#include <algorithm>

#include <fmt/format.h>

#include "model/InterfaceType.h"

namespace qor32 {
namespace {

constexpr std::uint8_t kUsedForFix = 0x80;

struct SvidRange {
  int first;
  int last;
  const char* system;
};

// Checked in order; GPS (1..32) gets its status words after the name.
constexpr SvidRange kSystems[] = {
    {120, 158, "SBAS, "},  {211, 246, "Galileo, "}, {33, 64, "BeiDou, "},  {159, 163, "BeiDou, "},
    {173, 182, "IMES, "},  {183, 197, "QZSS, "},    {65, 96, "GLONASS, "}, {255, 255, "GLONASS, "},
};

struct StatusWord {
  std::uint8_t bit;
  const char* text;
};

constexpr StatusWord kGpsStatusWords[] = {
    {0x40, "Momentum Alert, "}, {0x10, "Unhealthy, "}, {0x08, "SA, "}, {0x01, "Parity Error, "}};

// The caption of a satellite whose receiver named its system.
constexpr const char* kSystemNames[kGnssCount] = {"GPS",  "SBAS", "Galileo", "BeiDou",
                                                  "IMES", "QZSS", "GLONASS", "NavIC"};

// The PRN order lists the systems as their letters are known best: GPS,
// GLONASS, Galileo, BeiDou, then the regional and augmentation systems.
constexpr int kSystemRank[kGnssCount] = {0, 6, 2, 3, 7, 4, 1, 5};

int RankOf(Gnss system) {
  const auto index = static_cast<std::size_t>(system);
  return index < std::size(kSystemRank) ? kSystemRank[index] : kGnssCount;
}

bool SameSatellite(const ChannelRecord& a, const ChannelRecord& b) { return a.svid == b.svid && a.gnss == b.gnss; }

constexpr const char* kCmcTrackStates[] = {"In View", "Tracking", "MeasReady", "Nav"};

constexpr const char* kModeTexts[] = {
    "Code Search",         "Code Acquire",   "AGC Set",           "Freq Acquire", "Bit Sync Detect",
    "Message Sync Detect", "Time Available", "Ephemeris Acquire", "Available"};

// Direction from the previous refresh, for channels that no message gave one.
void CarryDirections(ChannelTable& channels, const ChannelTable& previous) {
  for (auto& channel : channels) {
    if (channel.direction != 0) continue;
    const auto before = std::find_if(previous.begin(), previous.end(),
                                     [&](const ChannelRecord& p) { return SameSatellite(p, channel); });
    if (before == previous.end()) continue;
    if (before->elevation == 0) {
      channel.direction = 0;
    } else if (channel.elevation == before->elevation) {
      channel.direction = before->direction;
    } else {
      channel.direction = channel.elevation > before->elevation ? 1 : -1;
    }
  }
}

void SortChannels(ChannelTable& table, int sortMode) {
  auto by = [&](auto less) { std::stable_sort(table.begin(), table.end(), less); };
  switch (sortMode) {
    case kSortBySvid:
      by([](const auto& a, const auto& b) {
        const int rankA = RankOf(a.gnss), rankB = RankOf(b.gnss);
        return rankA != rankB ? rankA < rankB : a.svid < b.svid;
      });
      break;
    case kSortByElevation: by([](const auto& a, const auto& b) { return a.elevation > b.elevation; }); break;
    case kSortByAzimuth: by([](const auto& a, const auto& b) { return a.azimuth < b.azimuth; }); break;
    case kSortBySignal: by([](const auto& a, const auto& b) { return a.signal > b.signal; }); break;
    default: break;
  }
}

bool IsShown(const ChannelRecord& channel) {
  return channel.svid != 0 && channel.signal != 0 && channel.svid < 256;
}

const char* ArrowOf(int direction) {
  if (direction > 0) return kRisingArrow;
  if (direction < 0) return kSettingArrow;
  return "";
}

// A whole number as the cells show it ("%lu" / "%ld"), without a string.
std::string_view Decimal(const fmt::format_int& digits) { return {digits.data(), digits.size()}; }

// Returns whether any of columns 1 to 5 changed.
bool FillRow(int row, const ChannelRecord& channel, int interfaceType, bool withSystem, CSatelliteGrid& grid) {
  bool changed = false;
  // A value out of its range shows an empty cell rather than what the row
  // showed for the satellite before.
  if (withSystem)
    changed |= grid.SetCellText(row, 1, SatelliteName(channel.gnss, channel.svid, true));
  else
    changed |= grid.SetCellText(row, 1, Decimal(fmt::format_int(static_cast<unsigned long>(channel.svid))));
  changed |= grid.SetCellText(
      row, 2,
      channel.elevation >= 0 && channel.elevation <= 90
          ? Decimal(fmt::format_int(static_cast<unsigned long>(channel.elevation)))
          : std::string_view());
  changed |= grid.SetCellText(row, 3, ArrowOf(channel.direction));
  changed |= grid.SetCellText(row, 4,
                              channel.azimuth >= 0 && channel.azimuth < 360
                                  ? Decimal(fmt::format_int(static_cast<unsigned long>(channel.azimuth)))
                                  : std::string_view());
  changed |= grid.SetCellText(row, 5, Decimal(fmt::format_int(static_cast<long>(channel.signal))));
  if ((channel.status & kUsedForFix) != 0) {
    // The bar's scale ends at 40; a stronger signal fills it.
    grid.SetCellText(row, kSignalBarColumn,
                     Decimal(fmt::format_int(static_cast<long>(std::min(channel.signal, 40)))));
    grid.SetCaption(row, TrackedCaption(channel, interfaceType));
  } else {
    grid.SetCellText(row, kSignalBarColumn, "");
    grid.SetCaption(row, ChannelModeText(channel.mode));
  }
  return changed;
}

// Returns whether any of columns 1 to 5 changed: a satellite left the row.
bool ClearRow(int row, CSatelliteGrid& grid) {
  // Most rows below the satellites are empty already: nothing to write.
  if (grid.RowEmpty(row, kSignalBarColumn)) return false;
  bool changed = false;
  for (int column = 1; column <= kSignalBarColumn; ++column) {
    const bool cellChanged = grid.SetCellText(row, column, "");
    if (column < kSignalBarColumn) changed |= cellChanged;
  }
  grid.SetCaption(row, "");
  return changed;
}

}  // namespace

bool SeveralSystems(const ChannelTable& table) {
  return std::any_of(table.begin(), table.end(),
                     [](const ChannelRecord& c) { return !c.IsEmpty() && c.gnss != Gnss::Gps; });
}

int SortModeOfColumn(int column) {
  switch (column) {
    case 1: return kSortBySvid;
    case 2: return kSortByElevation;
    case 4: return kSortByAzimuth;
    case 5: return kSortBySignal;
    default: return -1;
  }
}

int SortColumnOfMode(int mode) {
  switch (mode) {
    case kSortBySvid: return 1;
    case kSortByElevation: return 2;
    case kSortByAzimuth: return 4;
    case kSortBySignal: return 5;
    default: return 0;
  }
}

std::string TrackedCaption(const ChannelRecord& channel, int interfaceType) {
  if (interfaceType == kCmcAllstar || interfaceType == kCmcRxOnly)
    return kCmcTrackStates[channel.status & 0x03];
  if (interfaceType == kUnnamedType) return {};
  if (channel.gnss != Gnss::Gps) return kSystemNames[static_cast<std::size_t>(channel.gnss) % kGnssCount];
  std::string text;
  if (channel.svid >= 1 && channel.svid <= 32) {
    text = "GPS, ";
    for (const auto& word : kGpsStatusWords)
      if ((channel.status & word.bit) != 0) text += word.text;
  } else {
    for (const auto& range : kSystems)
      if (channel.svid >= range.first && channel.svid <= range.last) {
        text = range.system;
        break;
      }
  }
  if (text.size() > 2) text.resize(text.size() - 2);
  return text;
}

std::string ChannelModeText(int mode) {
  if (mode >= 0 && mode < static_cast<int>(std::size(kModeTexts))) return kModeTexts[mode];
  return "Not Locked";
}

namespace {

// Both refreshes: the grid's cells are written only when there is a grid
// (each refresh made for its own case, so the grid's costs no test).
template <bool kWithGrid>
SatelliteRows Refresh(SatelliteTables tables, int sortMode, int interfaceType, CSatelliteGrid* grid) {
  CarryDirections(tables.channels, tables.sorted);
  for (auto& channel : tables.channels)
    if ((channel.status & kUsedForFix) == 0) channel.signal = 0;
  tables.shown = tables.channels;
  tables.sorted = tables.channels;
  if (sortMode != kSortUnsorted) SortChannels(tables.sorted, sortMode);

  bool anyRowChanged = false;
  std::uint32_t inViewMask = 0;
  const bool withSystem = SeveralSystems(tables.sorted);
  int row = kFirstSatelliteRow;
  for (const auto& channel : tables.sorted) {
    if (row > kLastSatelliteRow) break;
    if (!IsShown(channel)) continue;
    if constexpr (kWithGrid) anyRowChanged |= FillRow(row, channel, interfaceType, withSystem, *grid);
    tables.spare[static_cast<std::size_t>(row - kFirstSatelliteRow)] = channel;
    if (channel.gnss == Gnss::Gps && channel.svid >= 1 && channel.svid <= 32)
      inViewMask |= std::uint32_t{1} << (channel.svid - 1);
    ++row;
  }
  for (; row <= kLastSatelliteRow; ++row) {
    if constexpr (kWithGrid) anyRowChanged |= ClearRow(row, *grid);
    tables.spare[static_cast<std::size_t>(row - kFirstSatelliteRow)] = emptyChannel;
  }

  SatelliteRows rows = [grid] {
    if constexpr (kWithGrid) return grid->TakeChanges();
    else return SatelliteRows{};
  }();
  rows.refreshed = true;
  rows.inViewMask = inViewMask;
  rows.chartChanged = anyRowChanged;
  if (anyRowChanged) rows.chart = tables.sorted;
  return rows;
}

}  // namespace

SatelliteRows RefreshSatelliteTable(SatelliteTables tables, int sortMode, int interfaceType,
                                    CSatelliteGrid& grid) {
  return Refresh<true>(tables, sortMode, interfaceType, &grid);
}

SatelliteRows RefreshSatelliteTable(SatelliteTables tables, int sortMode) {
  return Refresh<false>(tables, sortMode, kUnnamedType, nullptr);
}

}  // namespace qor32
