// Fix type and DOPs (GSA) and the satellites in view (GSV).
#include <array>
#include <string>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "protocols/nmea/NmeaDecoding.h"
#include "model/SatelliteRows.h"

namespace qor32 {
namespace {

// Empty fields read as 0: a 0 goes between two commas in a row, after a
// comma before the checksum, and after a trailing comma.
std::string Normalised(std::string_view sentence) {
  std::string out;
  out.reserve(sentence.size() + 24);
  for (std::size_t i = 0; i < sentence.size(); ++i) {
    out += sentence[i];
    if (sentence[i] != ',') continue;
    if (i + 1 == sentence.size() || sentence[i + 1] == ',' || sentence[i + 1] == '*') out += '0';
  }
  return out;
}

bool Literals(CFieldScanner& in, std::string_view text) {
  for (const char c : text)
    if (!in.Literal(c)) return false;
  return true;
}

// --- GSA --------------------------------------------------------------------

struct GsaFields {
  char mode;
  std::uint32_t fixType;
  double pdop, hdop, vdop;
};

constexpr int kGsaSatelliteFields = 12;

// "$GPGSA,%1c,%u," then twelve "%u," (the satellites, not used) and
// "%f,%f,%f": all seventeen values or nothing.
std::optional<GsaFields> ScanGsa(std::string_view normalised) {
  CFieldScanner in(normalised);
  GsaFields f{};
  if (!Literals(in, "$GPGSA,")) return std::nullopt;
  const auto mode = in.Char();
  if (!mode || !in.Literal(',')) return std::nullopt;
  const auto fixType = in.Unsigned();
  if (!fixType) return std::nullopt;
  for (int i = 0; i < kGsaSatelliteFields; ++i)
    if (!in.Literal(',') || !in.Unsigned()) return std::nullopt;
  double* const dops[] = {&f.pdop, &f.hdop, &f.vdop};
  for (double* dop : dops) {
    if (!in.Literal(',')) return std::nullopt;
    const auto value = in.Float();
    if (!value) return std::nullopt;
    *dop = *value;
  }
  f.mode = *mode;
  f.fixType = *fixType;
  return f;
}

struct FixTypeText {
  const char* automatic;
  const char* manual;
  int dimension;
};

constexpr FixTypeText kNoFix{"No Fix", "No Fix", 1};
constexpr FixTypeText k2dFix{"2-D Fix (A)", "2-D Fix (M)", 2};
constexpr FixTypeText k3dFix{"3-D Fix (A)", "3-D Fix (M)", 3};

const FixTypeText& FixTypeOf(std::uint32_t fixType) {
  if (fixType == 3) return k3dFix;
  if (fixType == 2) return k2dFix;
  return kNoFix;
}

// --- GSV --------------------------------------------------------------------

constexpr int kGroupsPerSentence = 4;
constexpr int kGroupFields = 4;  // satellite, elevation, azimuth, signal

struct GsvHeader {
  std::uint32_t sentences, number, inView;
};

// "$GPGSV,%1u,%1u,%2u".
std::optional<GsvHeader> ScanGsvHeader(CFieldScanner& in) {
  if (!Literals(in, "$GPGSV,")) return std::nullopt;
  const auto sentences = in.Unsigned(1);
  if (!sentences || !in.Literal(',')) return std::nullopt;
  const auto number = in.Unsigned(1);
  if (!number || !in.Literal(',')) return std::nullopt;
  const auto inView = in.Unsigned(2);
  if (!inView) return std::nullopt;
  return GsvHeader{*sentences, *number, *inView};
}

// Then up to four ",%2u,%2u,%3u,%2u" groups; how many values were read.
int ScanGsvGroups(CFieldScanner& in, std::array<std::uint32_t, kGroupsPerSentence * kGroupFields>& values) {
  int count = 0;
  for (auto& value : values) {
    const std::size_t width = count % kGroupFields == 2 ? 3 : 2;
    if (!in.Literal(',')) break;
    const auto read = in.Unsigned(width);
    if (!read) break;
    value = *read;
    ++count;
  }
  return count;
}

// The grid's signal scale by receiver model: the Oncore models and the
// unknown, Garmin and generic ones show the level above a floor.
int ShownSignal(int model, std::uint32_t raw) {
  int floor = 0;
  switch (model) {
    case 0: case 12: case 13: case 14: case 19: floor = 17; break;
    case 1: case 2: case 3: case 4: case 5: case 7: case 18:
    case 20: case 21: case 22: case 23: case 24: floor = 20; break;
    default: return static_cast<int>(raw);
  }
  const std::int64_t level = std::int64_t{raw} - floor;
  return level < 1 ? 0 : static_cast<int>(level);
}

ChannelRecord GsvRecord(int model, const std::uint32_t* group) {
  ChannelRecord record;
  record.svid = static_cast<int>(group[0]);
  record.elevation = static_cast<int>(group[1]);
  record.azimuth = static_cast<int>(group[2]);
  record.signal = ShownSignal(model, group[3]);
  const bool tracked = record.signal != 0;
  record.used = tracked ? 1 : 0;
  record.mode = tracked ? 8 : 9;
  record.status = tracked ? 0x80 : 0;
  record.direction = 0;
  return record;
}

}  // namespace

void DecodeGsa(NmeaDecoding& d) {
  IDecoderHost& host = d.host;
  const std::optional<GsaFields> f = ScanGsa(Normalised(d.sentence));
  if (!f) {
    d.valid = false;
    return;
  }
  if (host.InterfaceType() != kUnnamedType) {
    const FixTypeText& type = FixTypeOf(f->fixType);
    host.NavSetFixDimension(type.dimension);
    host.SetSatelliteCell(kReceiverStatusRow, kSummaryColumn,
                            f->mode == 'A' ? type.automatic : type.manual);
  }
  // DOPs of anything but a 3-D fix are not shown, nor kept.
  std::string dopText;
  if (host.NavFixDimension() == 3) {
    host.NavSetDops(-1, f->pdop, f->hdop, f->vdop, -1);
    // "PDOP = %3.1f, HDOP = %3.1f, VDOP = %3.1f"
    dopText = fmt::format(FMT_COMPILE("PDOP = {:>3.1f}, HDOP = {:>3.1f}, VDOP = {:>3.1f}"), f->pdop, f->hdop, f->vdop);
  }
  host.SetSatelliteCell(kDopRow, kSummaryColumn, dopText);
  host.ShowForm();
}

void DecodeGsv(NmeaDecoding& d) {
  IDecoderHost& host = d.host;
  ReceiverState& s = d.state;
  const std::string normalised = Normalised(d.sentence);

  CFieldScanner in(normalised);
  const std::optional<GsvHeader> header = ScanGsvHeader(in);
  if (!header) {
    d.valid = false;
    return;
  }
  host.SetSatelliteCell(kCountRow, kVisibleColumn, fmt::format(FMT_COMPILE("{} Visible"), header->inView));

  // Missing groups at the end of the last sentence are empty satellites; a
  // group cut in the middle fails the sentence.
  std::array<std::uint32_t, kGroupsPerSentence * kGroupFields> values{};
  const int count = ScanGsvGroups(in, values);
  if (count % kGroupFields != 0) {
    d.valid = false;
    return;
  }

  static constexpr std::uint32_t kEmptyGroup[kGroupFields] = {256, 0, 0, 0};
  std::array<ChannelRecord, kGroupsPerSentence> records;
  for (int g = 0; g < kGroupsPerSentence; ++g) {
    const std::uint32_t* group =
        g * kGroupFields < count ? &values[static_cast<std::size_t>(g * kGroupFields)] : kEmptyGroup;
    records[static_cast<std::size_t>(g)] = GsvRecord(s.receiverModel, group);
  }

  if (header->number == 1) s.channels.fill(emptyChannel);
  const std::int64_t first = (std::int64_t{header->number} - 1) * kGroupsPerSentence;
  std::int64_t groups = std::int64_t{header->inView} - first;
  if (groups < 0 || groups > kGroupsPerSentence) groups = kGroupsPerSentence;
  for (std::int64_t i = 0; i < groups; ++i) {
    const std::int64_t entry = first + i;
    if (entry >= 0 && entry < kChannelTableSize)
      s.channels[static_cast<std::size_t>(entry)] = records[static_cast<std::size_t>(i)];
  }
  if (header->number == header->sentences) host.UpdateSatelliteTable();
}

}  // namespace qor32
