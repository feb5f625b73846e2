// The time quality history reader on any bytes, and on files of good
// records made of any values: it must never read past its input, cut or
// keep only whole records, compact to a file that reads back the same, and
// hand on nothing that the recorder's figures and the phase series cannot
// take (the sanitizers stop at an overflow).
//
// The first byte chooses: 0 builds a file of sealed records from the bytes
// that follow (so that the fuzzer reaches the records' values without
// having to find their CRC), anything else reads the rest as a file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "quality/HistoryFormat.h"
#include "quality/PhaseSeries.h"
#include "quality/QualityRecorder.h"

namespace {

using namespace qor32;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "history reader invariant broken: %s\n", what);
  std::abort();
}

void Require(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// Values taken from the input, zero when it has run out.
class CTaker {
 public:
  CTaker(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  template <typename T>
  T Take() {
    T value{};
    const std::size_t n = std::min(sizeof value, size_ - std::min(at_, size_));
    std::memcpy(&value, data_ + at_, n);
    at_ += sizeof value;
    return value;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::vector<std::uint8_t> BuiltFile(const std::uint8_t* data, std::size_t size) {
  CTaker in(data, size);
  std::vector<std::uint8_t> bytes;
  const HistoryRecord header = EncodeHistoryHeader(in.Take<std::int64_t>());
  bytes.insert(bytes.end(), header.begin(), header.end());
  for (int records = 0; !in.Done() && records < 512; ++records) {
    HistoryRecord record;
    if (in.Take<std::uint8_t>() & 1) {
      QualitySample s;
      s.flags = in.Take<std::uint8_t>();
      s.fixDimension = in.Take<std::int8_t>();
      s.satellitesUsed = in.Take<std::int8_t>();
      s.utcSecond = 1'796'040'000 + in.Take<std::int16_t>();
      if (in.Take<std::uint8_t>() == 0xFF) s.utcSecond = in.Take<std::int64_t>();
      s.pcMinusUtcNs = in.Take<std::int64_t>();
      s.clockStepNs = in.Take<std::int64_t>();
      s.receiverErrorNs = in.Take<float>();
      s.referenceDistanceM = in.Take<float>();
      record = EncodeSecondRecord(s);
    } else {
      MinuteAggregate m;
      m.flags = in.Take<std::uint8_t>();
      m.count = in.Take<std::uint8_t>();
      m.seconds = in.Take<std::uint8_t>();
      m.stepCount = in.Take<std::uint8_t>();
      m.phaseIndex = in.Take<std::uint8_t>();
      m.minuteStart = 1'796'040'000 + 60 * std::int64_t{in.Take<std::int16_t>()};
      if (in.Take<std::uint8_t>() == 0xFF) m.minuteStart = in.Take<std::int64_t>();
      m.minNs = in.Take<float>();
      m.meanNs = in.Take<float>();
      m.maxNs = in.Take<float>();
      m.rmsNs = in.Take<float>();
      m.phaseNs = in.Take<std::int64_t>();
      m.stepSumNs = in.Take<std::int64_t>();
      record = EncodeMinuteRecord(m);
    }
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

void CheckRead(std::span<const std::uint8_t> bytes) {
  const HistoryContents head =
      CheckHistoryHead(bytes.first(std::min<std::size_t>(bytes.size(), history::kHeaderSize)), bytes.size(), "fuzz");
  const HistoryContents read = ReadHistory(bytes, "fuzz", 600, 60);
  // The head alone agrees with the whole file, except that a head found
  // good can still have a body that is refused.
  Require(head.verdict == read.verdict || (head.verdict == HistoryContents::Verdict::Good &&
                                           read.verdict == HistoryContents::Verdict::Refused),
          "the head's verdict and the file's differ");
  if (read.verdict != HistoryContents::Verdict::Good) {
    Require(read.seconds.empty() && read.minutes.empty(), "records of a file not read");
    Require(read.verdict == HistoryContents::Verdict::New || !read.problem.empty(), "refused without a reason");
    return;
  }
  Require(read.validBytes <= bytes.size(), "a good length beyond the file");
  Require((read.validBytes - history::kHeaderSize) % history::kRecordSize == 0, "a cut within a record");
  Require(bytes.size() - read.validBytes <= history::kLongestDamagedEnd, "a long damaged end cut");
  Require(read.seconds.size() <= 600 && read.minutes.size() <= 60, "more kept than asked");

  // Compacted, it reads back as the same records.
  const std::vector<std::uint8_t> compact = CompactHistory(bytes, 600, 60);
  const HistoryContents again = ReadHistory(compact, "fuzz", 600, 60);
  Require(again.verdict == HistoryContents::Verdict::Good, "a compacted file refused");
  Require(again.validBytes == compact.size() && again.damagedRecords == 0, "a compacted file with bad records");
  Require(again.seconds.size() == read.seconds.size(), "compacting changed the seconds");

  // What the program does with a history it read: the recorder takes it
  // and goes on from it, and the series of seconds and minutes are built.
  // (The recorder's figures are the seconds' series over a day: the same
  // arithmetic, too slow to fuzz.)
  CQualityRecorder recorder(600, 60);
  recorder.Restore(read);
  if (!read.seconds.empty()) {
    QualitySample next = read.seconds.back();
    next.utcSecond += 1;
    recorder.Record(next);
    recorder.Flush();
    const std::int64_t last = read.seconds.back().utcSecond;
    const PhaseSeries series = SecondsPhase(read.seconds, last - 599, last);
    for (double x : series.x) Require(std::isnan(x) || std::isfinite(x), "an infinite phase");
    (void)DeviationsOf(series);
  }
  if (!read.minutes.empty()) {
    const std::int64_t last = read.minutes.back().minuteStart;
    const PhaseSeries series = MinutesPhase(read.minutes, last - 3599, last);
    for (double x : series.x) Require(std::isnan(x) || std::isfinite(x), "an infinite phase");
    (void)DeviationsOf(series);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] == 0) {
    const std::vector<std::uint8_t> built = BuiltFile(data + 1, size - 1);
    CheckRead(built);
  } else {
    CheckRead(std::span(data + 1, size - 1));
  }
  return 0;
}
