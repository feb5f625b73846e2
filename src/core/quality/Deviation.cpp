// Overlapping Allan, modified Allan and time deviation, added to point by
// point, with their chi-squared confidence intervals.
#include "quality/Deviation.h"

#include <algorithm>
#include <cmath>

namespace qor32 {
namespace {

constexpr double kOneSigmaLow = 0.15865525393145707;   // (1 - 0.6827) / 2
constexpr double kOneSigmaHigh = 0.84134474606854293;

bool Present(double x) { return std::isfinite(x); }

// ln Gamma(a) for a > 0 (Lanczos, g = 7, nine terms): about 15 digits.
double LogGamma(double a) {
  static constexpr double kCoefficients[] = {
      0.99999999999980993,  676.5203681218851,     -1259.1392167224028,
      771.32342877765313,   -176.61502916214059,   12.507343278686905,
      -0.13857109526572012, 9.9843695780195716e-6, 1.5056327351493116e-7};
  constexpr double kPi = 3.14159265358979323846;
  if (a < 0.5) return std::log(kPi / std::sin(kPi * a)) - LogGamma(1 - a);
  a -= 1;
  double sum = kCoefficients[0];
  for (int i = 1; i < 9; ++i) sum += kCoefficients[i] / (a + i);
  const double t = a + 7.5;
  return 0.5 * std::log(2 * kPi) + (a + 0.5) * std::log(t) - t + std::log(sum);
}

// The regularised lower incomplete gamma function P(a, x).
double GammaP(double a, double x) {
  if (x <= 0) return 0;
  const double logPrefix = a * std::log(x) - x - LogGamma(a);
  if (x < a + 1) {
    // Series.
    double term = 1 / a, sum = term;
    for (int n = 1; n < 1000; ++n) {
      term *= x / (a + n);
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * 1e-16) break;
    }
    return std::clamp(sum * std::exp(logPrefix), 0.0, 1.0);
  }
  // Continued fraction for Q(a, x) (modified Lentz).
  constexpr double kTiny = 1e-300;
  double b = x + 1 - a, c = 1 / kTiny, d = 1 / b, h = d;
  for (int i = 1; i < 1000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < 1e-16) break;
  }
  return std::clamp(1 - std::exp(logPrefix) * h, 0.0, 1.0);
}

double ChiSquaredCdf(double x, double nu) { return GammaP(nu / 2, x / 2); }

// The 68 % interval of a variance estimate with nu degrees of freedom,
// as factors on the deviation.
Interval IntervalOf(double deviation, double nu) {
  if (!Present(deviation) || !(nu > 0)) return {};
  return {deviation * std::sqrt(nu / ChiSquaredQuantile(kOneSigmaHigh, nu)),
          deviation * std::sqrt(nu / ChiSquaredQuantile(kOneSigmaLow, nu))};
}

}  // namespace

void CCompensatedSum::Add(double value) {
  const double t = sum_ + value;
  if (std::fabs(sum_) >= std::fabs(value))
    compensation_ += (sum_ - t) + value;
  else
    compensation_ += (value - t) + sum_;
  sum_ = t;
}

CDeviationAccumulator::CDeviationAccumulator(double tau0Seconds, std::vector<int> factors)
    : tau0_(tau0Seconds > 0 ? tau0Seconds : 1.0) {
  factors.erase(std::remove_if(factors.begin(), factors.end(), [](int m) { return m < 1; }), factors.end());
  std::sort(factors.begin(), factors.end());
  factors.erase(std::unique(factors.begin(), factors.end()), factors.end());
  factors_ = std::move(factors);
  const int largest = factors_.empty() ? 1 : factors_.back();
  ring_.assign(static_cast<std::size_t>(3) * static_cast<std::size_t>(largest) + 1, kNoValue);
  Clear();
}

std::vector<int> CDeviationAccumulator::Octaves(std::int64_t maxFactor) {
  std::vector<int> octaves;
  for (std::int64_t m = 1; m <= maxFactor && m <= (std::int64_t{1} << 30); m *= 2)
    octaves.push_back(static_cast<int>(m));
  return octaves;
}

std::vector<int> CDeviationAccumulator::OctavesForSpan(std::int64_t points) {
  return Octaves((points - 1) / 3);
}

void CDeviationAccumulator::Clear() {
  std::fill(ring_.begin(), ring_.end(), kNoValue);
  newest_ = 0;
  count_ = 0;
  state_.assign(factors_.size(), Factor{});
  for (std::size_t i = 0; i < factors_.size(); ++i) {
    state_[i].m = factors_[i];
    // Before the start every second difference counts as missing.
    state_[i].missingInner = factors_[i];
  }
}

double CDeviationAccumulator::Back(std::int64_t k) const {
  if (k >= count_) return kNoValue;
  const std::size_t size = ring_.size();
  return ring_[(newest_ + size - static_cast<std::size_t>(k) % size) % size];
}

void CDeviationAccumulator::Add(double phaseSeconds) {
  ++count_;
  newest_ = (newest_ + 1) % ring_.size();
  ring_[newest_] = Present(phaseSeconds) ? phaseSeconds : kNoValue;
  for (Factor& f : state_) {
    const std::int64_t m = f.m;
    // The second difference that ends at the new point, and the one that
    // leaves the window of m differences a modified term sums.
    const double entering = Back(0) - 2 * Back(m) + Back(2 * m);
    const double leaving = Back(m) - 2 * Back(2 * m) + Back(3 * m);
    if (Present(entering)) {
      f.sumSquares += entering * entering;
      ++f.terms;
      f.inner.Add(entering);
    } else {
      ++f.missingInner;
    }
    if (Present(leaving))
      f.inner.Add(-leaving);
    else
      --f.missingInner;
    // A window of nothing but gaps sums to exactly zero.
    if (f.missingInner == f.m) f.inner.Reset();
    if (f.missingInner == 0) {
      const double sum = f.inner.Value();
      f.sumModSquares += sum * sum;
      ++f.modTerms;
    }
  }
}

void CDeviationAccumulator::AddGaps(std::int64_t count) {
  // Once the ring holds nothing but gaps, more gaps change no sum.
  const auto ringSize = static_cast<std::int64_t>(ring_.size());
  const std::int64_t fed = std::min(count, ringSize);
  for (std::int64_t i = 0; i < fed; ++i) Add(kNoValue);
  if (count > fed) count_ += count - fed;
}

std::vector<DeviationPoint> CDeviationAccumulator::Results(bool thirdOfSpan) const {
  std::vector<DeviationPoint> points;
  for (const Factor& f : state_) {
    if (f.terms == 0) continue;
    if (thirdOfSpan && std::int64_t{f.m} * 3 > count_ - 1) continue;
    DeviationPoint p;
    p.m = f.m;
    p.tau = f.m * tau0_;
    p.n = f.terms;
    p.nMod = f.modTerms;
    p.adev = std::sqrt(f.sumSquares / (2 * p.tau * p.tau * static_cast<double>(f.terms)));
    const Interval a = IntervalOf(p.adev, WhiteFmDegreesOfFreedom(static_cast<double>(f.terms + 2 * f.m), f.m));
    p.adevLow = a.low;
    p.adevHigh = a.high;
    if (f.modTerms > 0) {
      const double m = f.m;
      p.mdev = std::sqrt(f.sumModSquares / (2 * m * m * p.tau * p.tau * static_cast<double>(f.modTerms)));
      p.tdev = p.tau * p.mdev / std::sqrt(3.0);
      const double nu = WhiteFmDegreesOfFreedom(static_cast<double>(f.modTerms + 3 * f.m - 1), f.m);
      const Interval md = IntervalOf(p.mdev, nu);
      p.mdevLow = md.low;
      p.mdevHigh = md.high;
      p.tdevLow = p.tau * md.low / std::sqrt(3.0);
      p.tdevHigh = p.tau * md.high / std::sqrt(3.0);
    }
    points.push_back(p);
  }
  return points;
}

double WhiteFmDegreesOfFreedom(double points, int m) {
  const double n = points, mm = m;
  if (n < 3) return 1;
  const double nu = (3 * (n - 1) / (2 * mm) - 2 * (n - 2) / n) * 4 * mm * mm / (4 * mm * mm + 5);
  return std::max(nu, 1.0);
}

double ChiSquaredQuantile(double p, double nu) {
  if (!(nu > 0) || !(p > 0) || !(p < 1)) return kNoValue;
  if (nu > 100) {
    // Wilson and Hilferty: the cube root of chi2/nu is close to normal, to
    // a part in a thousand or better from here on.
    double zLow = -40, zHigh = 40;
    for (int i = 0; i < 100; ++i) {
      const double mid = 0.5 * (zLow + zHigh);
      if (0.5 * std::erfc(-mid / std::sqrt(2.0)) < p)
        zLow = mid;
      else
        zHigh = mid;
    }
    const double z = 0.5 * (zLow + zHigh);
    const double c = 2 / (9 * nu);
    const double root = 1 - c + z * std::sqrt(c);
    return nu * root * root * root;
  }
  // Bracket the quantile, then halve the bracket: the distribution function
  // is monotonic, so this cannot fail.
  double low = 0, high = std::max(1.0, nu);
  while (ChiSquaredCdf(high, nu) < p) high *= 2;
  for (int i = 0; i < 200 && high - low > 1e-13 * high; ++i) {
    const double mid = 0.5 * (low + high);
    if (ChiSquaredCdf(mid, nu) < p)
      low = mid;
    else
      high = mid;
  }
  return 0.5 * (low + high);
}

Interval DeviationInterval(double deviation, double degreesOfFreedom) {
  return IntervalOf(deviation, degreesOfFreedom);
}

}  // namespace qor32
