// Fix type and DOPs (GSA) and the satellites in view (GSV).
#include <algorithm>
#include <array>
#include <string>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "protocols/nmea/NmeaDecoding.h"
#include "model/NmeaMemory.h"
#include "model/SatelliteRows.h"
#include "protocols/nmea/NmeaSystems.h"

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

// The talker of a sentence ("GP", "GN"): the two letters after "$".
std::string_view TalkerOf(std::string_view sentence) { return sentence.substr(1, 2); }

// The fields after the address: a sentence's own values, empty fields read
// as 0 (Normalised).
CFieldScanner FieldsOf(std::string_view normalised) {
  CFieldScanner in(normalised.substr(std::min<std::size_t>(normalised.size(), 7)));
  return in;
}

// --- GSA --------------------------------------------------------------------

struct GsaFields {
  char mode;
  std::uint32_t fixType;
  std::array<std::uint32_t, 12> satellites;  // 0 for an empty field
  double pdop, hdop, vdop;
  int systemId;  // NMEA 4.10's last field; kNoSystemId without it
};

constexpr int kGsaSatelliteFields = 12;

// "%1c,%u," then twelve "%u," (the satellites used) and "%f,%f,%f": all
// seventeen values or nothing; NMEA 4.10 adds ",%x", the system id.
std::optional<GsaFields> ScanGsa(std::string_view normalised) {
  CFieldScanner in = FieldsOf(normalised);
  GsaFields f{};
  const auto mode = in.Char();
  if (!mode || !in.Literal(',')) return std::nullopt;
  const auto fixType = in.Unsigned();
  if (!fixType) return std::nullopt;
  for (int i = 0; i < kGsaSatelliteFields; ++i) {
    if (!in.Literal(',')) return std::nullopt;
    const auto satellite = in.Unsigned();
    if (!satellite) return std::nullopt;
    f.satellites[static_cast<std::size_t>(i)] = *satellite;
  }
  double* const dops[] = {&f.pdop, &f.hdop, &f.vdop};
  for (double* dop : dops) {
    if (!in.Literal(',')) return std::nullopt;
    const auto value = in.Float();
    if (!value) return std::nullopt;
    *dop = *value;
  }
  f.systemId = kNoSystemId;
  if (in.Literal(',')) {
    const auto system = in.Unsigned(1);
    if (system && *system >= 1 && *system <= 6) f.systemId = static_cast<int>(*system);
  }
  f.mode = *mode;
  f.fixType = *fixType;
  return f;
}

// The satellites of one GSA join the solution's set; the first GSA of a run
// starts the set anew.
void TakeUsedSatellites(NmeaDecoding& d, const GsaFields& f) {
  NmeaMemory& memory = d.state.nmea;
  if (!memory.gsaRunOpen) {
    memory.usedInSolution.reset();
    memory.gsaRunOpen = true;
  }
  memory.usedKnown = true;
  for (const std::uint32_t number : f.satellites) {
    if (number == 0) continue;
    const auto satellite = NmeaSatelliteOf(TalkerOf(d.sentence), f.systemId, number);
    if (!satellite) continue;
    const int key = SatelliteKey(satellite->gnss, satellite->svid);
    if (key >= 0) memory.usedInSolution.set(static_cast<std::size_t>(key));
  }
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
// A header's sentence count is one digit: no run holds more groups.
constexpr std::size_t kMostSatellitesPerSource = 9 * kGroupsPerSentence;
// Talkers times signals that a receiver may report at once.
constexpr std::size_t kMostSources = 16;

struct GsvHeader {
  std::uint32_t sentences, number, inView;
};

// "%1u,%1u,%2u".
std::optional<GsvHeader> ScanGsvHeader(CFieldScanner& in) {
  const auto sentences = in.Unsigned(1);
  if (!sentences || !in.Literal(',')) return std::nullopt;
  const auto number = in.Unsigned(1);
  if (!number || !in.Literal(',')) return std::nullopt;
  const auto inView = in.Unsigned(2);
  if (!inView) return std::nullopt;
  return GsvHeader{*sentences, *number, *inView};
}

// Then up to four ",%3u,%2u,%3u,%2u" groups, and after them NMEA 4.10's
// signal id; how many values were read.
constexpr std::size_t kGsvValues = kGroupsPerSentence * kGroupFields + 1;
int ScanGsvGroups(CFieldScanner& in, std::array<std::uint32_t, kGsvValues>& values) {
  int count = 0;
  for (auto& value : values) {
    const std::size_t width = count % kGroupFields == 1 || count % kGroupFields == 3 ? 2 : 3;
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

ChannelRecord GsvRecord(int model, const NmeaSatellite& satellite, const std::uint32_t* group) {
  ChannelRecord record;
  record.gnss = satellite.gnss;
  record.svid = satellite.svid;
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
  TakeUsedSatellites(d, *f);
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
  NmeaMemory& memory = s.nmea;
  const std::string normalised = Normalised(d.sentence);

  CFieldScanner in = FieldsOf(normalised);
  const std::optional<GsvHeader> header = ScanGsvHeader(in);
  if (!header) {
    d.valid = false;
    return;
  }

  // Missing groups at the end of the last sentence are empty satellites; a
  // group cut in the middle fails the sentence. One value after the last
  // group is the signal the run is of.
  std::array<std::uint32_t, kGsvValues> values{};
  int count = ScanGsvGroups(in, values);
  char signal = '0';
  if (count % kGroupFields == 1) {
    --count;
    signal = static_cast<char>('0' + values[static_cast<std::size_t>(count)] % 16);
  }
  if (count % kGroupFields != 0) {
    d.valid = false;
    return;
  }

  if (!memory.gsvRunOpen) {
    ++memory.gsvRun;
    memory.gsvRunOpen = true;
  }
  const std::string_view talker = TalkerOf(d.sentence);
  std::string key(talker);
  key += signal;
  auto source = std::find_if(memory.satelliteSources.begin(), memory.satelliteSources.end(),
                             [&](const NmeaSatelliteSource& known) { return known.key == key; });
  if (source == memory.satelliteSources.end()) {
    if (memory.satelliteSources.size() >= kMostSources) memory.satelliteSources.erase(memory.satelliteSources.begin());
    memory.satelliteSources.push_back({key, memory.gsvRun, header->inView, {}});
    source = memory.satelliteSources.end() - 1;
  }
  if (header->number == 1) {
    source->satellites.clear();
    source->inView = header->inView;
  }
  source->run = memory.gsvRun;

  // The groups the count in view leaves for this sentence.
  const std::int64_t first = (std::int64_t{header->number} - 1) * kGroupsPerSentence;
  std::int64_t groups = std::int64_t{header->inView} - first;
  if (groups < 0 || groups > kGroupsPerSentence) groups = kGroupsPerSentence;
  groups = std::min<std::int64_t>(groups, count / kGroupFields);
  for (std::int64_t g = 0; g < groups; ++g) {
    const std::uint32_t* group = &values[static_cast<std::size_t>(g * kGroupFields)];
    if (group[0] == 0) continue;  // no satellite in the group
    const auto satellite = NmeaSatelliteOf(talker, kNoSystemId, group[0]);
    if (!satellite || source->satellites.size() >= kMostSatellitesPerSource) continue;
    source->satellites.push_back(GsvRecord(s.receiverModel, *satellite, group));
  }
  if (header->number != header->sentences) return;

  // The end of this source's run: the table is every source of this run and
  // the one before, each satellite once (its strongest signal).
  std::erase_if(memory.satelliteSources,
                [&](const NmeaSatelliteSource& known) { return known.run + 1 < memory.gsvRun; });
  s.channels.fill(emptyChannel);
  std::size_t filled = 0;
  for (const NmeaSatelliteSource& known : memory.satelliteSources) {
    for (const ChannelRecord& record : known.satellites) {
      auto* const end = s.channels.begin() + static_cast<std::ptrdiff_t>(filled);
      auto* const same = std::find_if(s.channels.begin(), end, [&](const ChannelRecord& c) {
        return c.svid == record.svid && c.gnss == record.gnss;
      });
      if (same != end) {
        if (record.signal > same->signal) *same = record;
        continue;
      }
      if (filled == s.channels.size()) continue;
      s.channels[filled++] = record;
    }
  }
  for (std::size_t k = 0; k < filled; ++k) {
    ChannelRecord& record = s.channels[k];
    if (!memory.usedKnown) continue;
    const int satelliteKey = SatelliteKey(record.gnss, record.svid);
    record.inSolution = satelliteKey >= 0 && memory.usedInSolution.test(static_cast<std::size_t>(satelliteKey)) ? 1 : 0;
  }
  // One talker: the count its header gave, as it always was; several: the
  // satellites in the table.
  const std::size_t visible = memory.satelliteSources.size() == 1 ? header->inView : filled;
  host.SetSatelliteCell(kCountRow, kVisibleColumn, fmt::format(FMT_COMPILE("{} Visible"), visible));
  host.UpdateSatelliteTable();
}

}  // namespace qor32
