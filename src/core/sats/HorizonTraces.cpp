#include "sats/HorizonTraces.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qor32 {
namespace {

constexpr std::string_view kMagic = "AZEL";

void PutU16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void PutU32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void PutDouble(std::string& out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((bits >> shift) & 0xFF);
}

void PutSeries(std::string& out, const std::array<std::optional<double>, kTracePoints>& points) {
  PutU32(out, kTracePoints);
  for (const auto& point : points) {
    out += static_cast<char>(point ? 1 : 0);
    if (point) PutDouble(out, *point);
  }
}

// Reads the stored form front to back and cannot read past its end.
class CReader {
 public:
  explicit CReader(std::string_view bytes) : bytes_(bytes) {}

  bool Take(std::size_t count, std::string_view* taken) {
    if (bytes_.size() - offset_ < count) return false;
    *taken = bytes_.substr(offset_, count);
    offset_ += count;
    return true;
  }
  bool U8(std::uint8_t* value) {
    std::string_view b;
    if (!Take(1, &b)) return false;
    *value = static_cast<std::uint8_t>(b[0]);
    return true;
  }
  bool Unsigned(std::size_t width, std::uint64_t* value) {
    std::string_view b;
    if (!Take(width, &b)) return false;
    *value = 0;
    for (std::size_t i = width; i-- > 0;) *value = *value << 8 | static_cast<std::uint8_t>(b[i]);
    return true;
  }
  bool AtEnd() const { return offset_ == bytes_.size(); }
  std::size_t Remaining() const { return bytes_.size() - offset_; }

 private:
  std::string_view bytes_;
  std::size_t offset_ = 0;
};

using Series = std::vector<std::optional<double>>;

// One series of any length, kept only when it has the trace's 180 points;
// false when the bytes end early or a flag is neither 0 nor 1.
bool ReadSeries(CReader& reader, Series* series) {
  std::uint64_t count = 0;
  if (!reader.Unsigned(4, &count)) return false;
  // Every point takes at least its flag byte.
  if (count > reader.Remaining()) return false;
  const bool keep = count == kTracePoints;
  series->clear();
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint8_t flag = 0;
    if (!reader.U8(&flag) || flag > 1) return false;
    std::optional<double> point;
    if (flag == 1) {
      std::uint64_t bits = 0;
      if (!reader.Unsigned(8, &bits)) return false;
      point = std::bit_cast<double>(bits);
    }
    if (keep) series->push_back(point);
  }
  return true;
}

// The radii of a pair that holds its 180 points; a pair of any other size
// is rebuilt empty. A radius must be a number on the chart (0 to 1).
TraceRadii RadiiOf(const Series& angles, const Series& radii, int usedPoints) {
  TraceRadii result{};
  if (angles.size() != kTracePoints || radii.size() != kTracePoints) return result;
  for (int i = 0; i < usedPoints; ++i) {
    const auto& r = radii[static_cast<std::size_t>(i)];
    if (r && std::isfinite(*r) && *r >= 0.0 && *r <= 1.0) result[static_cast<std::size_t>(i)] = r;
  }
  return result;
}

}  // namespace

void CHorizonTraces::Reset() {
  horizon_.fill(std::nullopt);
  high_.fill(std::nullopt);
}

bool CHorizonTraces::Empty() const {
  auto none = [](const TraceRadii& t) {
    for (const auto& p : t)
      if (p) return false;
    return true;
  };
  return none(horizon_) && none(high_);
}

void CHorizonTraces::Learn(int azimuth, double radius) {
  if (azimuth < 0 || azimuth >= 360) return;
  auto& low = horizon_[static_cast<std::size_t>(azimuth / kHorizonStepDegrees)];
  if (!low || *low < radius) low = radius;
  auto& high = high_[static_cast<std::size_t>(azimuth / kHighStepDegrees)];
  if (!high || *high > radius) {
    // A satellite at the zenith leaves its sector to be learned anew.
    if (radius > 0.0)
      high = radius;
    else
      high.reset();
  }
}

std::string CHorizonTraces::Store(int schema) const {
  std::string out(kMagic);
  PutU16(out, static_cast<std::uint16_t>(schema == 1 ? 1 : 2));
  std::array<std::optional<double>, kTracePoints> angles;
  for (int i = 0; i < kTracePoints; ++i) angles[static_cast<std::size_t>(i)] = HorizonAngle(i);
  PutSeries(out, angles);
  PutSeries(out, horizon_);
  if (schema == 1) return out;
  for (int i = 0; i < kTracePoints; ++i) angles[static_cast<std::size_t>(i)] = HighAngle(i);
  PutSeries(out, angles);
  PutSeries(out, high_);
  return out;
}

CHorizonTraces CHorizonTraces::Load(std::string_view bytes) {
  CHorizonTraces traces;
  CReader reader(bytes);
  std::string_view magic;
  std::uint64_t schema = 0;
  if (!reader.Take(kMagic.size(), &magic) || magic != kMagic || !reader.Unsigned(2, &schema))
    return traces;
  if (schema != 1 && schema != 2) return traces;
  const int seriesCount = schema == 2 ? 4 : 2;
  std::array<Series, 4> series;
  for (int i = 0; i < seriesCount; ++i)
    if (!ReadSeries(reader, &series[static_cast<std::size_t>(i)])) return traces;
  if (!reader.AtEnd()) return traces;
  traces.horizon_ = RadiiOf(series[0], series[1], kTracePoints);
  if (schema == 2) traces.high_ = RadiiOf(series[2], series[3], kHighSectors);
  return traces;
}

}  // namespace qor32
