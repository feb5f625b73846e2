#pragma once
// The navigation engine: DOP-weighted running averages of every fix, the
// distances of fix and average from the reference location with their
// running RMS, the 1PPS time accuracy estimate ("Tsigma") from the tracked
// satellites, the lock state, and the averages kept between runs in the
// section "Averaging Data" (the reference location in "RefLocation").
//
// It lives on the engine thread; the windows see it through the report it
// gives (NavigationReport) and change it through posted calls.

#include <array>
#include <string>

#include "model/INavigation.h"
#include "model/IProfile.h"
#include "model/AveragingSettings.h"

namespace qor32 {

inline constexpr const char* kRefLocationSection = "RefLocation";
inline constexpr const char* kNoTimingSolutionText =
    "No Timing Solution. Not enough satellites tracked.";

// The three distances the error terms measure, and their five components.
enum ErrorPair : int { kRefAvg = 0, kAvgCur = 1, kRefCur = 2 };
enum ErrorColumn : int { kLatitudeTerm = 0, kLongitudeTerm, kTwoDTerm, kGpsAltitudeTerm, kMslAltitudeTerm };

using ErrorTable = std::array<std::array<double, 5>, 3>;

struct TsigmaStatistics {
  double current = -1;
  double maximum = -1;
  double minimum = -1;
  double average = 0;
};

// The count a running mean divides by, after one more sample: one more
// below the limit, the limit from there on, never above 999999.
void StepCounter(double& counter, double limit);

class CGpsNav : public INavigation {
 public:
  // Loads the settings and the reference location, sets the timing error
  // terms to 500 and 500 ns, then loads (or restarts) the averages.
  explicit CGpsNav(IProfile& profile);
  // Saves the averages: made before the receiver engine and ended after it,
  // it keeps the last fix of the run.
  ~CGpsNav() override;
  CGpsNav(const CGpsNav&) = delete;
  CGpsNav& operator=(const CGpsNav&) = delete;

  // --- INavigation ---------------------------------------------------------
  std::string UpdatePosition(double latitude, double longitude, double gpsAltitude,
                             double mslAltitude, int gpsMode) override;
  void ClearAccuracy() override;
  bool UpdateLockState(int gpsMode, UtcSeconds utcTime) override;
  std::optional<std::string> PvtqaFields() override;
  NavigationInputs& Inputs() override { return inputs_; }
  void SetReceiver(int interfaceType, int receiverModel) override;
  void SetTimingErrorTerms(double a, double b) override;
  void SaveAverages() override;
  void LoadAverages() override;
  Position GetReferenceLocation() const override { return reference_; }
  bool LoadReferenceOnStart() const override { return loadReferenceOnStart_; }
  bool ReferenceChosen() const override { return referenceChosen_; }
  void SetReferenceLocation(const Position& reference, bool loadOnStart) override;
  std::optional<Position> CurrentFix() const override;
  std::optional<Position> AveragePosition() const override;
  std::array<std::string, 3> FormattedPositions(int format) const override;
  std::optional<NavigationReport> Report() const override { return MakeReport(); }

  // --- The decoders' values --------------------------------------------------
  const NavigationInputs& Inputs() const { return inputs_; }
  void SetDops(double g, double p, double h, double v, double t) { inputs_.SetDops(g, p, h, v, t); }
  std::string GetDopText() const { return inputs_.DopText(); }
  int GetFixDimension() const { return inputs_.fixDimension; }
  int GetTrackedSatellites() const { return inputs_.trackedSatellites; }
  double GetSpeed() const { return inputs_.speedKnots; }
  double GetHeading() const { return inputs_.headingDegrees; }
  int GetSolutionQuality() const { return inputs_.solutionQuality; }

  // --- Texts -------------------------------------------------------------------
  std::string FormatCurrentPosition(int format) const;  // 3: the comma form
  std::string FormatAveragePosition(int format) const;
  std::string FormatReferencePosition(int format) const;
  std::string GetGridSquare() const;
  // Current GPS altitude minus current MSL altitude.
  double GetGeoidDifference() const { return current_.gpsAltitude - current_.mslAltitude; }
  std::string ErrorTermsText() const;
  NavigationReport MakeReport() const;

  // --- The "Averaging Parameters" dialog ----------------------------------------
  const AveragingSettings& Settings() const { return settings_; }
  // OK: takes the settings and writes all nine. Values outside the dialog's
  // ranges keep the ones held.
  void ApplySettings(const AveragingSettings& settings);
  void SetRestartOnUnlock(bool on) { settings_.restartOnUnlock = on; }
  void ResetPositionCount();
  void ResetRmsCount();
  void ResetTimingCount();
  void ResetUnlockCount() { unlockCount_ = 0; }
  void ResetAllCounts();
  // Averages back to the current fix, every count and error term to 0; the
  // next locked fix seeds the averages.
  void ResetAverages();
  // Whether the receiver's DOPs are unfit for weighting.
  bool DopWeightingLocked() const;

  // --- State, for the windows and tests -------------------------------------------
  const Position& Current() const { return current_; }
  const Position& Average() const { return average_; }
  bool Locked() const { return locked_; }
  int UnlockCount() const { return unlockCount_; }
  const std::string& LockedSinceText() const { return lockedSinceText_; }
  const std::string& TsigmaText() const { return tsigmaText_; }
  const TsigmaStatistics& Tsigma() const { return tsigma_; }
  double PositionCount() const { return positionCount_; }
  double AltitudeCount() const { return altitudeCount_; }
  double RmsCount() const { return rmsCount_; }
  double TimingCount() const { return timingCount_; }
  const ErrorTable& Terms() const { return terms_; }
  const ErrorTable& MeanSquares() const { return meanSquares_; }
  const ErrorTable& Rms() const { return rms_; }
  double MetresPerDegreeLongitude() const { return metresPerDegreeLongitude_; }
  static constexpr double kMetresPerDegreeLatitude = 111111.1;

 private:
  void LoadReference();
  void SetScales();
  void UpdateAverages(int gpsMode);
  double Weight(double setting, double dop) const;
  void ApplyDopRule();
  void UpdateMeanSquare(ErrorPair pair, ErrorColumn column, double weight);

  IProfile& profile_;
  AveragingSettings settings_;
  NavigationInputs inputs_;

  Position reference_;
  bool loadReferenceOnStart_ = true;
  bool referenceChosen_ = false;
  double metresPerDegreeLongitude_ = kMetresPerDegreeLatitude;

  bool hasFix_ = false;
  Position current_;
  Position average_;
  double positionCount_ = 0;
  double altitudeCount_ = 0;
  double rmsCount_ = 0;
  double timingCount_ = 0;

  bool locked_ = false;
  int unlockCount_ = 0;
  std::string lockedSinceText_;

  double errorTermA_ = 500;
  double errorTermB_ = 500;
  double errorSumOfSquares_ = 500 * 500 * 2;
  TsigmaStatistics tsigma_;
  std::string tsigmaText_;

  ErrorTable terms_{};
  ErrorTable meanSquares_{};
  ErrorTable rms_{};

  bool restartPending_ = false;
  bool timingSolutionShown_ = false;
  bool previousHad2Dor3D_ = false;

  int interfaceType_ = -1;
  int receiverModel_ = 0;
};

}  // namespace qor32
