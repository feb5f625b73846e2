#include "nav/GpsNav.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

#include "model/InterfaceType.h"
#include "nav/AngleParse.h"
#include "nav/GridSquare.h"
#include "nav/PositionFormat.h"
#include "protocols/oncore/OncoreModels.h"
#include "timing/TimingParameters.h"

namespace qor32 {
namespace {

constexpr double kCounterCeiling = 999999;
// The stored constant for degrees to radians of the longitude scale.
constexpr double kScaleRadiansPerDegree = 0.0174533;

// The shares of a running mean: the new sample's weight and the old mean's,
// which together make up the count; a weight above the count takes it all.
struct Shares {
  double old;
  double weight;
};

Shares SharesOf(double count, double weight) {
  const double old = count - weight;
  if (old < 0) return {0, count};
  return {old, weight};
}

struct StoredReference {
  const char* name;
  const char* defaultText;
  double Position::*field;
  bool (*valid)(double);
};

// A longitude of -180 is the same meridian as 180 and is kept as typed.
constexpr StoredReference kStoredReference[] = {
    {"Latitude", "39.0903321", &Position::latitude, [](double v) { return v >= -90 && v <= 90; }},
    {"Longitude", "-76.6041208", &Position::longitude,
     [](double v) { return v >= -180 && v <= 180; }},
    {"GPS Altitude", "20.87", &Position::gpsAltitude, [](double v) { return v >= -1000; }},
    {"MSL Altitude", "54.98", &Position::mslAltitude, [](double v) { return v >= -1000; }},
};

constexpr const char* kLoadOnStartName = "Ref_Loc_On_Start";

// The stored mean squares: each value holds the Ref-Avg, Avg-Cur and Ref-Cur
// mean squares of one column.
struct StoredColumn {
  const char* name;
  ErrorColumn column;
};
constexpr StoredColumn kStoredColumns[] = {
    {"Averages - RMS Lat", kLatitudeTerm},   {"Averages - RMS Lng", kLongitudeTerm},
    {"Averages - RMS 2D", kTwoDTerm},        {"Averages - RMS Msl", kMslAltitudeTerm},
    {"Averages - RMS Alt", kGpsAltitudeTerm},
};

constexpr const char* kPositionName = "Averages - Position";
constexpr const char* kWeightsName = "Averages - Weights";

std::string Doubles(std::initializer_list<double> values) {
  std::string text;
  for (double value : values) {
    if (!text.empty()) text += ' ';
    text += fmt::sprintf("%018.16f", value);
  }
  return text;
}

// A count read back: a stored text that is damaged must not leave a count
// that a running mean could divide by as 0 or less.
double StoredCount(double value) { return std::clamp(value, 0.0, kCounterCeiling); }

bool Finite(const Position& p) {
  return std::isfinite(p.latitude) && std::isfinite(p.longitude) && std::isfinite(p.gpsAltitude) &&
         std::isfinite(p.mslAltitude);
}

}  // namespace

void StepCounter(double& counter, double limit) {
  counter = counter < limit ? counter + 1 : limit;
  if (counter > kCounterCeiling) counter = kCounterCeiling;
}

CGpsNav::CGpsNav(IProfile& profile) : profile_(profile) {
  settings_.Load(profile_);
  LoadReference();
  SetTimingErrorTerms(500, 500);
  LoadAverages();
}

CGpsNav::~CGpsNav() { SaveAverages(); }

void CGpsNav::LoadReference() {
  // The default location is nobody's choice: only a stored one is the user's.
  const std::vector<std::string> names = profile_.ValueNames(kRefLocationSection);
  referenceChosen_ = true;
  for (const StoredReference& stored : kStoredReference) {
    const auto value =
        ParseDecimal(profile_.GetString(kRefLocationSection, stored.name, stored.defaultText));
    if (value && stored.valid(*value)) {
      reference_.*stored.field = *value;
    } else {
      reference_.*stored.field = 0;
      profile_.WriteString(kRefLocationSection, stored.name, fmt::sprintf("%018.16f", 0.0));
      referenceChosen_ = false;
    }
    if (std::find(names.begin(), names.end(), stored.name) == names.end()) referenceChosen_ = false;
  }
  loadReferenceOnStart_ = profile_.GetInt(kRefLocationSection, kLoadOnStartName, 1) != 0;
  SetScales();
}

void CGpsNav::SetScales() {
  metresPerDegreeLongitude_ =
      kMetresPerDegreeLatitude * std::cos(reference_.latitude * kScaleRadiansPerDegree);
}

void CGpsNav::SetReferenceLocation(const Position& reference, bool loadOnStart) {
  reference_ = reference;
  referenceChosen_ = true;
  loadReferenceOnStart_ = loadOnStart;
  SetScales();
  for (const StoredReference& stored : kStoredReference)
    profile_.WriteString(kRefLocationSection, stored.name, fmt::sprintf("%018.16f", reference_.*stored.field));
  profile_.WriteInt(kRefLocationSection, kLoadOnStartName, loadOnStart ? 1 : 0);
}

void CGpsNav::SetTimingErrorTerms(double a, double b) {
  errorTermA_ = a;
  errorTermB_ = b;
  errorSumOfSquares_ = a * a + b * b;
}

void CGpsNav::SetReceiver(int interfaceType, int receiverModel) {
  interfaceType_ = interfaceType;
  receiverModel_ = receiverModel;
  ApplyDopRule();
}

bool CGpsNav::DopWeightingLocked() const {
  return (interfaceType_ == kMotorolaBinary || interfaceType_ == kMotorolaBinaryRxOnly) &&
         receiverModel_ != kModelVp;
}

// The Oncore binary DOPs (other than the VP's) do not weight fixes.
void CGpsNav::ApplyDopRule() {
  if (DopWeightingLocked()) settings_.useDopWeighting = false;
}

double CGpsNav::Weight(double setting, double dop) const {
  if (!settings_.useDopWeighting || !(dop > 0)) return 1;
  const double ratio = setting / dop;
  return ratio * ratio;
}

// --- Fixes ----------------------------------------------------------------------

std::string CGpsNav::UpdatePosition(double latitude, double longitude, double gpsAltitude,
                                    double mslAltitude, int gpsMode) {
  const Position fix{latitude, longitude, gpsAltitude, mslAltitude};
  // A fix that is not a number would spoil the averages for good.
  if (!Finite(fix)) return GetGridSquare();
  current_ = fix;
  hasFix_ = true;
  UpdateAverages(gpsMode);
  return GetGridSquare();
}

void CGpsNav::UpdateAverages(int gpsMode) {
  if (!locked_) {
    if (settings_.restartOnUnlock && !restartPending_) ResetAverages();
    if (timingSolutionShown_) {
      tsigmaText_ = kNoTimingSolutionText;
      timingSolutionShown_ = false;
    }
    return;
  }

  // The time accuracy estimate.
  timingSolutionShown_ = true;
  StepCounter(timingCount_, settings_.timingLimit);
  const Shares timing = SharesOf(timingCount_, Weight(settings_.tdopWeight, inputs_.tdop));
  const int k = gpsMode == 0 ? 4 : gpsMode == 1 ? 3 : 1;  // unknowns of the solution
  const int n = inputs_.trackedSatellites;
  if (n > 0) {
    const double freedom = n > k ? n - k + 0.5 : 0.5;
    tsigma_.current = std::sqrt(errorSumOfSquares_ * k / freedom);
    tsigma_.average = (timing.old * tsigma_.average + timing.weight * tsigma_.current) / timingCount_;
    tsigma_.maximum = tsigma_.maximum > 0 ? std::max(tsigma_.maximum, tsigma_.current) : tsigma_.current;
    tsigma_.minimum = tsigma_.minimum > 0 ? std::min(tsigma_.minimum, tsigma_.current) : tsigma_.current;
    tsigmaText_ = fmt::sprintf("Tsigma %03.0f nsec (max %3.0f, average %3.0f, min %3.0f)", tsigma_.current,
                               tsigma_.maximum, tsigma_.average, tsigma_.minimum);
  } else {
    tsigmaText_.clear();
  }

  if (restartPending_) {
    average_ = current_;
    restartPending_ = false;
  }
  const int dimension = inputs_.fixDimension;
  const bool fix2Dor3D = dimension == 2 || dimension == 3;
  if (!previousHad2Dor3D_ && !fix2Dor3D) return;

  StepCounter(positionCount_, settings_.positionLimit);
  if (dimension == 3) StepCounter(altitudeCount_, settings_.positionLimit);
  StepCounter(rmsCount_, settings_.rmsLimit);

  // Horizontal.
  const Shares horizontal = SharesOf(positionCount_, Weight(settings_.hdopWeight, inputs_.hdop));
  average_.latitude = (horizontal.old * average_.latitude + horizontal.weight * current_.latitude) / positionCount_;
  average_.longitude =
      (horizontal.old * average_.longitude + horizontal.weight * current_.longitude) / positionCount_;
  const double latScale = kMetresPerDegreeLatitude;
  const double lonScale = metresPerDegreeLongitude_;
  terms_[kRefAvg][kLatitudeTerm] = (reference_.latitude - average_.latitude) * latScale;
  terms_[kAvgCur][kLatitudeTerm] = (average_.latitude - current_.latitude) * latScale;
  terms_[kRefCur][kLatitudeTerm] = (reference_.latitude - current_.latitude) * latScale;
  terms_[kRefAvg][kLongitudeTerm] = (reference_.longitude - average_.longitude) * lonScale;
  terms_[kAvgCur][kLongitudeTerm] = (average_.longitude - current_.longitude) * lonScale;
  terms_[kRefCur][kLongitudeTerm] = (reference_.longitude - current_.longitude) * lonScale;
  for (auto& pair : terms_) pair[kTwoDTerm] = std::hypot(pair[kLatitudeTerm], pair[kLongitudeTerm]);
  for (ErrorPair pair : {kRefAvg, kAvgCur, kRefCur}) {
    UpdateMeanSquare(pair, kLatitudeTerm, horizontal.weight);
    UpdateMeanSquare(pair, kLongitudeTerm, horizontal.weight);
    // The distances count every fix alike.
    UpdateMeanSquare(pair, kTwoDTerm, 1);
  }

  // Vertical, from three-dimensional fixes only.
  if (dimension == 3) {
    const Shares vertical = SharesOf(altitudeCount_, Weight(settings_.vdopWeight, inputs_.vdop));
    average_.gpsAltitude =
        (vertical.weight * current_.gpsAltitude + vertical.old * average_.gpsAltitude) / altitudeCount_;
    average_.mslAltitude =
        (vertical.weight * current_.mslAltitude + vertical.old * average_.mslAltitude) / altitudeCount_;
    for (auto [column, field] : {std::pair{kGpsAltitudeTerm, &Position::gpsAltitude},
                                 std::pair{kMslAltitudeTerm, &Position::mslAltitude}}) {
      terms_[kRefAvg][column] = reference_.*field - average_.*field;
      terms_[kAvgCur][column] = average_.*field - current_.*field;
      terms_[kRefCur][column] = reference_.*field - current_.*field;
      for (ErrorPair pair : {kRefAvg, kAvgCur, kRefCur}) UpdateMeanSquare(pair, column, vertical.weight);
    }
  }
  previousHad2Dor3D_ = fix2Dor3D;
}

void CGpsNav::UpdateMeanSquare(ErrorPair pair, ErrorColumn column, double weight) {
  const Shares shares = SharesOf(rmsCount_, weight);
  const double term = terms_[pair][column];
  double& meanSquare = meanSquares_[pair][column];
  meanSquare = (shares.weight * term * term + shares.old * meanSquare) / rmsCount_;
  rms_[pair][column] = std::sqrt(meanSquare);
}

bool CGpsNav::UpdateLockState(int gpsMode, UtcSeconds utcTime) {
  const int needed = gpsMode == 0 || gpsMode == 1 ? 3 : gpsMode == 2 ? 1 : 0;
  if (inputs_.trackedSatellites < needed) {
    locked_ = false;
    ++unlockCount_;  // one per second without lock
    lockedSinceText_.clear();
    return false;
  }
  if (!locked_) {
    locked_ = true;
    lockedSinceText_ = FormatTime(utcTime, "%d%b%y %H:%M:%S") + " UTC";
  }
  return true;
}

void CGpsNav::ClearAccuracy() {
  terms_ = {};
  rms_ = {};
}

// --- Resets ---------------------------------------------------------------------------

void CGpsNav::ResetAverages() {
  average_ = current_;
  terms_ = {};
  meanSquares_ = {};
  rms_ = {};
  positionCount_ = altitudeCount_ = rmsCount_ = timingCount_ = 0;
  unlockCount_ = 0;
  tsigma_ = TsigmaStatistics{};
  restartPending_ = true;
  ApplyDopRule();
}

void CGpsNav::ResetPositionCount() {
  positionCount_ = altitudeCount_ = 0;
  average_ = current_;
}

void CGpsNav::ResetRmsCount() { rmsCount_ = 0; }

void CGpsNav::ResetTimingCount() {
  timingCount_ = 0;
  tsigma_.maximum = tsigma_.minimum = tsigma_.average = tsigma_.current;
}

void CGpsNav::ResetAllCounts() {
  ResetPositionCount();
  ResetRmsCount();
  ResetTimingCount();
}

void CGpsNav::ApplySettings(const AveragingSettings& settings) {
  AveragingSettings taken = settings;
  const AveragingSettings& held = settings_;
  for (auto [field, range] : {std::pair{&AveragingSettings::positionLimit, kLimitRange},
                              std::pair{&AveragingSettings::rmsLimit, kLimitRange},
                              std::pair{&AveragingSettings::timingLimit, kLimitRange},
                              std::pair{&AveragingSettings::hdopWeight, kWeightRange},
                              std::pair{&AveragingSettings::vdopWeight, kWeightRange},
                              std::pair{&AveragingSettings::tdopWeight, kWeightRange}})
    if (!range.Contains(taken.*field)) taken.*field = held.*field;
  settings_ = taken;
  ApplyDopRule();
  settings_.Save(profile_);
}

// --- Kept between runs ------------------------------------------------------------------

void CGpsNav::SaveAverages() {
  const char* s = kAveragingSection;
  profile_.WriteString(s, kPositionName,
                       Doubles({average_.latitude, average_.longitude, average_.gpsAltitude,
                                average_.mslAltitude}));
  profile_.WriteString(s, kWeightsName, Doubles({positionCount_, altitudeCount_, rmsCount_}));
  for (const StoredColumn& stored : kStoredColumns)
    profile_.WriteString(s, stored.name,
                         Doubles({meanSquares_[kRefAvg][stored.column], meanSquares_[kAvgCur][stored.column],
                                  meanSquares_[kRefCur][stored.column]}));
}

void CGpsNav::LoadAverages() {
  if (!settings_.continueOnRestart) {
    ResetAverages();
    return;
  }
  const char* s = kAveragingSection;
  const std::vector<double> position = LeadingNumbers(profile_.GetString(s, kPositionName, ""), 4);
  average_ = Position{position[0], position[1], position[2], position[3]};
  const std::vector<double> weights = LeadingNumbers(profile_.GetString(s, kWeightsName, ""), 3);
  positionCount_ = StoredCount(weights[0]);
  altitudeCount_ = StoredCount(weights[1]);
  rmsCount_ = StoredCount(weights[2]);
  for (const StoredColumn& stored : kStoredColumns) {
    const std::vector<double> squares = LeadingNumbers(profile_.GetString(s, stored.name, ""), 3);
    for (ErrorPair pair : {kRefAvg, kAvgCur, kRefCur})
      meanSquares_[pair][stored.column] = std::max(0.0, squares[pair]);
  }
  // Nothing averaged yet (a first run, or counts lost): the first locked fix
  // seeds the averages, rather than being averaged with zeros.
  if (positionCount_ <= 0) restartPending_ = true;
  ApplyDopRule();
}

// --- Texts ------------------------------------------------------------------------------------

std::string CGpsNav::FormatCurrentPosition(int format) const {
  return format == 3 ? FormatCommaPosition(current_) : FormatPosition(current_, format);
}

std::string CGpsNav::FormatAveragePosition(int format) const { return FormatPosition(average_, format); }

std::string CGpsNav::FormatReferencePosition(int format) const {
  return FormatPosition(reference_, format);
}

std::string CGpsNav::GetGridSquare() const { return GridSquare(current_.latitude, current_.longitude); }

std::array<std::string, 3> CGpsNav::FormattedPositions(int format) const {
  return {FormatCurrentPosition(format), FormatAveragePosition(format), FormatReferencePosition(format)};
}

std::optional<Position> CGpsNav::CurrentFix() const {
  if (!hasFix_) return std::nullopt;
  return current_;
}

std::optional<Position> CGpsNav::AveragePosition() const {
  // Something averaged, in this run or the last; before that the average is
  // a placeholder.
  if (positionCount_ <= 0) return std::nullopt;
  return average_;
}

std::optional<std::string> CGpsNav::PvtqaFields() {
  // Before the first fix the position's four fields stay empty.
  std::string fields = hasFix_ ? FormatCommaPosition(current_) : std::string(",,,");
  fields += inputs_.speedKnots >= 0 ? fmt::sprintf(",%05.1f", inputs_.speedKnots) : ",";
  fields += ",N";
  fields += inputs_.headingDegrees >= 0 ? fmt::sprintf(",%05.1f", inputs_.headingDegrees) : ",";
  fields += inputs_.trackedSatellites >= 0
                ? fmt::sprintf(",%02.2u", static_cast<unsigned>(inputs_.trackedSatellites))
                : ",";
  fields += inputs_.solutionQuality >= 0 ? fmt::sprintf(",%01i", inputs_.solutionQuality) : ",";
  return fields;
}

std::string CGpsNav::ErrorTermsText() const {
  constexpr const char* kRow = "%s:\t%7.2f m\t%7.2f m\t%8.2f m\t%7.1f m\t%7.1f m\r\n";
  constexpr const char* kRmsRow = "\tRMS:\t%7.2f\t%7.2f\t%8.2f\t%7.1f\t%7.1f";
  std::string text = "\t\tLatitude\tLongitude\t    - 2D -\tAlt(GPS)\tAlt(MSL)\r\n";
  const char* const names[] = {"Ref-Avg", "Avg-Cur", "Ref-Cur"};
  for (ErrorPair pair : {kRefAvg, kAvgCur, kRefCur}) {
    const auto& t = terms_[pair];
    const auto& r = rms_[pair];
    text += fmt::sprintf(kRow, names[pair], t[kLatitudeTerm], t[kLongitudeTerm], t[kTwoDTerm],
                         t[kGpsAltitudeTerm], t[kMslAltitudeTerm]);
    text += fmt::sprintf(kRmsRow, r[kLatitudeTerm], r[kLongitudeTerm], r[kTwoDTerm], r[kGpsAltitudeTerm],
                         r[kMslAltitudeTerm]);
    if (pair != kRefCur) text += "\r\n";
  }
  return text;
}

NavigationReport CGpsNav::MakeReport() const {
  NavigationReport report;
  report.settings = settings_;
  report.dopWeightingLocked = DopWeightingLocked();
  if (report.dopWeightingLocked) report.settings.useDopWeighting = false;
  const int positions = static_cast<int>(positionCount_);
  const int altitudes = static_cast<int>(altitudeCount_);
  report.positionCountText =
      positions != altitudes ? fmt::sprintf("%i/%i", positions, altitudes) : fmt::sprintf("%i", positions);
  report.rmsCountText = fmt::sprintf("%i", static_cast<int>(rmsCount_));
  report.timingCountText = fmt::sprintf("%i", static_cast<int>(timingCount_));
  report.unlockCountText = fmt::sprintf("%i", unlockCount_);
  report.lockedSinceText = lockedSinceText_;
  report.tsigmaText = tsigmaText_;
  report.errorTermsText = ErrorTermsText();
  report.hasFix = hasFix_;
  report.current = current_;
  report.average = average_;
  report.reference = reference_;
  report.loadReferenceOnStart = loadReferenceOnStart_;
  if (tsigma_.current > 0 && timingSolutionShown_) report.timeErrorNs = tsigma_.current;
  // A mean square needs two fixes to say anything of the scatter.
  if (rmsCount_ >= 2) {
    report.eastErrorM = rms_[kAvgCur][kLongitudeTerm];
    report.northErrorM = rms_[kAvgCur][kLatitudeTerm];
    if (altitudeCount_ >= 2) report.upErrorM = rms_[kAvgCur][kGpsAltitudeTerm];
  }
  return report;
}

}  // namespace qor32
