// qor32-adev: the overlapping Allan deviation, modified Allan deviation and
// time deviation of phase data, with the code the "Time Quality" window
// uses.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quality/PhaseSeries.h"
#include "quality/QualityTexts.h"

namespace {

using namespace qor32;

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "Usage: qor32-adev [options] FILE\n"
               "Reads phase data, one value in seconds a line (\"-\" reads standard input;\n"
               "blank lines and text from \"#\" on are skipped; \"nan\" is a missing point),\n"
               "and prints for each averaging time tau\n"
               "  # tau adev mdev tdev n\n"
               "the overlapping Allan deviation, the modified Allan deviation, the time\n"
               "deviation (seconds) and the number of Allan terms, with every digit.\n"
               "Missing points are gaps: the terms that need them are left out.\n"
               "Options:\n"
               "  --tau0 S          seconds between points (default 1)\n"
               "  --taus M,M,...    these averaging factors (tau = M * tau0) instead of\n"
               "                    1, 2, 4, ... up to a third of the data; those above a\n"
               "                    third are left out\n"
               "  --frequency       the values are fractional frequency, not phase\n"
               "  --ci              add the 68 %% bounds of each deviation (white FM\n"
               "                    degrees of freedom)\n"
               "  --help            this text\n"
               "Exit status: 0 done, 1 bad command line or data.\n");
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "qor32-adev: %s\n", text.c_str());
  return 1;
}

bool ParseFactors(std::string_view text, std::vector<int>& factors) {
  factors.clear();
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string item(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    char* end = nullptr;
    const long m = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || m < 1 || m > 100'000'000) return false;
    factors.push_back(static_cast<int>(m));
  }
  return !factors.empty();
}

}  // namespace

int main(int argc, char** argv) {
  double tau0 = 1;
  std::vector<int> factors;
  bool frequency = false, intervals = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&](std::string_view name) -> const char* {
      if (arg == name) return i + 1 < argc ? argv[++i] : nullptr;
      if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=')
        return argv[i] + name.size() + 1;
      return nullptr;
    };
    if (arg == "--help" || arg == "-h") {
      PrintUsage(stdout);
      return 0;
    } else if (arg == "--frequency") {
      frequency = true;
    } else if (arg == "--ci") {
      intervals = true;
    } else if (arg == "--tau0" || arg.starts_with("--tau0=")) {
      const char* text = value("--tau0");
      char* end = nullptr;
      tau0 = text ? std::strtod(text, &end) : 0;
      if (text == nullptr || *end != '\0' || !(tau0 > 0) || tau0 > 1e9) return Fail("--tau0 takes a time in seconds above 0");
    } else if (arg == "--taus" || arg.starts_with("--taus=")) {
      const char* text = value("--taus");
      if (text == nullptr || !ParseFactors(text, factors))
        return Fail("--taus takes whole averaging factors from 1 on, separated by commas");
    } else if (arg.starts_with("--")) {
      return Fail("unknown option \"" + std::string(arg) + "\"; try --help");
    } else if (file.empty()) {
      file = arg;
    } else {
      return Fail("one data file only");
    }
  }
  if (file.empty()) {
    PrintUsage(stderr);
    return 1;
  }

  // Read as it comes: memory for the values, however the text is made.
  std::ifstream in;
  if (file != "-") {
    in.open(file, std::ios::binary);
    if (!in) return Fail("cannot read " + file);
  }
  std::istream& source = file == "-" ? std::cin : in;
  CPhaseTextReader reader;
  std::vector<double> values;
  try {
    static char block[64 * 1024];
    bool good = true;
    while (good && (source.read(block, sizeof block) || source.gcount() > 0))
      good = reader.Feed(std::string_view(block, static_cast<std::size_t>(source.gcount())));
    if (!good || !reader.Finish()) return Fail(file + ", " + reader.Error());
    values = std::move(reader.Values());
    if (frequency) {
      for (double y : values)
        if (!(y == y)) return Fail(file + ": frequency data cannot have missing points (the phase after one is unknown)");
      // As IntegrateFrequency does, in the same memory.
      double x = 0;
      for (double& y : values) x += std::exchange(y, x) * tau0;
      values.push_back(x);
    }
  } catch (const std::exception& e) {
    return Fail(file + ": " + e.what());
  }
  if (values.size() < 3) return Fail(file + ": at least 3 phase points are needed");
  // Averaging factors beyond a third of the data have no modified term:
  // they are left out, and said to be.
  std::vector<int> beyond;
  const auto third = static_cast<std::int64_t>(values.size() - 1) / 3;
  for (int m : factors)
    if (m > third) beyond.push_back(m);
  if (!beyond.empty()) {
    std::string list;
    for (int m : beyond) list += (list.empty() ? "" : ",") + std::to_string(m);
    std::fprintf(stderr, "qor32-adev: averaging factors above %lld (a third of the %zu points) left out: %s\n",
                 static_cast<long long>(third), values.size(), list.c_str());
    std::erase_if(factors, [third](int m) { return m > third; });
    // None left: the table stays empty rather than falling back to octaves.
    if (factors.empty()) {
      const std::string table = DeviationTableText({}, intervals);
      std::fwrite(table.data(), 1, table.size(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }

  const std::vector<DeviationPoint> points = DeviationsOf(values, tau0, factors);
  const std::string table = DeviationTableText(points, intervals);
  std::fwrite(table.data(), 1, table.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
