#pragma once
// The time quality figures as text: the Prometheus text exposition format
// that node_exporter's textfile collector reads, the table qor32-adev
// prints, and the phase data it reads.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quality/Deviation.h"
#include "quality/QualityRecorder.h"

namespace qor32 {

// Seconds handed to the NTP daemons, by channel.
struct ExportedCounts {
  std::uint64_t shm = 0;
  std::uint64_t sock = 0;
};

// Every metric with its # HELP and # TYPE lines; a value not known is NaN.
std::string PrometheusText(const QualityFigures& figures, const ExportedCounts& exported);

// A number as the exposition format writes it: shortest exact form, "NaN",
// "+Inf", "-Inf".
std::string PrometheusNumber(double value);

// One value a line, in seconds: blank lines and lines from "#" on are
// skipped, "nan" (any case) is a missing point. False, with the line named
// in error (cut to kShownLine characters), for anything else that is not a
// number.
bool ParsePhaseText(std::string_view text, std::vector<double>& values, std::string* error);

// The same as the text comes, a piece at a time: memory for the values and
// the start of one line, however long a line is.
class CPhaseTextReader {
 public:
  // Characters of a bad line said in the error.
  static constexpr std::size_t kShownLine = 80;

  // False from the first line that is not a number on; Error() says why.
  bool Feed(std::string_view bytes);
  // The last line, when the text does not end with a line end.
  bool Finish();
  const std::string& Error() const { return error_; }
  std::vector<double>& Values() { return values_; }

 private:
  // A value, a comment or a "nan" fits in this; a longer line is no number.
  static constexpr std::size_t kLineKept = 256;
  bool EndLine();

  std::vector<double> values_;
  std::string line_;  // the start of the line read so far, up to a "#"
  bool commentBegun_ = false;
  bool lineCut_ = false;
  std::size_t lineNumber_ = 0;
  std::string error_;
};

// Fractional frequency points tau0 apart as phase: x[0] = 0, x[i+1] = x[i]
// + y[i] tau0. A missing frequency point cannot be bridged (the phase after
// it is unknown): callers refuse such data.
std::vector<double> IntegrateFrequency(std::span<const double> frequency, double tau0);

// "# tau adev mdev tdev n" and a line per factor, each value with the
// digits that read back exactly; with intervals, the 68 % bounds follow.
std::string DeviationTableText(const std::vector<DeviationPoint>& points, bool intervals);

}  // namespace qor32
