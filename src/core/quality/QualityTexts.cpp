// The Prometheus statistics text, and qor32-adev's input and output.
#include "quality/QualityTexts.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace qor32 {
namespace {

void Family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
  out += fmt::format("# HELP {} {}\n# TYPE {} {}\n", name, help, name, type);
}

void Sample(std::string& out, std::string_view name, std::string_view labels, double value) {
  out += name;
  if (!labels.empty()) out += fmt::format("{{{}}}", labels);
  out += ' ';
  out += PrometheusNumber(value);
  out += '\n';
}

void Count(std::string& out, std::string_view name, std::string_view labels, std::uint64_t value) {
  out += name;
  if (!labels.empty()) out += fmt::format("{{{}}}", labels);
  out += fmt::format(" {}\n", value);
}

std::string_view Trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

bool IsNanWord(std::string_view s) {
  if (s.size() != 3) return false;
  auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  return lower(s[0]) == 'n' && lower(s[1]) == 'a' && lower(s[2]) == 'n';
}

}  // namespace

std::string PrometheusNumber(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  return fmt::format("{}", value);
}

std::string PrometheusText(const QualityFigures& f, const ExportedCounts& exported) {
  std::string out;
  out.reserve(4096);
  Family(out, "qor32_pc_offset_seconds", "gauge",
         "PC clock minus UTC at the last second's mark (the 1PPS edge, or the time message's arrival "
         "when there was no edge); NaN when no second came in the last 3 s.");
  Sample(out, "qor32_pc_offset_seconds", "", f.offsetSeconds);

  Family(out, "qor32_pc_offset_abs_seconds", "summary",
         "Magnitude of PC minus UTC over the last hour: of the seconds marked by a 1PPS edge, or of all "
         "seconds when no edge came.");
  Sample(out, "qor32_pc_offset_abs_seconds", R"(quantile="0.5",window="1h")", f.absOffsetMedian);
  Sample(out, "qor32_pc_offset_abs_seconds", R"(quantile="0.95",window="1h")", f.absOffsetP95);
  Sample(out, "qor32_pc_offset_abs_seconds_sum", R"(window="1h")", f.absOffsetSum);
  Count(out, "qor32_pc_offset_abs_seconds_count", R"(window="1h")", f.absOffsetCount);

  Family(out, "qor32_clock_steps_total", "counter", "Steps of the PC clock made since the program started.");
  Count(out, "qor32_clock_steps_total", "", f.clockSteps);

  Family(out, "qor32_samples_total", "counter", "Seconds recorded since the program started.");
  Count(out, "qor32_samples_total", "", f.samples);

  Family(out, "qor32_satellites_used", "gauge", "Satellites the receiver reports using in its solution.");
  Sample(out, "qor32_satellites_used", "", f.satellitesUsed);

  Family(out, "qor32_fix_dimension", "gauge",
         "Fix dimension: 0 none, 1 acquiring or position hold, 2 two-dimensional, 3 three-dimensional.");
  Sample(out, "qor32_fix_dimension", "", f.fixDimension);

  Family(out, "qor32_link_up", "gauge", "1 while seconds come from the receiver, else 0.");
  Sample(out, "qor32_link_up", "", f.linkUp ? 1 : 0);

  Family(out, "qor32_pps_present", "gauge", "1 when a 1PPS edge marked the last second, else 0.");
  Sample(out, "qor32_pps_present", "", f.ppsPresent ? 1 : 0);

  Family(out, "qor32_receiver_timing_error_seconds", "gauge",
         "The receiver's own estimate of its 1PPS error for the last second (Oncore negative sawtooth, "
         "CMC 1PPS residual); NaN when it reports none.");
  Sample(out, "qor32_receiver_timing_error_seconds", "", f.receiverErrorSeconds);

  Family(out, "qor32_adev", "gauge",
         "Overlapping Allan deviation of the PC clock against the 1PPS over the last 24 hours, clock steps "
         "taken out; tau in seconds; NaN until the span allows it.");
  for (std::size_t i = 0; i < QualityFigures::kAdevTaus.size(); ++i)
    Sample(out, "qor32_adev", fmt::format(R"(tau="{}")", QualityFigures::kAdevTaus[i]), f.adev[i]);

  Family(out, "qor32_last_sample_timestamp_seconds", "gauge", "UTC label of the last second recorded.");
  Sample(out, "qor32_last_sample_timestamp_seconds", "", f.haveSample ? static_cast<double>(f.lastUtc) : kNoValue);

  Family(out, "qor32_exported_samples_total", "counter",
         "Seconds handed to an NTP daemon since the program started, by channel.");
  Count(out, "qor32_exported_samples_total", R"(kind="shm")", exported.shm);
  Count(out, "qor32_exported_samples_total", R"(kind="sock")", exported.sock);
  return out;
}

bool CPhaseTextReader::Feed(std::string_view bytes) {
  if (!error_.empty()) return false;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view part = bytes.substr(0, end);
    bytes = end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);
    if (!commentBegun_) {
      if (const auto hash = part.find('#'); hash != std::string_view::npos) {
        part = part.substr(0, hash);
        commentBegun_ = true;
      }
      // Blanks before the value cost nothing to keep out.
      if (line_.empty()) part.remove_prefix(std::min(part.size(), part.find_first_not_of(" \t\r")));
      const std::size_t room = kLineKept - std::min(kLineKept, line_.size());
      if (part.size() > room) lineCut_ = true;
      line_.append(part.substr(0, room));
    }
    if (end != std::string_view::npos && !EndLine()) return false;
  }
  return true;
}

bool CPhaseTextReader::Finish() {
  if (!error_.empty()) return false;
  return line_.empty() && !lineCut_ ? true : EndLine();
}

bool CPhaseTextReader::EndLine() {
  ++lineNumber_;
  const std::string_view line = Trimmed(line_);
  const bool cut = lineCut_;
  auto fail = [&] {
    std::string shown(line.substr(0, kShownLine));
    if (cut || line.size() > kShownLine) shown += "...";
    error_ = fmt::format("line {}: \"{}\" is not a number", lineNumber_, shown);
    return false;
  };
  commentBegun_ = false;
  lineCut_ = false;
  if (cut) return fail();
  if (line.empty()) {
    line_.clear();
    return true;
  }
  if (IsNanWord(line)) {
    values_.push_back(kNoValue);
    line_.clear();
    return true;
  }
  // Not strtod: the locale must not decide what a decimal point is.
  std::string_view number = line;
  if (number.starts_with('+')) number.remove_prefix(1);
  double value = 0;
  const auto [stop, problem] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (problem != std::errc{} || stop != number.data() + number.size() || !std::isfinite(value)) return fail();
  values_.push_back(value);
  line_.clear();
  return true;
}

bool ParsePhaseText(std::string_view text, std::vector<double>& values, std::string* error) {
  CPhaseTextReader reader;
  const bool read = reader.Feed(text) && reader.Finish();
  values = std::move(reader.Values());
  if (!read) {
    values.clear();
    if (error != nullptr) *error = reader.Error();
  }
  return read;
}

std::vector<double> IntegrateFrequency(std::span<const double> frequency, double tau0) {
  std::vector<double> phase;
  phase.reserve(frequency.size() + 1);
  double x = 0;
  phase.push_back(x);
  for (double y : frequency) {
    x += y * tau0;
    phase.push_back(x);
  }
  return phase;
}

std::string DeviationTableText(const std::vector<DeviationPoint>& points, bool intervals) {
  std::string out = intervals ? "# tau adev mdev tdev n adev_low adev_high mdev_low mdev_high tdev_low tdev_high\n"
                              : "# tau adev mdev tdev n\n";
  auto number = [](double v) { return std::isfinite(v) ? fmt::format("{:.17g}", v) : std::string("nan"); };
  for (const DeviationPoint& p : points) {
    out += fmt::format("{} {} {} {} {}", number(p.tau), number(p.adev), number(p.mdev), number(p.tdev), p.n);
    if (intervals)
      out += fmt::format(" {} {} {} {} {} {}", number(p.adevLow), number(p.adevHigh), number(p.mdevLow),
                         number(p.mdevHigh), number(p.tdevLow), number(p.tdevHigh));
    out += '\n';
  }
  return out;
}

}  // namespace qor32
