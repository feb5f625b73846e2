#include "sats/SkyPlot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/printf.h>

namespace qor32 {
namespace {

constexpr std::uint8_t kUsedForFix = 0x80;
constexpr double kRadiusPerDegree = 0.011111111111111112;  // 1/90

const std::optional<SkyPoint> kNoPoint;

}  // namespace

std::vector<SkySatellite> SkySatellitesOf(const ChannelTable& sorted) {
  std::vector<SkySatellite> satellites;
  bool withSystem = false;
  for (const ChannelRecord& record : sorted)
    if (!record.IsEmpty() && record.gnss != Gnss::Gps) withSystem = true;
  for (const ChannelRecord& record : sorted) {
    if (record.elevation <= 0) continue;
    satellites.push_back({record.svid, record.azimuth, record.elevation, record.signal, record.direction,
                          (record.status & kUsedForFix) != 0, record.gnss, withSystem});
  }
  return satellites;
}

std::string SkyPoint::Label() const {
  if (withSystem) return fmt::sprintf("%s,%i", SatelliteName(gnss, svid, true), signal);
  return fmt::sprintf("%u,%i", static_cast<unsigned>(svid), signal);
}

std::string SkyTooltipText(const std::string& label, double azimuth, double radius) {
  if (label.empty()) return {};
  const auto comma = label.find(',');
  const std::string prn = label.substr(0, comma);
  const std::string signal = comma == std::string::npos ? std::string() : label.substr(comma + 1);
  return fmt::sprintf("PRN %s, Azm = %01.0f, El = %01.0f, Eb/No = %s", prn, azimuth,
                      90.0 - 90.0 * radius, signal);
}

void CSkyPlot::ClearSatellites() { satellites_.fill(std::nullopt); }

bool CSkyPlot::AddSatellite(int svid, int azimuth, int elevation, int signal, int direction,
                            bool tracked, Gnss gnss, bool withSystem) {
  const int key = SatelliteKey(gnss, svid);
  if (key < 0 || key >= kSatelliteSlots) return false;
  elevation = std::clamp(elevation, 0, 90);
  azimuth = std::clamp(azimuth, 0, 359);
  const double radius = (90 - elevation) * kRadiusPerDegree;
  if (tracked && signal > 0) traces_.Learn(azimuth, radius);
  satellites_[static_cast<std::size_t>(key)] =
      SkyPoint{svid, azimuth, radius, signal, direction, tracked, gnss, withSystem};
  return true;
}

void CSkyPlot::ShowSatellites(const std::vector<SkySatellite>& satellites) {
  ClearSatellites();
  for (const SkySatellite& s : satellites)
    AddSatellite(s.svid, s.azimuth, s.elevation, s.signal, s.direction, s.tracked, s.gnss, s.withSystem);
}

const std::optional<SkyPoint>& CSkyPlot::Satellite(int key) const {
  if (key < 0 || key >= kSatelliteSlots) return kNoPoint;
  return satellites_[static_cast<std::size_t>(key)];
}

std::vector<SkyPoint> CSkyPlot::Satellites() const {
  std::vector<SkyPoint> points;
  for (const auto& slot : satellites_)
    if (slot) points.push_back(*slot);
  return points;
}

SkyGeometry SkyGeometry::For(double left, double top, double width, double height) {
  SkyGeometry g;
  g.centreX = left + width / 2.0;
  g.centreY = top + height / 2.0;
  g.radius = 0.425 * std::max(0.0, std::min(width, height));
  return g;
}

SkyGeometry::Point SkyGeometry::At(double azimuthDegrees, double chartRadius) const {
  const double angle = azimuthDegrees * std::numbers::pi / 180.0;
  const double distance = radius * chartRadius;
  return {centreX + distance * std::sin(angle), centreY - distance * std::cos(angle)};
}

}  // namespace qor32
