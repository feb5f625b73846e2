#pragma once
// Frequency stability of a phase series, worked out as the samples come:
// the overlapping Allan deviation, the modified Allan deviation and the time
// deviation for a list of averaging factors m (tau = m * tau0), each with the
// number of terms it rests on and a 68 % confidence interval.
//
// Phase x is in seconds (for the PC clock: PC minus UTC at each second's
// mark). A missing point is a gap: a term that needs it is left out, never
// computed with a zero in its place. Adding a point costs a few operations
// per factor, whatever the length of the series.
//
//   AVAR(tau) = sum (x[i+2m] - 2x[i+m] + x[i])^2 / (2 tau^2 n)
//   MVAR(tau) = sum (sum_{i=j}^{j+m-1} (x[i+2m] - 2x[i+m] + x[i]))^2 / (2 m^2 tau^2 n')
//   TVAR(tau) = tau^2 / 3 * MVAR(tau)
// n and n' are the terms present.

#include <cstdint>
#include <limits>
#include <vector>

namespace qor32 {

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

struct DeviationPoint {
  int m = 0;            // averaging factor
  double tau = 0;       // m * tau0, seconds
  double adev = kNoValue;
  double mdev = kNoValue;
  double tdev = kNoValue;  // seconds
  std::int64_t n = 0;      // terms of the Allan deviation
  std::int64_t nMod = 0;   // terms of the modified Allan deviation (and of TDEV)
  // 68 % intervals from the chi-squared distribution; the degrees of freedom
  // are those of white frequency noise, the common case of a disciplined
  // clock, and err on the wide side for white phase noise.
  double adevLow = kNoValue, adevHigh = kNoValue;
  double mdevLow = kNoValue, mdevHigh = kNoValue;
  double tdevLow = kNoValue, tdevHigh = kNoValue;
};

// A sum that keeps the low bits a plain double sum loses (Neumaier), for
// sums that take values away again as well as add them.
class CCompensatedSum {
 public:
  void Add(double value);
  double Value() const { return sum_ + compensation_; }
  void Reset() { sum_ = compensation_ = 0; }

 private:
  double sum_ = 0;
  double compensation_ = 0;
};

class CDeviationAccumulator {
 public:
  // The factors must be 1 or more; they are kept sorted, each once.
  CDeviationAccumulator(double tau0Seconds, std::vector<int> factors);

  // 1, 2, 4, ... up to and including the largest power of two <= maxFactor.
  static std::vector<int> Octaves(std::int64_t maxFactor);
  // The octaves up to a third of a series of this many points (gaps
  // included): every one of them has a modified deviation term.
  static std::vector<int> OctavesForSpan(std::int64_t points);

  // One more point; NaN (or an infinity) is a gap.
  void Add(double phaseSeconds);
  // So many missing points at once.
  void AddGaps(std::int64_t count);
  void Clear();

  // Points so far, gaps included.
  std::int64_t Count() const { return count_; }
  double Tau0() const { return tau0_; }
  const std::vector<int>& Factors() const { return factors_; }

  // One point per factor that has at least one Allan term; with
  // thirdOfSpan, only factors up to a third of the points so far.
  std::vector<DeviationPoint> Results(bool thirdOfSpan = false) const;

 private:
  struct Factor {
    int m = 1;
    double sumSquares = 0;     // Allan terms
    std::int64_t terms = 0;
    CCompensatedSum inner;     // the last m second differences
    int missingInner = 0;      // of those, the ones not present
    double sumModSquares = 0;  // modified terms
    std::int64_t modTerms = 0;
  };

  double Back(std::int64_t k) const;  // x[newest - k], NaN before the start

  double tau0_;
  std::vector<int> factors_;
  std::vector<Factor> state_;
  std::vector<double> ring_;  // the last 3 * max(m) + 1 points
  std::size_t newest_ = 0;
  std::int64_t count_ = 0;
};

// Equivalent degrees of freedom of an overlapping Allan variance of white
// frequency noise, from a series of `points` phase points.
double WhiteFmDegreesOfFreedom(double points, int m);

// The p-quantile of the chi-squared distribution with nu degrees of freedom
// (nu > 0, 0 < p < 1).
double ChiSquaredQuantile(double p, double nu);

// A deviation's 68 % interval: low and high bounds.
struct Interval {
  double low = kNoValue;
  double high = kNoValue;
};
Interval DeviationInterval(double deviation, double degreesOfFreedom);

}  // namespace qor32
