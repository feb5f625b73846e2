// The deviations against published values, a naive computation with gaps,
// and the slopes of known noises; qor32-adev on the same data.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "quality/PhaseSeries.h"
#include "quality/QualityTexts.h"

namespace qor32 {
namespace {

// The 1000-point test suite of NIST SP 1065: fractional frequency from the
// generator n(i+1) = 16807 n(i) mod 2147483647, n(1) = 1234567890, each
// divided by 2147483647, tau0 = 1 s.
std::vector<double> NistFrequency() {
  // The product 16807 * n is computed in 64 bits, because 16807 is promoted to the width of the
  // uint64_t n. Since n stays below 2147483647, the product cannot overflow. The first value
  // pushed is the seed divided by 2147483647, so y[0] is n(1).
  std::vector<double> y;
  std::uint64_t n = 1234567890;
  for (int i = 0; i < 1000; ++i) {
    y.push_back(static_cast<double>(n) / 2147483647.0);
    n = (16807 * n) % 2147483647;
  }
  return y;
}

// One row of reference figures: the factor m, with tau = m s at tau0 = 1 s, and the expected ADEV
// and MDEV at that factor. TDEV is derived from MDEV in the tests.
struct Published {
  int m;
  double adev, mdev;
};
// The rows are in the same order as the factors given to DeviationsOf and to --taus, so row i is
// compared with result i.
constexpr Published kNist[] = {
    {1, 2.922319e-01, 2.922319e-01},
    {10, 9.159953e-02, 6.172376e-02},
    {100, 3.241343e-02, 2.170921e-02},
};

// Passes when |value - expected| <= tolerance * |expected|. For example, tolerance 1e-6 against
// 2.922319e-01 allows a difference of about 2.9e-7. An expected value of zero passes only on an
// exact match.
void ExpectRelative(double value, double expected, double tolerance, const std::string& what) {
  EXPECT_LE(std::fabs(value - expected), tolerance * std::fabs(expected))
      << what << ": " << value << " against " << expected;
}

TEST(Deviations, AgreeWithThePublishedValuesOfTheNistSuite) {
  // The 1000 frequency points integrate into 1001 phase points.
  const std::vector<double> phase = IntegrateFrequency(NistFrequency(), 1.0);
  ASSERT_EQ(phase.size(), 1001u);
  const int factors[] = {1, 10, 100};
  const std::vector<DeviationPoint> points = DeviationsOf(phase, 1.0, factors);
  ASSERT_EQ(points.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const DeviationPoint& p = points[i];
    EXPECT_EQ(p.m, kNist[i].m);
    // With N = 1001 phase points there are N - 2m overlapping second differences: m = 10 gives
    // 981.
    EXPECT_EQ(p.n, 1001 - 2 * p.m);
    // Each MDEV term spans 3m consecutive points, giving N - 3m + 1 terms: m = 100 gives 702.
    EXPECT_EQ(p.nMod, 1001 - 3 * p.m + 1);
    ExpectRelative(p.adev, kNist[i].adev, 1e-6, "ADEV at " + std::to_string(p.m));
    ExpectRelative(p.mdev, kNist[i].mdev, 1e-6, "MDEV at " + std::to_string(p.m));
    // TDEV is checked as tau * MDEV / sqrt(3). At m = 10 that is 10 * 6.172376e-02 / 1.7320508,
    // about 0.35636.
    ExpectRelative(p.tdev, p.tau * kNist[i].mdev / std::sqrt(3.0), 1e-6, "TDEV at " + std::to_string(p.m));
    // The interval holds the value and is wider where there are fewer terms.
    EXPECT_LT(p.adevLow, p.adev);
    EXPECT_GT(p.adevHigh, p.adev);
    EXPECT_LT(p.mdevLow, p.mdev);
    EXPECT_GT(p.tdevHigh, p.tdev);
  }
  // m = 100 has 801 ADEV terms against 999 at m = 1, so its high/low ratio must be the larger.
  EXPECT_GT(points[2].adevHigh / points[2].adevLow, points[0].adevHigh / points[0].adevLow);
}

TEST(Deviations, Qor32AdevPrintsTheSameFiguresWithEveryDigit) {
  const std::vector<double> phase = IntegrateFrequency(NistFrequency(), 1.0);
  const std::string path = testing::TempDir() + "nist-phase.txt";
  {
    std::ofstream out(path);
    out << "# NIST SP 1065 1000-point suite, as phase\n";
    char line[64];
    for (double x : phase) {
      // %.17g prints enough digits for each double to read back exactly, so the program works on
      // the same numbers as DeviationsOf.
      std::snprintf(line, sizeof line, "%.17g\n", x);
      out << line;
    }
  }
  // QOR32_ADEV_PATH is a macro naming the program. --taus 1,10,100 asks for the same factors as
  // kNist, so output rows pair with its rows.
  const std::string command = std::string(QOR32_ADEV_PATH) + " --tau0 1 --taus 1,10,100 " + path;
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  // Reads until fread returns 0 at end of file. The declaration inside the for keeps n local to
  // the loop.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // pclose returns a wait status. WIFEXITED fails the test when the program ended by a signal
  // instead of exiting.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::istringstream lines(output);
  std::string header;
  std::getline(lines, header);
  EXPECT_EQ(header, "# tau adev mdev tdev n");
  for (const Published& row : kNist) {
    double tau = 0, adev = 0, mdev = 0, tdev = 0;
    long n = 0;
    // Each row holds tau, adev, mdev, tdev and the term count. The whole output is printed on
    // failure, so a changed format shows what was read.
    ASSERT_TRUE(lines >> tau >> adev >> mdev >> tdev >> n) << output;
    // Exact equality holds because tau0 is 1, so tau equals m.
    EXPECT_EQ(tau, row.m);
    EXPECT_EQ(n, 1001 - 2 * row.m);
    ExpectRelative(adev, row.adev, 1e-6, "qor32-adev ADEV");
    ExpectRelative(mdev, row.mdev, 1e-6, "qor32-adev MDEV");
    ExpectRelative(tdev, tau * row.mdev / std::sqrt(3.0), 1e-6, "qor32-adev TDEV");
  }
  // The same as frequency data, integrated by the program.
  std::vector<double> frequency = NistFrequency();
  {
    std::ofstream out(path);
    char line[64];
    for (double y : frequency) {
      std::snprintf(line, sizeof line, "%.17g\n", y);
      out << line;
    }
  }
  // The same file is rewritten with raw frequencies, and --frequency has the program integrate
  // them. Only tau 10 is requested, so its ADEV must match the m = 10 row.
  pipe = ::popen((std::string(QOR32_ADEV_PATH) + " --frequency --taus 10 " + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  output.clear();
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  ::pclose(pipe);
  std::istringstream second(output);
  std::getline(second, header);
  double tau = 0, adev = 0;
  ASSERT_TRUE(second >> tau >> adev) << output;
  ExpectRelative(adev, kNist[1].adev, 1e-6, "qor32-adev --frequency ADEV");
}

TEST(Deviations, Qor32AdevRefusesWhatIsNotPhaseData) {
  const std::string path = testing::TempDir() + "not-phase.txt";
  // Two inputs the program must refuse with exit status 1: one with a non-numeric third line, and
  // one holding a single value.
  for (const char* content : {"1.0\n2.0\nabc\n", "1e-9\n"}) {
    std::ofstream(path) << content;
    // std::system runs the command through the shell, so the redirections hide the program's
    // messages. Its result is a wait status, like pclose's.
    const int status = std::system((std::string(QOR32_ADEV_PATH) + " " + path + " 2>/dev/null >/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << content;
  }
  std::string error;
  std::vector<double> values;
  // A comma is not accepted inside a number. The error names the 1-based line and the text as it
  // was read.
  EXPECT_FALSE(ParsePhaseText("1\n2\n3,5\n", values, &error));
  EXPECT_EQ(error, "line 3: \"3,5\" is not a number");
  // Leading blanks, a trailing # comment, an empty line, NaN, a plus sign and a CRLF ending are
  // all accepted. Three values result, with the NaN kept as a value.
  EXPECT_TRUE(ParsePhaseText("  1e-9 # first\n\nNaN\n+2.5e-9\r\n", values, &error));
  ASSERT_EQ(values.size(), 3u);
  EXPECT_TRUE(std::isnan(values[1]));
  EXPECT_EQ(values[2], 2.5e-9);
}

// The definitions, term by term, leaving out every term that needs a
// missing point.
DeviationPoint Naive(const std::vector<double>& x, int m, double tau0) {
  DeviationPoint p;
  p.m = m;
  p.tau = m * tau0;
  double sum = 0, sumMod = 0;
  const std::size_t n = x.size();
  // NaN propagates through the arithmetic, so a gap at any of the three points makes d non-finite
  // and drops that ADEV term from both the sum and the count.
  for (std::size_t i = 0; i + 2 * m < n; ++i) {
    const double d = x[i + 2 * m] - 2 * x[i + m] + x[i];
    if (std::isfinite(d)) sum += d * d, ++p.n;
  }
  // Each MDEV term adds m consecutive second differences starting at j. One non-finite difference
  // discards the whole term, so a single NaN can remove up to 3m terms.
  for (std::size_t j = 0; j + 3 * m <= n; ++j) {
    double inner = 0;
    bool ok = true;
    for (std::size_t i = j; i < j + m; ++i) {
      const double d = x[i + 2 * m] - 2 * x[i + m] + x[i];
      ok = ok && std::isfinite(d);
      inner += d;
    }
    if (ok) sumMod += inner * inner, ++p.nMod;
  }
  // With nMod of zero the mdev line computes 0/0, a NaN. This is why the gap test compares MDEV
  // only when nMod > 0.
  p.adev = std::sqrt(sum / (2 * p.tau * p.tau * p.n));
  p.mdev = std::sqrt(sumMod / (2.0 * m * m * p.tau * p.tau * p.nMod));
  return p;
}

TEST(Deviations, GapsAreLeftOutNotTakenForZeros) {
  // The fixed seed makes the noise, and so every expected count, the same on each run.
  std::mt19937_64 random(7);
  std::normal_distribution<double> noise(0, 1e-9);
  const struct {
    const char* name;
    int length;
    std::vector<std::pair<int, int>> gaps;  // first, count
  } cases[] = {
      {"no gap", 3000, {}},
      {"single seconds", 3000, {{10, 1}, {500, 1}, {501, 1}, {2999, 1}}},
      {"a lost minute", 3000, {{1200, 60}}},
      {"a gap longer than the largest tau", 3000, {{100, 1500}}},
      {"the start missing", 3000, {{0, 40}}},
  };
  for (const auto& c : cases) {
    // A clock 12 ppm fast with white phase noise: a phase ramp of 36 ms.
    std::vector<double> x(static_cast<std::size_t>(c.length));
    // 12e-6 per point over 3000 points makes a ramp of 0.036.
    for (int i = 0; i < c.length; ++i) x[static_cast<std::size_t>(i)] = 12e-6 * i + noise(random);
    for (const auto& [first, count] : c.gaps)
      for (int i = first; i < first + count; ++i) x[static_cast<std::size_t>(i)] = std::nan("");
    // At 512 an MDEV term needs 1536 unbroken points, which the 1500-point gap case does not have,
    // so there nMod is zero.
    const int factors[] = {1, 2, 4, 16, 64, 256, 512};
    const std::vector<DeviationPoint> points = DeviationsOf(x, 1.0, factors);
    ASSERT_EQ(points.size(), std::size(factors)) << c.name;
    for (const DeviationPoint& p : points) {
      const DeviationPoint expected = Naive(x, p.m, 1.0);
      // The counts must match exactly, which shows DeviationsOf drops the same terms as Naive
      // instead of reading gaps as zeros.
      EXPECT_EQ(p.n, expected.n) << c.name << " m=" << p.m;
      EXPECT_EQ(p.nMod, expected.nMod) << c.name << " m=" << p.m;
      ExpectRelative(p.adev, expected.adev, 1e-9, std::string(c.name) + " ADEV m=" + std::to_string(p.m));
      if (expected.nMod > 0)
        ExpectRelative(p.mdev, expected.mdev, 1e-7, std::string(c.name) + " MDEV m=" + std::to_string(p.m));
      // The ramp is a frequency offset, which the deviations do not see: a
      // gap read as zero would put a 36 ms jump into them.
      EXPECT_LT(p.adev, 5e-9) << c.name << " m=" << p.m;
    }
  }
}

// Least-squares slope of log(value) against log(tau), using (n Σxy − Σx Σy) / (n Σxx − (Σx)²) over
// the points with fromTau <= tau <= toTau. A deviation proportional to tau^-1/2 gives -0.5. With
// fewer than two points in range the result is 0/0.
double Slope(const std::vector<DeviationPoint>& points, double DeviationPoint::*value, double fromTau, double toTau) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (const DeviationPoint& p : points) {
    if (p.tau < fromTau || p.tau > toTau) continue;
    // The pointer to member chooses the field the fit reads, so one function serves adev, mdev and
    // tdev.
    const double lx = std::log(p.tau), ly = std::log(p.*value);
    sx += lx, sy += ly, sxx += lx * lx, sxy += lx * ly, ++n;
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

TEST(Deviations, TheSlopesOfKnownNoises) {
  std::mt19937_64 random(2024);
  std::normal_distribution<double> noise(0, 1);
  // 131072 points: a third of the span is 43690, so the largest octave is 32768.
  const int length = 1 << 17;
  // White frequency noise: the phase is its running sum.
  std::vector<double> whiteFm(length), whitePm(length);
  double x = 0;
  for (int i = 0; i < length; ++i) {
    // Summing steps with sigma 1e-11 gives white frequency noise of 1e-11 per second, which ADEV
    // at 1 s must show within 2%.
    x += 1e-11 * noise(random);
    whiteFm[static_cast<std::size_t>(i)] = x;
    whitePm[static_cast<std::size_t>(i)] = 1e-9 * noise(random);
  }
  const std::vector<DeviationPoint> fm = DeviationsOf(whiteFm, 1.0);
  ASSERT_FALSE(fm.empty());
  EXPECT_EQ(fm.back().m, 32768);  // the octaves up to a third of the span
  // The fits stop at 4096 and leave out the longest taus, which have the fewest terms.
  EXPECT_NEAR(Slope(fm, &DeviationPoint::adev, 1, 4096), -0.5, 0.03);
  EXPECT_NEAR(Slope(fm, &DeviationPoint::mdev, 1, 4096), -0.5, 0.03);
  ExpectRelative(fm.front().adev, 1e-11, 0.02, "white FM ADEV at 1 s");
  // White phase noise: ADEV falls as 1/tau, MDEV as tau^-3/2, TDEV as tau^-1/2.
  const std::vector<DeviationPoint> pm = DeviationsOf(whitePm, 1.0);
  EXPECT_NEAR(Slope(pm, &DeviationPoint::adev, 4, 4096), -1.0, 0.05);
  EXPECT_NEAR(Slope(pm, &DeviationPoint::mdev, 4, 4096), -1.5, 0.05);
  EXPECT_NEAR(Slope(pm, &DeviationPoint::tdev, 4, 4096), -0.5, 0.05);
}

TEST(Deviations, TheIncrementalSumsMatchARunFromScratch) {
  std::mt19937_64 random(3);
  std::normal_distribution<double> noise(0, 1e-6);
  // live receives one point per Add. Every 1000 points its Results are compared with DeviationsOf
  // over the whole vector, using live.Factors() so the two lists line up.
  CDeviationAccumulator live(1.0, CDeviationAccumulator::Octaves(64));
  std::vector<double> x;
  for (int i = 0; i < 5000; ++i) {
    // A NaN at i = 13, 110, 207 and so on: one gap every 97 points.
    const double v = (i % 97 == 13) ? std::nan("") : noise(random);
    x.push_back(v);
    live.Add(v);
    // Compares only at i = 999, 1999 and so on up to 4999, five checkpoints in all.
    if (i % 1000 != 999) continue;
    const std::vector<DeviationPoint> now = live.Results();
    const std::vector<DeviationPoint> fresh = DeviationsOf(x, 1.0, live.Factors());
    ASSERT_EQ(now.size(), fresh.size());
    for (std::size_t k = 0; k < now.size(); ++k) {
      EXPECT_EQ(now[k].n, fresh[k].n);
      EXPECT_EQ(now[k].nMod, fresh[k].nMod);
      ExpectRelative(now[k].adev, fresh[k].adev, 1e-12, "m=" + std::to_string(now[k].m));
      // A gap every 97 points leaves no modified term of 64.
      if (now[k].nMod > 0) ExpectRelative(now[k].mdev, fresh[k].mdev, 1e-12, "m=" + std::to_string(now[k].m));
    }
  }
  // Adds a million missing points at once. Count grows by that much, but gaps form no new ADEV
  // term, so the first factor's n stays as before.
  live.AddGaps(1'000'000);
  EXPECT_EQ(live.Count(), 1'005'000);
  EXPECT_EQ(live.Results().front().n, DeviationsOf(x, 1.0, live.Factors()).front().n);
}

TEST(Deviations, ChiSquaredQuantiles) {
  const struct {
    double p, nu, expected;
  } cases[] = {
      {0.5, 1, 0.454936423119573}, {0.975, 10, 20.4831773508}, {0.025, 10, 3.24697278024},
      {0.15865525393145707, 2, 0.3455076}, {0.84134474606854293, 500, 531.6018}, {0.5, 1000, 999.3334},
  };
  // ChiSquaredQuantile(p, nu) must return the x with P(chi2 with nu degrees <= x) = p. The cases
  // run from 1 to 1000 degrees, within 2e-4 relative.
  for (const auto& c : cases) ExpectRelative(ChiSquaredQuantile(c.p, c.nu), c.expected, 2e-4, "chi2");
}

}  // namespace
}  // namespace qor32
