// The engine's side of the Oncore decoders: the satellites grid model and the
// values the decoders hand to parts that are not in yet (the navigation
// engine's DOPs, counts, speed and fix dimension; the geoid grid).
#include <fmt/printf.h>

#include "app/ReceiverEngine.h"
#include "sats/SatelliteTable.h"

namespace qor32 {

void CReceiverEngine::UpdateSatelliteTable() {
  if (closing_.load()) return;
  const SatelliteRows rows = RefreshSatelliteTable(
      {state_.channels, state_.channelsShown, state_.channelsSorted, state_.channelsSpare},
      state_.satelliteSortMode, InterfaceType(), state_.satelliteGrid);
  ui_.SetSatelliteRows(rows);
  if (rows.chartChanged) RefreshAzElChart();
}

void CReceiverEngine::RefreshAzElChart() { ui_.SetSkySatellites(SkySatellitesOf(state_.channelsSorted)); }

void CReceiverEngine::SetSatelliteSortMode(int mode) {
  state_.satelliteSortMode = ValidSortMode(mode);
  UpdateSatelliteTable();
}

void CReceiverEngine::SetSatelliteCell(int row, int column, const std::string& text) {
  state_.satelliteGrid.SetCellText(row, column, text);
}

void CReceiverEngine::FlushSatelliteCells() {
  if (!state_.satelliteGrid.HasChanges()) return;
  ui_.SetSatelliteRows(state_.satelliteGrid.TakeChanges());
}

void CReceiverEngine::NavSetDops(double gdop, double pdop, double hdop, double vdop, double tdop) {
  // A DOP that a message lacks comes as a negative value and keeps the old one.
  auto& nav = state_.nav;
  for (auto [value, stored] : {std::pair{gdop, &nav.gdop}, std::pair{pdop, &nav.pdop},
                               std::pair{hdop, &nav.hdop}, std::pair{vdop, &nav.vdop},
                               std::pair{tdop, &nav.tdop}})
    if (value >= 0) *stored = value;
}

std::string CReceiverEngine::NavDopText() const {
  const auto& nav = state_.nav;
  std::string items;
  for (auto [format, value] : {std::pair{"G=%03.1f ", nav.gdop}, std::pair{"P=%03.1f ", nav.pdop},
                               std::pair{"H=%03.1f ", nav.hdop}, std::pair{"V=%03.1f ", nav.vdop},
                               std::pair{"T=%03.1f ", nav.tdop}})
    if (value > 0) items += fmt::sprintf(format, value);
  return items.empty() ? std::string() : "DOPs: " + items;
}

void CReceiverEngine::NavSetFixDimension(int dimension) { state_.nav.fixDimension = dimension; }

void CReceiverEngine::NavSetTrackedSatellites(int count) {
  if (count >= 0) state_.nav.trackedSatellites = count;
}

void CReceiverEngine::NavSetSpeed(double knots) {
  if (knots >= 0) state_.nav.speedKnots = knots;
}

void CReceiverEngine::NavSetHeading(double degrees) {
  if (degrees >= 0) state_.nav.headingDegrees = degrees;
}

void CReceiverEngine::NavSetSolutionQuality(int code) {
  if (code >= -1) state_.nav.solutionQuality = code;
}

std::optional<double> CReceiverEngine::GeoidSeparation(double latitude, double longitude) const {
  if (!geoidSource_) return std::nullopt;
  return geoidSource_(latitude, longitude);
}

}  // namespace qor32
