// The engine's side of the Oncore decoders: the satellites grid model and the
// geoid model (the navigation values are in NavigationSeams.cpp).
#include <fmt/printf.h>

#include "engine/ReceiverEngine.h"
#include "sats/SkyPlot.h"
#include "sats/SatelliteTable.h"

namespace qor32 {

void CReceiverEngine::UpdateSatelliteTable() {
  if (closing_.load()) return;
  const SatelliteTables tables{state_.channels, state_.channelsShown, state_.channelsSorted,
                               state_.channelsSpare};
  const SatelliteRows rows =
      displayTexts_
          ? RefreshSatelliteTable(tables, state_.satelliteSortMode, InterfaceType(), state_.satelliteGrid)
          : RefreshSatelliteTable(tables, state_.satelliteSortMode);
  ui_.SetSatelliteRows(rows);
  if (rows.chartChanged) RefreshAzElChart();
}

void CReceiverEngine::RefreshAzElChart() { ui_.SetSkySatellites(SkySatellitesOf(state_.channelsSorted)); }

void CReceiverEngine::SetSatelliteSortMode(int mode) {
  state_.satelliteSortMode = ValidSortMode(mode);
  UpdateSatelliteTable();
}

void CReceiverEngine::SetSatelliteCell(int row, int column, const std::string& text) {
  if (displayTexts_) state_.satelliteGrid.SetCellText(row, column, text);
}

void CReceiverEngine::FlushSatelliteCells() {
  if (!state_.satelliteGrid.HasChanges()) return;
  ui_.SetSatelliteRows(state_.satelliteGrid.TakeChanges());
}

std::optional<double> CReceiverEngine::GeoidSeparation(double latitude, double longitude) const {
  if (!geoidSource_) return std::nullopt;
  return geoidSource_(latitude, longitude);
}

}  // namespace qor32
