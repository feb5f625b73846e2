// The time quality history: its records, what a damaged or foreign file
// reads as, the recorder's seconds, minutes and batches, the step-free phase
// series, and the dashboard figures in the Prometheus text format.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "quality/PhaseSeries.h"
#include "quality/QualityRecorder.h"
#include "quality/QualityTexts.h"
#include "support/PrometheusReader.h"

namespace qor32 {
namespace {

constexpr std::int64_t kStart = 1'796'040'000;  // 2026-11-30 12:00:00 UTC, a minute's start

QualitySample Second(std::int64_t utc, std::int64_t offsetNs, bool edge = true) {
  QualitySample s;
  s.utcSecond = utc;
  s.pcMinusUtcNs = offsetNs;
  s.flags = QualitySample::kLinkUp | (edge ? QualitySample::kEdge : 0);
  s.satellitesUsed = 8;
  s.fixDimension = 3;
  s.monotonicNs = (utc - kStart) * 1'000'000'000;
  return s;
}

std::vector<std::uint8_t> FileOf(const std::vector<HistoryRecord>& records) {
  std::vector<std::uint8_t> bytes;
  const HistoryRecord header = EncodeHistoryHeader(kStart);
  bytes.insert(bytes.end(), header.begin(), header.end());
  for (const HistoryRecord& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

class MemoryStore : public IQualityStore {
 public:
  void Append(std::vector<std::uint8_t> records) override { batches.push_back(std::move(records)); }
  std::vector<std::uint8_t> File() const {
    std::vector<std::uint8_t> bytes = FileOf({});
    for (const auto& b : batches) bytes.insert(bytes.end(), b.begin(), b.end());
    return bytes;
  }
  std::vector<std::vector<std::uint8_t>> batches;
};

TEST(QualityHistory, RecordsReadBackAsWritten) {
  QualitySample s = Second(kStart + 7, -1'234'567'891'234);
  s.flags |= QualitySample::kClockSet;
  s.clockStepNs = 1'234'567'000'000;
  s.receiverErrorNs = -17;
  s.receiverAccuracyNs = 25;
  s.referenceDistanceM = 3.5f;
  s.satellitesUsed = 11;
  CMinuteBuilder builder;
  builder.Start(kStart);
  builder.Add(s);
  const MinuteAggregate m = builder.Finish();

  const std::vector<std::uint8_t> bytes = FileOf({EncodeSecondRecord(s), EncodeMinuteRecord(m)});
  const HistoryContents read = ReadHistory(bytes, "h");
  ASSERT_EQ(read.verdict, HistoryContents::Verdict::Good);
  EXPECT_EQ(read.validBytes, bytes.size());
  ASSERT_EQ(read.seconds.size(), 1u);
  const QualitySample& r = read.seconds[0];
  EXPECT_EQ(r.utcSecond, s.utcSecond);
  EXPECT_EQ(r.pcMinusUtcNs, s.pcMinusUtcNs);
  EXPECT_EQ(r.clockStepNs, s.clockStepNs);
  EXPECT_EQ(r.flags, s.flags);
  EXPECT_EQ(r.receiverErrorNs, -17);
  EXPECT_EQ(r.receiverAccuracyNs, 25);
  EXPECT_EQ(r.referenceDistanceM, 3.5f);
  EXPECT_EQ(r.satellitesUsed, 11);
  EXPECT_EQ(r.fixDimension, 3);
  ASSERT_EQ(read.minutes.size(), 1u);
  const MinuteAggregate& rm = read.minutes[0];
  EXPECT_EQ(rm.minuteStart, kStart);
  EXPECT_EQ(rm.count, 1);
  EXPECT_EQ(rm.phaseIndex, 7);
  EXPECT_EQ(rm.phaseNs, s.pcMinusUtcNs);  // no step before it in the minute
  EXPECT_EQ(rm.stepSumNs, s.clockStepNs);
  EXPECT_EQ(rm.receiverErrorMinNs, -17);
  // The layout is fixed: the UTC second of a second record at byte 8.
  EXPECT_EQ(bytes[64 + 8], static_cast<std::uint8_t>((kStart + 7) & 0xFF));
  EXPECT_EQ(Crc32(std::span(reinterpret_cast<const std::uint8_t*>("123456789"), 9)), 0xCBF43926u);
}

TEST(QualityHistory, ADamagedEndIsCutAndNeverRead) {
  std::vector<HistoryRecord> records;
  for (int i = 0; i < 5; ++i) records.push_back(EncodeSecondRecord(Second(kStart + i, 1000 * i)));
  const std::vector<std::uint8_t> good = FileOf(records);
  const struct {
    const char* name;
    std::vector<std::uint8_t> tail;
  } cases[] = {
      {"half a record", std::vector<std::uint8_t>(records[0].begin(), records[0].begin() + 30)},
      {"a whole record of zeros (a power cut)", std::vector<std::uint8_t>(64, 0)},
      {"a record with its check broken", [&] {
         HistoryRecord r = EncodeSecondRecord(Second(kStart + 5, 99));
         r[20] ^= 0x40;
         return std::vector<std::uint8_t>(r.begin(), r.end());
       }()},
      {"two bad records and a stub", [&] {
         std::vector<std::uint8_t> t(64 * 2 + 17, 0xA5);
         return t;
       }()},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = good;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    const HistoryContents read = ReadHistory(bytes, "h");
    ASSERT_EQ(read.verdict, HistoryContents::Verdict::Good) << c.name;
    EXPECT_EQ(read.validBytes, good.size()) << c.name;
    EXPECT_EQ(read.damagedRecords, 0u) << c.name;
    ASSERT_EQ(read.seconds.size(), 5u) << c.name;
    EXPECT_EQ(read.seconds.back().pcMinusUtcNs, 4000) << c.name;
  }
  // A bad record between good ones is skipped; what follows it counts.
  std::vector<std::uint8_t> bytes = good;
  bytes[64 + 2 * 64 + 17] ^= 0x01;
  const HistoryContents read = ReadHistory(bytes, "h");
  EXPECT_EQ(read.validBytes, good.size());
  EXPECT_EQ(read.damagedRecords, 1u);
  ASSERT_EQ(read.seconds.size(), 4u);
  EXPECT_EQ(read.seconds[2].utcSecond, kStart + 3);
}

TEST(QualityHistory, AFileOfAnotherProgramOrVersionIsRefused) {
  const std::vector<std::uint8_t> ours = FileOf({EncodeSecondRecord(Second(kStart, 1))});
  auto changed = [&](std::size_t at, std::uint8_t value, bool reseal) {
    std::vector<std::uint8_t> bytes = ours;
    bytes[at] = value;
    if (reseal) {
      const std::uint32_t crc = Crc32(std::span(bytes.data(), 60));
      for (int i = 0; i < 4; ++i) bytes[60 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return bytes;
  };
  const std::string text = "station,offset\n2026-11-30,0.1\n";
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    HistoryContents::Verdict verdict;
    const char* problem;
  } cases[] = {
      {"empty", {}, HistoryContents::Verdict::New, ""},
      {"a header cut short", std::vector<std::uint8_t>(ours.begin(), ours.begin() + 20), HistoryContents::Verdict::New,
       ""},
      {"text", std::vector<std::uint8_t>(text.begin(), text.end()), HistoryContents::Verdict::Refused,
       "/data/h is not a Qor32 time quality history"},
      {"a short file of something else", {'P', 'K', 3, 4}, HistoryContents::Verdict::Refused,
       "/data/h is not a Qor32 time quality history"},
      {"format 2", changed(8, 2, true), HistoryContents::Verdict::Refused,
       "/data/h was written by another version of Qor32 (history format 2, this one reads 1)"},
      {"other record size", changed(12, 96, true), HistoryContents::Verdict::Refused,
       "/data/h was written by another version of Qor32 (history format 1, this one reads 1)"},
      {"a damaged header", changed(20, 0x55, false), HistoryContents::Verdict::Refused,
       "the header of /data/h is damaged"},
  };
  for (const auto& c : cases) {
    const HistoryContents read = ReadHistory(c.bytes, "/data/h");
    EXPECT_EQ(read.verdict, c.verdict) << c.name;
    EXPECT_EQ(read.problem, c.problem) << c.name;
    EXPECT_TRUE(read.seconds.empty()) << c.name;
  }
}

// What no crash leaves and no clock writes: a long tail that does not
// check (all of a body, too), a file larger than a history grows, sealed
// records with times and offsets at the ends of 64 bits.
TEST(QualityHistory, WhatNoCrashLeavesIsRefusedAndWhatNoClockWritesIsSkipped) {
  const std::vector<std::uint8_t> header = FileOf({});
  // A body of records none of which checks: refused, not cut to the header.
  std::vector<std::uint8_t> junk = header;
  junk.resize(header.size() + 5000 * 64, 0x5A);
  HistoryContents read = ReadHistory(junk, "/data/h");
  EXPECT_EQ(read.verdict, HistoryContents::Verdict::Refused);
  EXPECT_EQ(read.problem, "the last 320000 bytes of /data/h are not records of a time quality history (more than "
                          "a crash can leave)");
  EXPECT_EQ(read.validBytes, 0u);
  // Good records, then more than a crash can leave.
  std::vector<std::uint8_t> bytes = FileOf({EncodeSecondRecord(Second(kStart, 1))});
  bytes.resize(bytes.size() + history::kLongestDamagedEnd + 1, 0);
  EXPECT_EQ(ReadHistory(bytes, "h").verdict, HistoryContents::Verdict::Refused);
  bytes.resize(bytes.size() - 1);
  EXPECT_EQ(ReadHistory(bytes, "h").verdict, HistoryContents::Verdict::Good);

  // The head alone decides on a file larger than a history grows.
  const std::uint64_t largest = LargestHistoryBytes();
  EXPECT_EQ(largest, 64u + (172'800u + 86'400u + 527'040u + 43'200u + 64u) * 64u);
  EXPECT_EQ(CheckHistoryHead(header, largest, "h").verdict, HistoryContents::Verdict::Good);
  read = CheckHistoryHead(header, 100ull << 30, "/data/h");
  EXPECT_EQ(read.verdict, HistoryContents::Verdict::Refused);
  EXPECT_EQ(read.problem, fmt::format("/data/h holds 107374182400 bytes, more than a time quality history ever "
                                      "grows to ({} bytes)",
                                      largest));
  const std::vector<std::uint8_t> zip = {'P', 'K', 3, 4, 20, 0, 0, 0};
  EXPECT_EQ(CheckHistoryHead(zip, 2ull << 30, "/data/h").problem, "/data/h is not a Qor32 time quality history");
  EXPECT_EQ(CheckHistoryHead(std::span(header.data(), 20), 20, "h").verdict, HistoryContents::Verdict::New);

  // Sealed records whose times or offsets no clock has are skipped as bad.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::vector<HistoryRecord> records;
  auto second = [&](std::int64_t utc, std::int64_t offset, std::int64_t step) {
    QualitySample s = Second(kStart, offset);
    s.utcSecond = utc;
    s.flags |= QualitySample::kClockSet;
    s.clockStepNs = step;
    records.push_back(EncodeSecondRecord(s));
  };
  second(kStart, 1000, 0);
  second(kStart + 1, kMin, 0);
  second(kStart + 2, kMax, 0);
  second(kStart + 3, 0, kMax);
  second(-1, 0, 0);
  second(kMax, 0, 0);
  second(kStart + 4, -history::kLargestOffsetNs, history::kLargestOffsetNs);  // the largest that can be
  second(kStart + 5, history::kLargestOffsetNs, history::kLargestOffsetNs);
  second(kStart + 6, history::kLargestOffsetNs, history::kLargestOffsetNs);
  MinuteAggregate minute;
  minute.minuteStart = kStart + 7;  // not a minute's start
  records.push_back(EncodeMinuteRecord(minute));
  minute.minuteStart = kStart;
  minute.phaseNs = kMin;
  records.push_back(EncodeMinuteRecord(minute));
  minute.phaseNs = 0;
  minute.stepSumNs = kMax;
  records.push_back(EncodeMinuteRecord(minute));
  minute.stepSumNs = 5;
  records.push_back(EncodeMinuteRecord(minute));
  read = ReadHistory(FileOf(records), "h");
  ASSERT_EQ(read.verdict, HistoryContents::Verdict::Good);
  EXPECT_EQ(read.damagedRecords, 8u);
  ASSERT_EQ(read.seconds.size(), 4u);
  EXPECT_EQ(read.seconds[1].utcSecond, kStart + 4);
  ASSERT_EQ(read.minutes.size(), 1u);
  EXPECT_EQ(read.minutes[0].stepSumNs, 5);

  // Steps that each fit but add up beyond 64 bits: the series saturates
  // (the sanitizer build stops at an overflow), and every point is a number.
  const PhaseSeries series = SecondsPhase(read.seconds, kStart, kStart + 6);
  ASSERT_EQ(series.x.size(), 7u);
  for (double x : series.x) {
    if (!std::isnan(x)) {
      EXPECT_TRUE(std::isfinite(x));
    }
  }
  CMinuteBuilder builder;
  builder.Start(kStart);
  for (const QualitySample& s : read.seconds) builder.Add(s);
  const MinuteAggregate built = builder.Finish();
  EXPECT_EQ(built.stepSumNs, kMax);
  EXPECT_EQ(MergeMinutes(built, built).stepSumNs, kMax);
}

TEST(QualityHistory, CompactingKeepsTheNewestInTheirOrder) {
  std::vector<HistoryRecord> records;
  CMinuteBuilder builder;
  for (int minute = 0; minute < 5; ++minute) {
    builder.Start(kStart + 60 * minute);
    for (int s = 0; s < 60; ++s) {
      const QualitySample sample = Second(kStart + 60 * minute + s, s);
      builder.Add(sample);
      records.push_back(EncodeSecondRecord(sample));
    }
    records.push_back(EncodeMinuteRecord(builder.Finish()));
  }
  std::vector<std::uint8_t> bytes = FileOf(records);
  bytes[64 + 10 * 64 + 3] ^= 1;  // one bad record: dropped on the way
  bytes.resize(bytes.size() + 11, 0);  // and a stub at the end
  const std::vector<std::uint8_t> compact = CompactHistory(bytes, 90, 2);
  EXPECT_EQ(compact.size(), 64u + (90 + 2) * 64);
  EXPECT_TRUE(std::equal(compact.begin(), compact.begin() + 64, bytes.begin()));
  const HistoryContents read = ReadHistory(compact, "h");
  EXPECT_EQ(read.validBytes, compact.size());
  ASSERT_EQ(read.seconds.size(), 90u);
  EXPECT_EQ(read.seconds.front().utcSecond, kStart + 300 - 90);
  EXPECT_EQ(read.seconds.back().utcSecond, kStart + 299);
  ASSERT_EQ(read.minutes.size(), 2u);
  EXPECT_EQ(read.minutes[0].minuteStart, kStart + 180);
  // A history no bigger than what is kept stays as it is.
  EXPECT_EQ(CompactHistory(compact, 90, 2), compact);
}

TEST(QualityRecorder, EachMinuteGoesToTheStoreWithItsAggregate) {
  MemoryStore store;
  CQualityRecorder recorder;
  recorder.SetStore(&store);
  // One minute of seconds: every tenth without an edge (its offset the
  // message's delay), a step of -1 ms in second 30.
  for (int s = 0; s < 60; ++s) {
    QualitySample sample = Second(kStart + s, s % 10 == 5 ? 150'000'000 : 1'000'000 + 100 * s, s % 10 != 5);
    if (s == 30) {
      sample.flags |= QualitySample::kClockSet;
      sample.clockStepNs = -1'000'000;
    }
    recorder.Record(sample);
    recorder.Record(sample);  // the same second again: not twice
  }
  EXPECT_TRUE(store.batches.empty());
  recorder.Record(Second(kStart + 60, 2000));
  ASSERT_EQ(store.batches.size(), 1u);
  EXPECT_EQ(store.batches[0].size(), 61u * 64);
  EXPECT_EQ(recorder.Recorded(), 61u);
  EXPECT_EQ(recorder.ClockSteps(), 1u);

  const HistoryContents read = ReadHistory(store.File(), "h");
  ASSERT_EQ(read.minutes.size(), 1u);
  const MinuteAggregate& m = read.minutes[0];
  EXPECT_EQ(m.seconds, 60);
  EXPECT_EQ(m.count, 54);  // the edge-marked seconds
  EXPECT_EQ(m.minNs, 1'000'000);
  EXPECT_EQ(m.maxNs, 1'005'900);
  EXPECT_NEAR(m.meanNs, 1'002'944.4, 1);
  EXPECT_EQ(m.stepCount, 1);
  EXPECT_EQ(m.stepSumNs, -1'000'000);
  EXPECT_TRUE(m.HasPhase());
  EXPECT_EQ(m.phaseIndex, 0);

  // The end of a run hands over the minute begun, and a restart within it
  // makes one minute of the two when read.
  recorder.Record(Second(kStart + 61, 2100));
  recorder.Flush();
  ASSERT_EQ(store.batches.size(), 2u);
  EXPECT_EQ(store.batches[1].size(), 3u * 64);
  CQualityRecorder again;
  again.Restore(ReadHistory(store.File(), "h"));
  again.SetStore(&store);
  EXPECT_EQ(again.Recorded(), 62u);
  for (int s = 62; s < 121; ++s) again.Record(Second(kStart + s, 2000));
  const HistoryContents after = ReadHistory(store.File(), "h");
  ASSERT_EQ(after.minutes.size(), 2u);
  EXPECT_EQ(after.minutes[1].seconds, 60);
  EXPECT_EQ(after.minutes[1].count, 60);
  EXPECT_EQ(again.Minutes(kStart, kStart + 120).size(), 3u);  // the third one in progress
}

TEST(QualityRecorder, SecondsAfterASequenceNumberAndInARange) {
  CQualityRecorder recorder(100, 10);
  for (int s = 0; s < 250; ++s) recorder.Record(Second(kStart + s, s));
  std::uint64_t newest = 0;
  EXPECT_EQ(recorder.SecondsAfter(245, &newest).size(), 5u);
  EXPECT_EQ(newest, 250u);
  const std::vector<QualitySample> all = recorder.SecondsAfter(0);
  ASSERT_EQ(all.size(), 100u);  // only the kept ones
  EXPECT_EQ(all.front().utcSecond, kStart + 150);
  EXPECT_EQ(recorder.Seconds(kStart + 200, kStart + 209).size(), 10u);
  EXPECT_EQ(recorder.Latest()->utcSecond, kStart + 249);
  EXPECT_EQ(recorder.Minutes(0, kStart + 1000).size(), 5u);
}

// A PC clock 20 ppm fast, stepped back at the start of each minute: the
// phase with the steps taken out is the clock's own steady drift, in the
// seconds and in the minutes alike.
TEST(QualityPhase, StepsAreTakenOutOfThePhase) {
  CQualityRecorder recorder;
  std::int64_t pcAheadNs = 0;
  for (int s = 0; s < 3600; ++s) {
    QualitySample sample = Second(kStart + s, pcAheadNs);
    if (s % 60 == 0 && s > 0) {
      sample.flags |= QualitySample::kClockSet;
      sample.clockStepNs = -pcAheadNs;
      pcAheadNs = 0;
    }
    recorder.Record(sample);
    pcAheadNs += 20'000;
  }
  const std::vector<QualitySample> seconds = recorder.Seconds(kStart, kStart + 3599);
  const PhaseSeries phase = SecondsPhase(seconds, kStart, kStart + 3599);
  ASSERT_EQ(phase.x.size(), 3600u);
  for (std::size_t i = 0; i < phase.x.size(); ++i) ASSERT_NEAR(phase.x[i], 20e-6 * static_cast<double>(i), 1e-12) << i;
  // A steady frequency offset has no Allan deviation; with the steps left
  // in, the sawtooth would show.
  for (const DeviationPoint& p : DeviationsOf(phase)) EXPECT_LT(p.adev, 1e-12) << p.m;

  const std::vector<MinuteAggregate> minutes = recorder.Minutes(kStart, kStart + 3599);
  const PhaseSeries byMinute = MinutesPhase(minutes, kStart, kStart + 3599);
  ASSERT_EQ(byMinute.x.size(), 60u);
  for (std::size_t i = 0; i < byMinute.x.size(); ++i)
    EXPECT_NEAR(byMinute.x[i], 60 * 20e-6 * static_cast<double>(i), 1e-12) << i;
  EXPECT_EQ(byMinute.tau0, 60);
}

TEST(QualityPhase, SecondsWithoutAnEdgeAreGaps) {
  std::vector<QualitySample> seconds;
  for (int s = 0; s < 10; ++s) seconds.push_back(Second(kStart + s, 500, s != 4));
  seconds.erase(seconds.begin() + 7);  // not recorded at all
  const PhaseSeries phase = SecondsPhase(seconds, kStart, kStart + 9);
  for (int s = 0; s < 10; ++s) EXPECT_EQ(std::isnan(phase.x[static_cast<std::size_t>(s)]), s == 4 || s == 7) << s;
}

TEST(QualityFigures, ForTheDashboard) {
  CQualityRecorder recorder;
  QualityFigures none = recorder.Figures(0);
  EXPECT_FALSE(none.haveSample);
  for (int s = 0; s < 4000; ++s) {
    QualitySample sample = Second(kStart + s, (s % 2 ? 1 : -1) * (1000 + s % 100), s % 50 != 0);
    if (!sample.Edge()) sample.pcMinusUtcNs = 90'000'000;
    if (s == 3999) {
      sample.receiverErrorNs = -12;
      sample.flags |= QualitySample::kClockSet;
    }
    recorder.Record(sample);
  }
  const std::int64_t now = (3999 + 1) * 1'000'000'000LL;
  QualityFigures f = recorder.Figures(now);
  EXPECT_TRUE(f.fresh);
  EXPECT_TRUE(f.ppsPresent);
  EXPECT_TRUE(f.linkUp);
  EXPECT_EQ(f.satellitesUsed, 8);
  EXPECT_EQ(f.fixDimension, 3);
  EXPECT_DOUBLE_EQ(f.receiverErrorSeconds, -12e-9);
  EXPECT_EQ(f.clockSteps, 1u);
  EXPECT_EQ(f.samples, 4000u);
  // The last hour's edge-marked seconds: |offset| from 1000 to 1099 ns.
  EXPECT_EQ(f.absOffsetCount, 3528u);
  EXPECT_NEAR(f.absOffsetMedian, 1049e-9, 1.5e-9);
  EXPECT_NEAR(f.absOffsetP95, 1094e-9, 1.5e-9);
  EXPECT_TRUE(std::isfinite(f.adev[0]));
  EXPECT_TRUE(std::isfinite(f.adev[3]));  // tau 1000 s in 4000 s

  // Ten seconds without a sample: the link is down as far as anyone knows.
  f = recorder.Figures(now + 10'000'000'000LL);
  EXPECT_FALSE(f.fresh);
  EXPECT_FALSE(f.linkUp);
  EXPECT_FALSE(f.ppsPresent);
  EXPECT_TRUE(std::isnan(f.offsetSeconds));

  ExportedCounts exported{12, 0};
  const std::string text = PrometheusText(recorder.Figures(now), exported);
  test::PrometheusExposition exposition;
  std::string error;
  ASSERT_TRUE(test::ReadPrometheusText(text, exposition, &error)) << error << "\n" << text;
  for (const char* family : {"qor32_pc_offset_seconds", "qor32_pc_offset_abs_seconds", "qor32_clock_steps_total",
                             "qor32_satellites_used", "qor32_fix_dimension", "qor32_link_up", "qor32_pps_present",
                             "qor32_receiver_timing_error_seconds", "qor32_adev", "qor32_exported_samples_total"})
    EXPECT_TRUE(exposition.families.count(family)) << family;
  EXPECT_EQ(exposition.families["qor32_pc_offset_abs_seconds"].type, "summary");
  EXPECT_EQ(exposition.families["qor32_clock_steps_total"].type, "counter");
  EXPECT_EQ(exposition.Value(R"(qor32_exported_samples_total{kind="shm"})"), 12);
  EXPECT_EQ(exposition.Value(R"(qor32_exported_samples_total{kind="sock"})"), 0);
  EXPECT_EQ(exposition.Value(R"(qor32_pc_offset_abs_seconds_count{window="1h"})"), 3528);
  EXPECT_TRUE(exposition.Value(R"(qor32_pc_offset_abs_seconds{quantile="0.95",window="1h"})"));
  for (const char* tau : {"1", "10", "100", "1000"})
    EXPECT_TRUE(exposition.Value(std::string("qor32_adev{tau=\"") + tau + "\"}")) << tau;
  EXPECT_EQ(exposition.Value("qor32_pps_present"), 1);
  EXPECT_EQ(exposition.Value("qor32_pc_offset_seconds"), 1099e-9);

  // The reader is strict: what the format forbids, it refuses.
  for (const char* bad : {"qor32_x 1\n", "# HELP a b\n# TYPE a gauge\na{b=\"c} 1\n",
                          "# HELP a b\n# TYPE a gauge\na 1\n# HELP c d\n# TYPE c gauge\nc 1\na 2\n",
                          "# HELP a b\n# TYPE a gauge\na one\n", "# HELP a b\n# TYPE a gauge\na 1"})
    EXPECT_FALSE(test::ReadPrometheusText(bad, exposition, &error)) << bad;
}

TEST(QualityRecorder, DistanceThroughTheEarth) {
  EXPECT_NEAR(DistanceMetres(40, -105, 1600, 40, -105, 1610), 10, 1e-6);
  // A thousandth of a degree of latitude is about 111 m.
  EXPECT_NEAR(DistanceMetres(40, -105, 0, 40.001, -105, 0), 111.0, 0.2);
}

}  // namespace
}  // namespace qor32
