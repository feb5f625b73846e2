#pragma once
// The "Timing Setup" values: where the receiver's 1PPS edge is put relative
// to the UTC second, the delays that make it early, and the T-RAIM alarm.
// Kept in the section "Timing Adjustments". Everything the dialog does to the
// values is a pure function here, so that the dialog only moves text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/IProfile.h"
#include "model/GpsTime.h"

namespace qor32 {

inline constexpr const char* kTimingSection = "Timing Adjustments";

// The edits of the dialog, numbered as its controls are.
enum TimingField : int {
  kEpochField = 1073,
  kFineField = 1075,
  kExtraEarlyField = 1079,
  kReceiverDelayField = 1080,
  kAntennaDelayField = 1081,
  kMeasurementDelayField = 1082,
  kTraimLimitField = 1085,
};

struct TimingFieldRange {
  TimingField field;
  double low;
  double high;
  bool integer;
};

inline constexpr TimingFieldRange kTimingFieldRanges[] = {
    {kEpochField, 0, 999, true},
    {kFineField, -999.999, 999.999, false},
    {kExtraEarlyField, 0, 999.999, false},
    {kReceiverDelayField, 0, 1000, false},
    {kAntennaDelayField, 0, 20000, false},
    {kMeasurementDelayField, 0, 20000, false},
    {kTraimLimitField, 250, 1000, false},
};

constexpr const TimingFieldRange& RangeOf(TimingField field) {
  for (const auto& range : kTimingFieldRanges)
    if (range.field == field) return range;
  return kTimingFieldRanges[0];
}

// The text shown when an edit's value is not a number in its range.
std::string RangeMessage(TimingField field);

// The number in text, with blanks around it allowed; "." is the decimal
// point whatever the user's locale. Nothing for any other text.
std::optional<double> ParseDecimal(std::string_view text);
// The number the text starts with (blanks and a sign allowed before it),
// whatever follows; used gets how many characters it took.
std::optional<double> LeadingDecimal(std::string_view text, std::size_t* used = nullptr);

// Values typed in decimal arrive as the nearest double, which may lie a hair
// below what was typed; both cuts allow for that, so 1.005 stays 1.005.
double TruncateTo(double value, int decimals);       // toward zero
double RoundTo(double value, int decimals);          // halves away from zero
inline double Round3(double value) { return RoundTo(value, 3); }

// Trailing zeros and a bare point dropped: 150 for 150.000, 0.25 for 0.250.
std::string TotalText(double value);

struct TimingTotals {
  double totalNegativeUs = 0;  // the same instant counted back from the next second
  double totalPositiveUs = 0;  // the 1PPS offset after the UTC second, (0, 1 000 000]
  int utcCorrectionNs = 0;     // the delays together, whole ns
};

struct TimingParameters {
  int epochMs = 0;
  double fineUs = 0;
  double antennaDelayNs = 0;
  double measurementDelayNs = 0;
  double receiverDelayNs = 37.0;
  double extraEarlyUs = 0;
  double traimLimitNs = 500.0;
  bool killPpsOnFail = false;

  TimingTotals Totals() const;
  double Value(TimingField field) const;
  void SetValue(TimingField field, double value);

  // A value that is missing keeps its default; one that is out of range or
  // not a number gets it too, and the default is written over it.
  void Load(IProfile& profile);
  void Save(IProfile& profile) const;

  bool operator==(const TimingParameters&) const = default;
};

// The fine part never takes the edge before the coarse part's millisecond 0.
double FineLowerLimitUs(int epochMs);

// The follow-up of leaving an edit, on values already in their ranges.
TimingParameters AfterEdit(TimingParameters p, TimingField field);
// The arrows beside epoch, fine and extra offset; step is +1 or -1.
TimingParameters StepEpoch(TimingParameters p, int step);
TimingParameters StepFine(TimingParameters p, int step);
TimingParameters StepExtraEarly(TimingParameters p, int step);
// The "Reset" beside the epoch offset, the one beside the extra offset, and
// "Defaults".
TimingParameters ResetOffset(TimingParameters p);
TimingParameters ResetExtraEarly(TimingParameters p);
TimingParameters TimingDefaults(int receiverModel);

// What the dialog may change for the receiver it was opened for.
struct TimingReceiver {
  int interfaceType = 0;
  int receiverModel = 0;
  bool hasTraim = false;
};
struct TimingControlStates {
  bool okEnabled = true;
  bool traimLimitEnabled = true;
  bool killPpsEnabled = true;
  // Why a control is greyed, for its tooltip; empty while it is not.
  std::string okWhy;
  std::string traimWhy;
};
TimingControlStates ControlStatesFor(const TimingReceiver& receiver);
// The values as the dialog holds them once it is open for that receiver.
TimingParameters OpenedFor(TimingParameters p, const TimingReceiver& receiver);

// What the receiver is told after OK, in the units its commands take.
struct TimingCommandValues {
  double offsetUs = 1'000'000;      // T: the 1PPS offset after the UTC second
  std::uint32_t offsetNs = 0;       // T in ns, modulo one second
  int coarseMs = 0;                 // the whole milliseconds of T, modulo 1000
  std::uint32_t fineNs = 0;         // the rest of T below its whole milliseconds
  std::uint32_t cableDelayNs = 0;   // D: the delays that make the edge early
  double traimLimitNs = 500;
  int traimLimit100Ns = 5;          // the alarm limit in the receiver's 100 ns units
  bool killPpsOnFail = false;
};
TimingCommandValues CommandValuesOf(const TimingParameters& p);

// How a receiver model takes its 1PPS offset.
enum class OffsetForm {
  kNanoseconds,                 // one offset in ns
  kMillisecondsAndNanoseconds,  // whole ms, then the ns below them
  kCmc,                         // the offset in 100 ms steps, and the cable delay
};
OffsetForm OffsetFormOf(int receiverModel);

// The CMC timing message carries the offset as a count of 100 ms steps.
inline constexpr std::uint32_t kCmcOffsetStepNs = 100'000'000;
inline std::uint32_t CmcOffsetSteps(const TimingCommandValues& values) { return values.offsetNs / kCmcOffsetStepNs; }

// The offsets the GPS time object keeps once the values were sent: exactly
// what the receiver applies to its edge.
void SetGpsTimeOffsets(CGpsTime& gpsTime, const TimingCommandValues& values, OffsetForm form);
// A receiver that was sent nothing shifts its edge by nothing.
void ClearGpsTimeOffsets(CGpsTime& gpsTime);

}  // namespace qor32
