#include "timing/TimingParameters.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace qor32 {
namespace {

// Far below the resolution of any value typed (0.001 of a unit at most),
// far above the error of a double near 1 000 000.
constexpr double kNudge = 1e-6;

double Scale(int decimals) { return std::pow(10.0, decimals); }

// A cut can leave -0.0, which would be stored and shown as "-0.000".
double NoNegativeZero(double value) { return value == 0 ? 0.0 : value; }

constexpr int kMicrosecondsPerSecond = 1'000'000;

// Registry formats of the values kept as text.
constexpr const char* kMicrosecondFormat = "%05.3f";
constexpr const char* kNanosecondFormat = "%03.1f";

struct StoredValue {
  TimingField field;
  const char* name;
  const char* format;
  const char* defaultText;
};

constexpr StoredValue kStoredTexts[] = {
    {kFineField, "1pps Delay", kMicrosecondFormat, "0.000"},
    {kAntennaDelayField, "Antenna Cable Delay", kNanosecondFormat, "0.0"},
    {kMeasurementDelayField, "Measurement Cable Delay", kNanosecondFormat, "0.0"},
    {kReceiverDelayField, "Rx Delay", kNanosecondFormat, "37.0"},
    {kExtraEarlyField, "Extra Delay", kMicrosecondFormat, "0.000"},
    {kTraimLimitField, "T-Raim", kNanosecondFormat, "500.0"},
};
constexpr const char* kEpochName = "Epoch";
constexpr const char* kKillPpsName = "T-Raim Conditioned 1pps";

bool InRange(double value, const TimingFieldRange& range) {
  return value >= range.low && value <= range.high;
}

// Receivers whose 1PPS offset is a single nanosecond value, and those that
// are told their delay by "Defaults" as 53 ns rather than 10.1 ns.
bool IsNanosecondModel(int model) {
  switch (model) {
    case 3: case 4: case 5: case 8: case 9: case 17: case 18:
    case 20: case 21: case 22: case 23: case 24:
      return true;
  }
  return false;
}

bool IsLongDelayModel(int model) {
  return model == 3 || model == 4 || model == 5 || (model >= 18 && model <= 24);
}

TimingParameters CarryFine(TimingParameters p) {
  if (p.fineUs >= 1000) {
    // At 999 ms the next millisecond would leave the epoch's range; the
    // arrow stops at the last microsecond instead, as the epoch arrow stops.
    if (p.epochMs >= static_cast<int>(RangeOf(kEpochField).high)) {
      p.fineUs = RangeOf(kFineField).high;
    } else {
      p.fineUs = Round3(p.fineUs - 1000);
      ++p.epochMs;
    }
  } else if (p.fineUs < 0) {
    if (p.epochMs > 0) {
      p.fineUs = Round3(p.fineUs + 1000);
      --p.epochMs;
    } else {
      p.fineUs = 0;
    }
  }
  return p;
}

TimingParameters RaiseFine(TimingParameters p) {
  p.fineUs = std::max(p.fineUs, FineLowerLimitUs(p.epochMs));
  return p;
}

}  // namespace

std::string RangeMessage(TimingField field) {
  const TimingFieldRange& range = RangeOf(field);
  if (range.integer)
    return fmt::sprintf("Enter a whole number between %d and %d.", static_cast<int>(range.low),
                        static_cast<int>(range.high));
  return fmt::sprintf("Enter a number between %s and %s.", TotalText(range.low),
                      TotalText(range.high));
}

std::optional<double> LeadingDecimal(std::string_view text, std::size_t* used) {
  const char* const begin = text.data();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would also take "inf" and "nan"; a number starts with a digit
  // or the point.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.'))
    return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  if (used) *used = static_cast<std::size_t>(end - begin);
  return negative ? -value : value;
}

std::optional<double> ParseDecimal(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::size_t used = 0;
  const auto value = LeadingDecimal(text, &used);
  if (!value || used != text.size()) return std::nullopt;
  return value;
}

double TruncateTo(double value, int decimals) {
  const double scale = Scale(decimals);
  const double scaled = value * scale;
  return NoNegativeZero(std::trunc(scaled + std::copysign(kNudge, scaled)) / scale);
}

double RoundTo(double value, int decimals) {
  const double scale = Scale(decimals);
  const double scaled = value * scale;
  return NoNegativeZero(std::round(scaled + std::copysign(kNudge, scaled)) / scale);
}

std::string TotalText(double value) {
  std::string text = fmt::sprintf("%.3f", Round3(value));
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text == "-0" ? "0" : text;
}

TimingTotals TimingParameters::Totals() const {
  TimingTotals totals;
  const double delays = receiverDelayNs + measurementDelayNs + antennaDelayNs;
  totals.utcCorrectionNs = static_cast<int>(TruncateTo(delays, 0));
  const double t = Round3(epochMs * 1000.0 + fineUs - extraEarlyUs);
  double u = t + kMicrosecondsPerSecond;
  if (u > kMicrosecondsPerSecond) u -= 2 * kMicrosecondsPerSecond;
  u = Round3(u);
  if (t > 0) {
    totals.totalNegativeUs = u;
    totals.totalPositiveUs = t;
  } else {
    totals.totalNegativeUs = t;
    totals.totalPositiveUs = u;
  }
  return totals;
}

double TimingParameters::Value(TimingField field) const {
  switch (field) {
    case kEpochField: return epochMs;
    case kFineField: return fineUs;
    case kExtraEarlyField: return extraEarlyUs;
    case kReceiverDelayField: return receiverDelayNs;
    case kAntennaDelayField: return antennaDelayNs;
    case kMeasurementDelayField: return measurementDelayNs;
    case kTraimLimitField: return traimLimitNs;
  }
  return 0;
}

void TimingParameters::SetValue(TimingField field, double value) {
  switch (field) {
    case kEpochField: epochMs = static_cast<int>(value); break;
    case kFineField: fineUs = value; break;
    case kExtraEarlyField: extraEarlyUs = value; break;
    case kReceiverDelayField: receiverDelayNs = value; break;
    case kAntennaDelayField: antennaDelayNs = value; break;
    case kMeasurementDelayField: measurementDelayNs = value; break;
    case kTraimLimitField: traimLimitNs = value; break;
  }
}

void TimingParameters::Load(IProfile& profile) {
  const TimingParameters defaults;
  const char* s = kTimingSection;
  epochMs = profile.GetInt(s, kEpochName, defaults.epochMs);
  if (!InRange(epochMs, RangeOf(kEpochField))) {
    epochMs = defaults.epochMs;
    profile.WriteInt(s, kEpochName, epochMs);
  }
  for (const StoredValue& stored : kStoredTexts) {
    const auto value = ParseDecimal(profile.GetString(s, stored.name, stored.defaultText));
    if (value && InRange(*value, RangeOf(stored.field))) {
      SetValue(stored.field, NoNegativeZero(*value));
    } else {
      SetValue(stored.field, defaults.Value(stored.field));
      profile.WriteString(s, stored.name, stored.defaultText);
    }
  }
  const int kill = profile.GetInt(s, kKillPpsName, 0);
  killPpsOnFail = kill == 1;
  if (kill != 0 && kill != 1) profile.WriteInt(s, kKillPpsName, 0);
}

void TimingParameters::Save(IProfile& profile) const {
  const char* s = kTimingSection;
  profile.WriteInt(s, kEpochName, epochMs);
  for (const StoredValue& stored : kStoredTexts)
    profile.WriteString(s, stored.name, fmt::sprintf(stored.format, NoNegativeZero(Value(stored.field))));
  profile.WriteInt(s, kKillPpsName, killPpsOnFail ? 1 : 0);
}

double FineLowerLimitUs(int epochMs) { return std::max(-epochMs * 1000.0, -10000.0); }

TimingParameters AfterEdit(TimingParameters p, TimingField field) {
  switch (field) {
    case kEpochField:
      return RaiseFine(p);
    case kFineField:
      p.fineUs = TruncateTo(p.fineUs, 3);
      return CarryFine(RaiseFine(p));
    case kExtraEarlyField:
      p.extraEarlyUs = TruncateTo(p.extraEarlyUs, 3);
      return p;
    case kReceiverDelayField:
    case kAntennaDelayField:
    case kMeasurementDelayField:
      p.SetValue(field, TruncateTo(p.Value(field), 1));
      return p;
    case kTraimLimitField:
      p.traimLimitNs = RoundTo(p.traimLimitNs / 100, 0) * 100;
      return p;
  }
  return p;
}

TimingParameters StepEpoch(TimingParameters p, int step) {
  const auto& range = RangeOf(kEpochField);
  p.epochMs = std::clamp(p.epochMs + step, static_cast<int>(range.low), static_cast<int>(range.high));
  return RaiseFine(p);
}

TimingParameters StepFine(TimingParameters p, int step) {
  p.fineUs = Round3(p.fineUs + step * 0.001);
  return CarryFine(RaiseFine(p));
}

TimingParameters StepExtraEarly(TimingParameters p, int step) {
  // Kept within the range the edit accepts, so that an arrow up never lowers
  // a value typed above 999.
  const auto& range = RangeOf(kExtraEarlyField);
  p.extraEarlyUs = Round3(std::clamp(p.extraEarlyUs + step * 0.001, range.low, range.high));
  return p;
}

TimingParameters ResetOffset(TimingParameters p) {
  p.epochMs = 0;
  p.fineUs = 0;
  return p;
}

TimingParameters ResetExtraEarly(TimingParameters p) {
  p.extraEarlyUs = 0;
  return p;
}

TimingParameters TimingDefaults(int receiverModel) {
  TimingParameters p;
  p.receiverDelayNs = IsLongDelayModel(receiverModel) ? 53.0 : 10.1;
  return p;
}

TimingControlStates ControlStatesFor(const TimingReceiver& receiver) {
  TimingControlStates states;
  const int type = receiver.interfaceType;
  states.okEnabled = !(type == 4 || type == 5 || type == 6 || receiver.receiverModel == 1 ||
                       receiver.receiverModel == 2);
  states.traimLimitEnabled = receiver.hasTraim;
  states.killPpsEnabled = receiver.hasTraim || receiver.receiverModel == 3;
  if (!states.okEnabled)
    states.okWhy = type == 4 || type == 5 || type == 6
                       ? "This receiver type takes no timing commands: the values can be looked at, not sent."
                       : "This Oncore model takes no timing commands: the values can be looked at, not sent.";
  if (!states.traimLimitEnabled) states.traimWhy = "The receiver has no T-RAIM.";
  return states;
}

TimingParameters OpenedFor(TimingParameters p, const TimingReceiver& receiver) {
  if (!ControlStatesFor(receiver).killPpsEnabled) p.killPpsOnFail = false;
  return p;
}

TimingCommandValues CommandValuesOf(const TimingParameters& p) {
  TimingCommandValues values;
  const TimingTotals totals = p.Totals();
  values.offsetUs = totals.totalPositiveUs;
  // Whole nanoseconds first, so that the split into ms and ns is exact.
  const std::int64_t offsetNs = std::llround(totals.totalPositiveUs * 1000);
  values.offsetNs = static_cast<std::uint32_t>(offsetNs % 1'000'000'000);
  values.coarseMs = static_cast<int>(offsetNs / 1'000'000 % 1000);
  values.fineNs = static_cast<std::uint32_t>(offsetNs % 1'000'000);
  values.cableDelayNs = static_cast<std::uint32_t>(std::max(totals.utcCorrectionNs, 0));
  values.traimLimitNs = p.traimLimitNs;
  values.traimLimit100Ns = static_cast<int>(TruncateTo(p.traimLimitNs / 100, 0));
  values.killPpsOnFail = p.killPpsOnFail;
  return values;
}

OffsetForm OffsetFormOf(int receiverModel) {
  if (receiverModel == 15 || receiverModel == 16) return OffsetForm::kCmc;
  return IsNanosecondModel(receiverModel) ? OffsetForm::kNanoseconds
                                          : OffsetForm::kMillisecondsAndNanoseconds;
}

void SetGpsTimeOffsets(CGpsTime& gpsTime, const TimingCommandValues& values, OffsetForm form) {
  switch (form) {
    case OffsetForm::kNanoseconds:
      gpsTime.SetCoarseOffsetMs(0);
      gpsTime.SetFineOffsetNs(values.offsetNs);
      gpsTime.SetCableDelayNs(values.cableDelayNs);
      break;
    case OffsetForm::kMillisecondsAndNanoseconds:
      gpsTime.SetCoarseOffsetMs(values.coarseMs);
      gpsTime.SetFineOffsetNs(values.fineNs);
      gpsTime.SetCableDelayNs(values.cableDelayNs);
      break;
    case OffsetForm::kCmc:
      // The receiver takes its offset in whole 100 ms steps, and the delay.
      gpsTime.SetCoarseOffsetMs(0);
      gpsTime.SetFineOffsetNs(CmcOffsetSteps(values) * kCmcOffsetStepNs);
      gpsTime.SetCableDelayNs(values.cableDelayNs);
      break;
  }
}

void ClearGpsTimeOffsets(CGpsTime& gpsTime) {
  gpsTime.SetCoarseOffsetMs(0);
  gpsTime.SetFineOffsetNs(0);
  gpsTime.SetCableDelayNs(0);
}

}  // namespace qor32
