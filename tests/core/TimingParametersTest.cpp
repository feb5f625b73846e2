#include "timing/TimingParameters.h"

#include <gtest/gtest.h>

#include "support/MemoryProfile.h"

namespace qor32 {
namespace {

TimingParameters Offset(int epochMs, double fineUs, double extraEarlyUs = 0) {
  TimingParameters p;
  p.epochMs = epochMs;
  p.fineUs = fineUs;
  p.extraEarlyUs = extraEarlyUs;
  return p;
}

TEST(TimingParameters, TheTotalsReadTheSameInstantFromBothSecondsOfTheEdge) {
  struct Case {
    int epochMs;
    double fineUs, extraUs;
    double negativeUs, positiveUs;
  };
  const Case cases[] = {
      {0, 150, 0, -999850, 150},
      {0, 0, 0, 0, 1000000},                   // no offset reads 0 = 1000000
      {0, 0, 5, -5, 999995},
      {3, 250.5, 0, -996749.5, 3250.5},
      {999, 999.999, 0, -0.001, 999999.999},
      {0, -999.999, 999.999, -1999.998, 998000.002},
      {0, 0.0005, 0, -999999.999, 0.001},      // halves go away from zero ...
      {0, 0, 0.0005, -0.001, 999999.999},      // ... on both sides
      {0, 1.005, 0, -999998.995, 1.005},       // 1.005 is a hair below in binary
  };
  for (const auto& c : cases) {
    const TimingTotals totals = Offset(c.epochMs, c.fineUs, c.extraUs).Totals();
    EXPECT_DOUBLE_EQ(totals.totalNegativeUs, c.negativeUs) << c.epochMs << " " << c.fineUs << " " << c.extraUs;
    EXPECT_DOUBLE_EQ(totals.totalPositiveUs, c.positiveUs) << c.epochMs << " " << c.fineUs << " " << c.extraUs;
  }
}

TEST(TimingParameters, TheUtcCorrectionIsTheDelaysInWholeNanoseconds) {
  struct Case {
    double receiverNs, antennaNs, measurementNs;
    int correctionNs;
  };
  const Case cases[] = {
      {37, 0, 0, 37}, {10.1, 20.3, 0.6, 31}, {0.9, 0, 0, 0}, {53, 154.2, 151.5, 358}, {1000, 20000, 20000, 41000},
  };
  for (const auto& c : cases) {
    TimingParameters p;
    p.receiverDelayNs = c.receiverNs;
    p.antennaDelayNs = c.antennaNs;
    p.measurementDelayNs = c.measurementNs;
    EXPECT_EQ(p.Totals().utcCorrectionNs, c.correctionNs) << c.receiverNs << " " << c.antennaNs;
  }
}

TEST(TimingParameters, LeavingAnOffsetEditKeepsTheFinePartAtOrAboveTheCoarsePart) {
  struct Case {
    TimingField field;
    int epochMs;
    double fineUs;
    int epochAfter;
    double fineAfter;
  };
  const Case cases[] = {
      {kFineField, 0, -5, 0, 0},            // never before millisecond 0
      {kFineField, 3, -5, 2, 995},          // borrows a millisecond
      {kFineField, 3, 12.3459, 3, 12.345},  // cut, not rounded
      {kFineField, 0, 1.005, 0, 1.005},
      {kFineField, 1, -0.0004, 1, 0},       // cut to nothing, no borrow
      {kEpochField, 0, -5, 0, 0},
      {kEpochField, 2, -5, 2, -5},          // only raised, never carried
      {kEpochField, 20, -999.999, 20, -999.999},
  };
  for (const auto& c : cases) {
    const TimingParameters after = AfterEdit(Offset(c.epochMs, c.fineUs), c.field);
    EXPECT_EQ(after.epochMs, c.epochAfter) << c.field << " " << c.epochMs << " " << c.fineUs;
    EXPECT_DOUBLE_EQ(after.fineUs, c.fineAfter) << c.field << " " << c.epochMs << " " << c.fineUs;
  }
}

TEST(TimingParameters, LeavingTheOtherEditsCutsToTheirResolutionAndRoundsTheLimit) {
  struct Case {
    TimingField field;
    double typed, kept;
  };
  const Case cases[] = {
      {kExtraEarlyField, 2.0009, 2},     {kExtraEarlyField, 0.3, 0.3},
      {kAntennaDelayField, 12.39, 12.3}, {kMeasurementDelayField, 0.3, 0.3},
      {kReceiverDelayField, 37.05, 37},  {kTraimLimitField, 449, 400},
      {kTraimLimitField, 450, 500},      {kTraimLimitField, 250, 300},
      {kTraimLimitField, 1000, 1000},    {kTraimLimitField, 549.9, 500},
  };
  for (const auto& c : cases) {
    TimingParameters p;
    p.SetValue(c.field, c.typed);
    EXPECT_DOUBLE_EQ(AfterEdit(p, c.field).Value(c.field), c.kept) << c.field << " " << c.typed;
  }
}

TEST(TimingParameters, TheArrowsStepAndCarryWithinTheRanges) {
  struct Case {
    const char* what;
    TimingParameters (*arrow)(TimingParameters, int);
    TimingParameters before;
    int step;
    TimingParameters after;
  };
  const Case cases[] = {
      {"fine up carries", StepFine, Offset(3, 999.999), +1, Offset(4, 0)},
      {"fine down borrows", StepFine, Offset(3, 0), -1, Offset(2, 999.999)},
      {"fine down at zero", StepFine, Offset(0, 0), -1, Offset(0, 0)},
      {"fine up at the top", StepFine, Offset(999, 999.999), +1, Offset(999, 999.999)},
      {"fine up", StepFine, Offset(0, 1.005), +1, Offset(0, 1.006)},
      {"epoch up at the top", StepEpoch, Offset(999, 5), +1, Offset(999, 5)},
      {"epoch down at zero", StepEpoch, Offset(0, 5), -1, Offset(0, 5)},
      {"epoch down raises fine", StepEpoch, Offset(1, -500), -1, Offset(0, 0)},
      {"extra down", StepExtraEarly, Offset(0, 0, 0.1), -1, Offset(0, 0, 0.099)},
      {"extra down at zero", StepExtraEarly, Offset(0, 0, 0), -1, Offset(0, 0, 0)},
      {"extra up above 999", StepExtraEarly, Offset(0, 0, 999.5), +1, Offset(0, 0, 999.501)},
      {"extra up at the top", StepExtraEarly, Offset(0, 0, 999.999), +1, Offset(0, 0, 999.999)},
  };
  for (const auto& c : cases) {
    const TimingParameters after = c.arrow(c.before, c.step);
    EXPECT_EQ(after.epochMs, c.after.epochMs) << c.what;
    EXPECT_DOUBLE_EQ(after.fineUs, c.after.fineUs) << c.what;
    EXPECT_DOUBLE_EQ(after.extraEarlyUs, c.after.extraEarlyUs) << c.what;
  }
}

TEST(TimingParameters, ResetsAndDefaultsSetTheirValuesOnly) {
  TimingParameters p = Offset(12, 34.5, 6.7);
  p.antennaDelayNs = 100;
  p.traimLimitNs = 800;
  p.killPpsOnFail = true;
  const TimingParameters offsetReset = ResetOffset(p);
  EXPECT_EQ(offsetReset.epochMs, 0);
  EXPECT_EQ(offsetReset.fineUs, 0);
  EXPECT_EQ(offsetReset.extraEarlyUs, 6.7);
  const TimingParameters extraReset = ResetExtraEarly(p);
  EXPECT_EQ(extraReset.extraEarlyUs, 0);
  EXPECT_EQ(extraReset.epochMs, 12);

  struct Case {
    int model;
    double receiverDelayNs;
  };
  const Case cases[] = {{0, 10.1}, {2, 10.1}, {3, 53}, {5, 53}, {6, 10.1}, {17, 10.1},
                        {18, 53},  {19, 53},  {24, 53}, {25, 10.1}};
  for (const auto& c : cases) {
    TimingParameters expected;
    expected.receiverDelayNs = c.receiverDelayNs;
    EXPECT_EQ(TimingDefaults(c.model), expected) << c.model;
  }
}

TEST(TimingParameters, TheReceiverDecidesWhatTheDialogMayChange) {
  struct Case {
    int type, model;
    bool traim;
    bool ok, limit, kill;
  };
  const Case cases[] = {
      {2, 8, true, true, true, true},    {2, 8, false, true, false, false},
      {2, 3, false, true, false, true},  // the M12 switches its pulse without T-RAIM
      {2, 1, true, false, true, true},   {2, 2, true, false, true, true},
      {4, 12, false, false, false, false}, {5, 0, false, false, false, false},
      {6, 14, false, false, false, false}, {7, 15, true, true, true, true},
      {3, 8, true, true, true, true},
  };
  for (const auto& c : cases) {
    const TimingReceiver receiver{c.type, c.model, c.traim};
    const TimingControlStates states = ControlStatesFor(receiver);
    EXPECT_EQ(states.okEnabled, c.ok) << c.type << " " << c.model;
    EXPECT_EQ(states.traimLimitEnabled, c.limit) << c.type << " " << c.model;
    EXPECT_EQ(states.killPpsEnabled, c.kill) << c.type << " " << c.model;
    TimingParameters p;
    p.killPpsOnFail = true;
    EXPECT_EQ(OpenedFor(p, receiver).killPpsOnFail, c.kill) << c.type << " " << c.model;
  }
}

TEST(TimingParameters, AFirstStartReadsTheDefaultsAndWritesNothing) {
  test::MemoryProfile profile;
  TimingParameters p;
  p.epochMs = 5;
  p.Load(profile);
  EXPECT_EQ(p, TimingParameters{});
  EXPECT_DOUBLE_EQ(p.receiverDelayNs, 37.0);
  EXPECT_DOUBLE_EQ(p.traimLimitNs, 500.0);
  EXPECT_TRUE(profile.ValueNames(kTimingSection).empty());
}

TEST(TimingParameters, StoredValuesOutOfRangeAreReplacedByTheirDefaultsAndWrittenBack) {
  test::MemoryProfile profile;
  const char* s = kTimingSection;
  profile.WriteInt(s, "Epoch", 1000);
  profile.WriteString(s, "1pps Delay", "abc");
  profile.WriteString(s, "Antenna Cable Delay", "12.5");
  profile.WriteString(s, "Measurement Cable Delay", "-1.0");
  profile.WriteString(s, "Rx Delay", "2000");
  profile.WriteString(s, "Extra Delay", " 2.250");
  profile.WriteString(s, "T-Raim", "100.0");
  profile.WriteInt(s, "T-Raim Conditioned 1pps", 7);
  TimingParameters p;
  p.Load(profile);
  EXPECT_EQ(p.epochMs, 0);
  EXPECT_EQ(p.fineUs, 0);
  EXPECT_DOUBLE_EQ(p.antennaDelayNs, 12.5);
  EXPECT_EQ(p.measurementDelayNs, 0);
  EXPECT_DOUBLE_EQ(p.receiverDelayNs, 37);
  EXPECT_DOUBLE_EQ(p.extraEarlyUs, 2.25);
  EXPECT_DOUBLE_EQ(p.traimLimitNs, 500);
  EXPECT_FALSE(p.killPpsOnFail);
  EXPECT_EQ(profile.GetInt(s, "Epoch", -1), 0);
  EXPECT_EQ(profile.GetString(s, "1pps Delay", ""), "0.000");
  EXPECT_EQ(profile.GetString(s, "Antenna Cable Delay", ""), "12.5");  // in range: left as it was
  EXPECT_EQ(profile.GetString(s, "Measurement Cable Delay", ""), "0.0");
  EXPECT_EQ(profile.GetString(s, "Rx Delay", ""), "37.0");
  EXPECT_EQ(profile.GetString(s, "Extra Delay", ""), " 2.250");
  EXPECT_EQ(profile.GetString(s, "T-Raim", ""), "500.0");
  EXPECT_EQ(profile.GetInt(s, "T-Raim Conditioned 1pps", -1), 0);
}

TEST(TimingParameters, SavedTextsKeepTheirFormatsAndLoadBackTheSame) {
  test::MemoryProfile profile;
  TimingParameters p = Offset(12, -5.5, 0.25);
  p.antennaDelayNs = 154.2;
  p.measurementDelayNs = 0;
  p.receiverDelayNs = 53;
  p.traimLimitNs = 300;
  p.killPpsOnFail = true;
  p.Save(profile);
  const char* s = kTimingSection;
  EXPECT_EQ(profile.GetInt(s, "Epoch", -1), 12);
  EXPECT_EQ(profile.GetString(s, "1pps Delay", ""), "-5.500");
  EXPECT_EQ(profile.GetString(s, "Antenna Cable Delay", ""), "154.2");
  EXPECT_EQ(profile.GetString(s, "Measurement Cable Delay", ""), "0.0");
  EXPECT_EQ(profile.GetString(s, "Rx Delay", ""), "53.0");
  EXPECT_EQ(profile.GetString(s, "Extra Delay", ""), "0.250");
  EXPECT_EQ(profile.GetString(s, "T-Raim", ""), "300.0");
  EXPECT_EQ(profile.GetInt(s, "T-Raim Conditioned 1pps", -1), 1);
  TimingParameters back;
  back.Load(profile);
  EXPECT_EQ(back, p);

  // A fine part cut to nothing from below is stored without a sign.
  AfterEdit(Offset(1, -0.0004), kFineField).Save(profile);
  EXPECT_EQ(profile.GetString(s, "1pps Delay", ""), "0.000");
}

TEST(TimingParameters, NumbersAreReadWithAPointWhateverTheLocale) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"12.5", 12.5}, {" -3 ", -3.0}, {"+.5", 0.5}, {"1.", 1.0},     {"1e3", 1000.0},
      {"", {}},       {"  ", {}},     {"abc", {}},  {"1,5", {}},     {"12.5 ns", {}},
      {"inf", {}},    {"nan", {}},    {"--1", {}},  {"0x10", {}},    {".", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseDecimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(TimingParameters, ShownTotalsDropTrailingZeros) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{150, "150"},        {-999850, "-999850"}, {1000000, "1000000"}, {0.25, "0.25"},
                        {-0.001, "-0.001"},  {0, "0"},             {-0.0, "0"},          {3250.5, "3250.5"}};
  for (const auto& c : cases) EXPECT_EQ(TotalText(c.value), c.text) << c.value;
  EXPECT_EQ(RangeMessage(kEpochField), "Enter a whole number between 0 and 999.");
  EXPECT_EQ(RangeMessage(kFineField), "Enter a number between -999.999 and 999.999.");
  EXPECT_EQ(RangeMessage(kTraimLimitField), "Enter a number between 250 and 1000.");
}

TEST(TimingParameters, TheCommandValuesSplitTheOffsetExactly) {
  struct Case {
    TimingParameters p;
    std::uint32_t offsetNs;
    int coarseMs;
    std::uint32_t fineNs;
  };
  const Case cases[] = {
      {Offset(1, 234.568), 1234568, 1, 234568},
      {Offset(0, 0), 0, 0, 0},  // 1 000 000 us is the next second's edge
      {Offset(0, 150), 150000, 0, 150000},
      {Offset(999, 999.999), 999999999, 999, 999999},
      {Offset(0, 0, 0.5), 999999500, 999, 999500},
      {Offset(3, 0, 0.001), 2999999, 2, 999999},
  };
  for (const auto& c : cases) {
    const TimingCommandValues values = CommandValuesOf(c.p);
    EXPECT_EQ(values.offsetNs, c.offsetNs) << c.p.epochMs << " " << c.p.fineUs;
    EXPECT_EQ(values.coarseMs, c.coarseMs) << c.p.epochMs << " " << c.p.fineUs;
    EXPECT_EQ(values.fineNs, c.fineNs) << c.p.epochMs << " " << c.p.fineUs;
  }
  TimingParameters p;
  p.antennaDelayNs = 154.2;
  p.traimLimitNs = 449;
  p.killPpsOnFail = true;
  const TimingCommandValues values = CommandValuesOf(p);
  EXPECT_EQ(values.cableDelayNs, 191u);
  EXPECT_EQ(values.traimLimit100Ns, 4);
  EXPECT_DOUBLE_EQ(values.traimLimitNs, 449);
  EXPECT_TRUE(values.killPpsOnFail);
  EXPECT_EQ(CommandValuesOf(TimingParameters{}).traimLimit100Ns, 5);
}

TEST(TimingParameters, TheGpsTimeKeepsTheOffsetsInTheFormTheReceiverTakes) {
  struct Case {
    int model;
    OffsetForm form;
  };
  const Case forms[] = {
      {1, OffsetForm::kMillisecondsAndNanoseconds}, {3, OffsetForm::kNanoseconds},
      {7, OffsetForm::kMillisecondsAndNanoseconds}, {8, OffsetForm::kNanoseconds},
      {10, OffsetForm::kMillisecondsAndNanoseconds}, {15, OffsetForm::kCmc},
      {16, OffsetForm::kCmc},                        {17, OffsetForm::kNanoseconds},
      {19, OffsetForm::kMillisecondsAndNanoseconds}, {20, OffsetForm::kNanoseconds},
      {24, OffsetForm::kNanoseconds},
  };
  for (const auto& c : forms) EXPECT_EQ(OffsetFormOf(c.model), c.form) << c.model;

  TimingParameters p = Offset(3, 250.5);
  p.receiverDelayNs = 37;
  const TimingCommandValues values = CommandValuesOf(p);
  CGpsTime nanoseconds;
  nanoseconds.SetCoarseOffsetMs(9);
  SetGpsTimeOffsets(nanoseconds, values, OffsetForm::kNanoseconds);
  EXPECT_EQ(nanoseconds.CoarseOffsetMs(), 0);
  EXPECT_EQ(nanoseconds.FineOffsetNs(), 3250500u);
  EXPECT_EQ(nanoseconds.CableDelayNs(), 37u);
  EXPECT_EQ(nanoseconds.EpochOffsetMs(), 3);

  CGpsTime split;
  SetGpsTimeOffsets(split, values, OffsetForm::kMillisecondsAndNanoseconds);
  EXPECT_EQ(split.CoarseOffsetMs(), 3);
  EXPECT_EQ(split.FineOffsetNs(), 250500u);
  EXPECT_EQ(split.CableDelayNs(), 37u);
  EXPECT_EQ(split.EpochOffsetMs(), 3);

  // A CMC receiver is sent the offset in whole 100 ms steps (3.25 ms is
  // none of them) and the delay; nothing from before stays.
  CGpsTime cmc;
  cmc.SetCoarseOffsetMs(9);
  cmc.SetCableDelayNs(5);
  SetGpsTimeOffsets(cmc, values, OffsetForm::kCmc);
  EXPECT_EQ(cmc.CoarseOffsetMs(), 0);
  EXPECT_EQ(cmc.FineOffsetNs(), 0u);
  EXPECT_EQ(cmc.CableDelayNs(), 37u);
  EXPECT_EQ(cmc.EpochOffsetMs(), 0);
  SetGpsTimeOffsets(cmc, CommandValuesOf(Offset(250, 0)), OffsetForm::kCmc);
  EXPECT_EQ(cmc.FineOffsetNs(), 200'000'000u);
  EXPECT_EQ(cmc.EpochOffsetMs(), 200);
}

}  // namespace
}  // namespace qor32
