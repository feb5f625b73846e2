// The history file's header and records: encoding, checking, reading and
// compacting.
#include "quality/HistoryFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>

namespace qor32 {
namespace {

using namespace history;

constexpr std::size_t kCrcAt = 60;

// CRC-32 eight bytes a step ("slicing by 8"): reading a year of history is
// mostly checking its records.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < 8; ++k)
    for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}
constexpr CrcTables kCrc = MakeCrcTables();

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

class CRecordWriter {
 public:
  explicit CRecordWriter(HistoryRecord& record) : r_(record) { r_.fill(0); }
  void U8(std::size_t at, std::uint8_t v) { r_[at] = v; }
  void I8(std::size_t at, std::int8_t v) { r_[at] = static_cast<std::uint8_t>(v); }
  void U16(std::size_t at, std::uint16_t v) { Bytes(at, v, 2); }
  void U32(std::size_t at, std::uint32_t v) { Bytes(at, v, 4); }
  void I64(std::size_t at, std::int64_t v) { Bytes(at, static_cast<std::uint64_t>(v), 8); }
  void F32(std::size_t at, float v) { U32(at, std::bit_cast<std::uint32_t>(v)); }
  void Seal() { U32(kCrcAt, Crc32(std::span(r_.data(), kCrcAt))); }

 private:
  void Bytes(std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) r_[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  HistoryRecord& r_;
};

class CRecordReader {
 public:
  explicit CRecordReader(const std::uint8_t* bytes) : b_(bytes) {}
  std::uint8_t U8(std::size_t at) const { return b_[at]; }
  std::int8_t I8(std::size_t at) const { return static_cast<std::int8_t>(b_[at]); }
  std::uint16_t U16(std::size_t at) const { return static_cast<std::uint16_t>(Bytes(at, 2)); }
  std::uint32_t U32(std::size_t at) const { return static_cast<std::uint32_t>(Bytes(at, 4)); }
  std::int64_t I64(std::size_t at) const { return static_cast<std::int64_t>(Bytes(at, 8)); }
  float F32(std::size_t at) const { return std::bit_cast<float>(U32(at)); }
  bool Sealed() const { return U32(kCrcAt) == Crc32(std::span(b_, kCrcAt)); }

 private:
  std::uint64_t Bytes(std::size_t at, int n) const {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | b_[at + static_cast<std::size_t>(i)];
    return v;
  }
  const std::uint8_t* b_;
};

QualitySample DecodeSecond(const CRecordReader& in) {
  QualitySample s;
  s.flags = in.U8(1);
  s.fixDimension = in.I8(2);
  s.satellitesUsed = in.I8(3);
  s.referenceDistanceM = in.F32(4);
  s.utcSecond = in.I64(8);
  s.pcMinusUtcNs = in.I64(16);
  s.clockStepNs = in.I64(24);
  s.receiverErrorNs = in.F32(32);
  s.receiverAccuracyNs = in.F32(36);
  return s;
}

MinuteAggregate DecodeMinute(const CRecordReader& in) {
  MinuteAggregate m;
  m.flags = in.U8(1);
  m.count = in.U8(2);
  m.seconds = in.U8(3);
  m.stepCount = in.U8(4);
  m.phaseIndex = in.U8(5);
  m.satellitesMin = in.I8(6);
  m.satellitesMax = in.I8(7);
  m.minuteStart = in.I64(8);
  m.minNs = in.F32(16);
  m.meanNs = in.F32(20);
  m.maxNs = in.F32(24);
  m.rmsNs = in.F32(28);
  m.phaseNs = in.I64(32);
  m.stepSumNs = in.I64(40);
  m.receiverErrorMinNs = in.F32(48);
  m.receiverErrorMaxNs = in.F32(52);
  m.referenceDistanceMeanM = in.F32(56);
  return m;
}

// The kind of each whole record after the header, 0 for one that does not
// check; and the header's verdict.
struct Scan {
  HistoryContents::Verdict verdict = HistoryContents::Verdict::Good;
  std::string problem;
  std::vector<std::uint8_t> kinds;
  std::size_t validBytes = 0;
  std::size_t damaged = 0;
};

// Whether a record that checks holds values some clock could have written:
// the arithmetic on them (steps taken out, minutes merged, series built)
// then stays within range.
bool Plausible(const CRecordReader& record, std::uint8_t kind) {
  const auto inRange = [](std::int64_t ns) { return ns >= -kLargestOffsetNs && ns <= kLargestOffsetNs; };
  const auto timeInRange = [](std::int64_t utc) { return utc >= 0 && utc <= kLatestUtcSecond; };
  if (kind == kSecondKind)
    return timeInRange(record.I64(8)) && inRange(record.I64(16)) && inRange(record.I64(24));
  const std::int64_t minuteStart = record.I64(8);
  return timeInRange(minuteStart) && minuteStart % 60 == 0 && inRange(record.I64(32)) && inRange(record.I64(40));
}

HistoryContents Refused(std::string problem) {
  HistoryContents contents;
  contents.verdict = HistoryContents::Verdict::Refused;
  contents.problem = std::move(problem);
  return contents;
}

Scan ScanHistory(std::span<const std::uint8_t> bytes, const std::string& name, std::uint64_t largest) {
  Scan scan;
  HistoryContents head =
      CheckHistoryHead(bytes.first(std::min(bytes.size(), kHeaderSize)), bytes.size(), name, largest);
  if (head.verdict != HistoryContents::Verdict::Good) {
    scan.verdict = head.verdict;
    scan.problem = std::move(head.problem);
    return scan;
  }
  const std::size_t records = (bytes.size() - kHeaderSize) / kRecordSize;
  scan.kinds.assign(records, 0);
  std::size_t lastGood = 0;  // one past the last good record
  for (std::size_t i = 0; i < records; ++i) {
    const CRecordReader record(bytes.data() + kHeaderSize + i * kRecordSize);
    const std::uint8_t kind = record.U8(0);
    if ((kind == kSecondKind || kind == kMinuteKind) && record.Sealed() && Plausible(record, kind)) {
      scan.kinds[i] = kind;
      lastGood = i + 1;
    }
  }
  scan.validBytes = kHeaderSize + lastGood * kRecordSize;
  if (bytes.size() - scan.validBytes > kLongestDamagedEnd) {
    scan.verdict = HistoryContents::Verdict::Refused;
    scan.problem = fmt::format("the last {} bytes of {} are not records of a time quality history (more than a "
                               "crash can leave)",
                               bytes.size() - scan.validBytes, name);
    scan.kinds.clear();
    scan.validBytes = 0;
    return scan;
  }
  for (std::size_t i = 0; i < lastGood; ++i) scan.damaged += scan.kinds[i] == 0;
  scan.kinds.resize(lastGood);
  return scan;
}

std::uint64_t LargestFor(std::size_t keepSeconds, std::size_t keepMinutes) {
  return LargestHistoryBytes(std::max(keepSeconds, kKeepSeconds), std::max(keepMinutes, kKeepMinutes));
}

}  // namespace

std::uint64_t LargestHistoryBytes(std::size_t keepSeconds, std::size_t keepMinutes) {
  constexpr std::uint64_t kBatch = 64;  // records of one batch, and room
  return kHeaderSize + (std::uint64_t{keepSeconds} + kSlackSeconds + keepMinutes + kSlackMinutes + kBatch) * kRecordSize;
}

HistoryContents CheckHistoryHead(std::span<const std::uint8_t> head, std::uint64_t fileBytes,
                                 const std::string& name, std::uint64_t largest) {
  HistoryContents contents;
  const std::size_t magicLength = std::min(head.size(), sizeof kMagic);
  // An empty file's data may be null, which memcmp must not be given.
  const bool magicMatches = magicLength == 0 || std::memcmp(head.data(), kMagic, magicLength) == 0;
  if (!magicMatches) return Refused(fmt::format("{} is not a Qor32 time quality history", name));
  // Empty, or the header cut short by a crash as the file was made.
  if (fileBytes < kHeaderSize || head.size() < kHeaderSize) {
    contents.verdict = HistoryContents::Verdict::New;
    return contents;
  }
  const CRecordReader header(head.data());
  if (!header.Sealed()) return Refused(fmt::format("the header of {} is damaged", name));
  if (header.U16(8) != kVersion || header.U16(10) != kHeaderSize || header.U16(12) != kRecordSize)
    return Refused(fmt::format("{} was written by another version of Qor32 (history format {}, this one reads {})",
                               name, header.U16(8), kVersion));
  if (fileBytes > largest)
    return Refused(fmt::format("{} holds {} bytes, more than a time quality history ever grows to ({} bytes)", name,
                               fileBytes, largest));
  contents.verdict = HistoryContents::Verdict::Good;
  return contents;
}

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; n -= 8, p += 8) {
    const std::uint32_t low = c ^ Le32(p), high = Le32(p + 4);
    c = kCrc[7][low & 0xFF] ^ kCrc[6][(low >> 8) & 0xFF] ^ kCrc[5][(low >> 16) & 0xFF] ^ kCrc[4][low >> 24] ^
        kCrc[3][high & 0xFF] ^ kCrc[2][(high >> 8) & 0xFF] ^ kCrc[1][(high >> 16) & 0xFF] ^ kCrc[0][high >> 24];
  }
  for (; n > 0; --n, ++p) c = kCrc[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

HistoryRecord EncodeHistoryHeader(std::int64_t createdUtc) {
  HistoryRecord r;
  CRecordWriter out(r);
  std::memcpy(r.data(), kMagic, sizeof kMagic);
  out.U16(8, kVersion);
  out.U16(10, kHeaderSize);
  out.U16(12, kRecordSize);
  out.I64(16, createdUtc);
  out.Seal();
  return r;
}

HistoryRecord EncodeSecondRecord(const QualitySample& s) {
  HistoryRecord r;
  CRecordWriter out(r);
  out.U8(0, kSecondKind);
  out.U8(1, s.flags);
  out.I8(2, s.fixDimension);
  out.I8(3, s.satellitesUsed);
  out.F32(4, s.referenceDistanceM);
  out.I64(8, s.utcSecond);
  out.I64(16, s.pcMinusUtcNs);
  out.I64(24, s.clockStepNs);
  out.F32(32, s.receiverErrorNs);
  out.F32(36, s.receiverAccuracyNs);
  out.Seal();
  return r;
}

HistoryRecord EncodeMinuteRecord(const MinuteAggregate& m) {
  HistoryRecord r;
  CRecordWriter out(r);
  out.U8(0, kMinuteKind);
  out.U8(1, m.flags);
  out.U8(2, m.count);
  out.U8(3, m.seconds);
  out.U8(4, m.stepCount);
  out.U8(5, m.phaseIndex);
  out.I8(6, m.satellitesMin);
  out.I8(7, m.satellitesMax);
  out.I64(8, m.minuteStart);
  out.F32(16, m.minNs);
  out.F32(20, m.meanNs);
  out.F32(24, m.maxNs);
  out.F32(28, m.rmsNs);
  out.I64(32, m.phaseNs);
  out.I64(40, m.stepSumNs);
  out.F32(48, m.receiverErrorMinNs);
  out.F32(52, m.receiverErrorMaxNs);
  out.F32(56, m.referenceDistanceMeanM);
  out.Seal();
  return r;
}

HistoryContents ReadHistory(std::span<const std::uint8_t> bytes, const std::string& name,
                            std::size_t keepSeconds, std::size_t keepMinutes) {
  HistoryContents contents;
  Scan scan = ScanHistory(bytes, name, LargestFor(keepSeconds, keepMinutes));
  contents.verdict = scan.verdict;
  contents.problem = std::move(scan.problem);
  if (scan.verdict != HistoryContents::Verdict::Good) return contents;
  contents.validBytes = scan.validBytes;
  contents.damagedRecords = scan.damaged;
  for (std::uint8_t kind : scan.kinds) {
    contents.secondRecords += kind == kSecondKind;
    contents.minuteRecords += kind == kMinuteKind;
  }
  std::size_t skipSeconds = contents.secondRecords > keepSeconds ? contents.secondRecords - keepSeconds : 0;
  std::size_t skipMinutes = contents.minuteRecords > keepMinutes ? contents.minuteRecords - keepMinutes : 0;
  contents.seconds.reserve(contents.secondRecords - skipSeconds);
  contents.minutes.reserve(contents.minuteRecords - skipMinutes);
  for (std::size_t i = 0; i < scan.kinds.size(); ++i) {
    const CRecordReader record(bytes.data() + kHeaderSize + i * kRecordSize);
    if (scan.kinds[i] == kSecondKind) {
      if (skipSeconds > 0) {
        --skipSeconds;
        continue;
      }
      contents.seconds.push_back(DecodeSecond(record));
    } else if (scan.kinds[i] == kMinuteKind) {
      if (skipMinutes > 0) {
        --skipMinutes;
        continue;
      }
      const MinuteAggregate minute = DecodeMinute(record);
      // A program stopped and started again within a minute wrote it twice.
      if (!contents.minutes.empty() && contents.minutes.back().minuteStart == minute.minuteStart)
        contents.minutes.back() = MergeMinutes(contents.minutes.back(), minute);
      else
        contents.minutes.push_back(minute);
    }
  }
  return contents;
}

std::vector<std::uint8_t> CompactHistory(std::span<const std::uint8_t> bytes, std::size_t keepSeconds,
                                         std::size_t keepMinutes) {
  const Scan scan = ScanHistory(bytes, "history", LargestFor(keepSeconds, keepMinutes));
  if (scan.verdict != HistoryContents::Verdict::Good) return {bytes.begin(), bytes.end()};
  std::size_t seconds = 0, minutes = 0;
  for (std::uint8_t kind : scan.kinds) {
    seconds += kind == kSecondKind;
    minutes += kind == kMinuteKind;
  }
  std::size_t skipSeconds = seconds > keepSeconds ? seconds - keepSeconds : 0;
  std::size_t skipMinutes = minutes > keepMinutes ? minutes - keepMinutes : 0;
  std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + kHeaderSize);
  out.reserve(kHeaderSize + (seconds - skipSeconds + minutes - skipMinutes) * kRecordSize);
  for (std::size_t i = 0; i < scan.kinds.size(); ++i) {
    const std::uint8_t kind = scan.kinds[i];
    if (kind == 0) continue;
    std::size_t& skip = kind == kSecondKind ? skipSeconds : skipMinutes;
    if (skip > 0) {
      --skip;
      continue;
    }
    const auto* record = bytes.data() + kHeaderSize + i * kRecordSize;
    out.insert(out.end(), record, record + kRecordSize);
  }
  return out;
}

}  // namespace qor32
