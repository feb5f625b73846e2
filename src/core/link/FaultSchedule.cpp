// Reading a fault schedule of the virtual receivers from its text.
#include "link/FaultSchedule.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>

#include <fmt/format.h>

namespace qor32 {
namespace {

using std::chrono::milliseconds;

constexpr std::array<std::string_view, kFaultKindCount> kKindNames = {"drop",  "mute",   "power", "step",
                                                                      "noise", "badsum", "nopps"};
constexpr std::string_view kAllNames = "drop, mute, power, step, noise, badsum, nopps, jitter, leap, seed";

// Times longer than this are surely a slip (a hundred years).
constexpr double kLongestMs = 100.0 * 366 * 86'400'000;
constexpr std::int64_t kLongestStepSeconds = 366LL * 86'400;
// A fault that comes again comes at most once a second: the receivers send
// one round of messages and one edge a second, so more would strike nothing
// new, and the plan's work per simulated second stays bounded.
constexpr double kShortestGapMs = 1000;
// Entries of one schedule: every kind several times over, and then some.
constexpr std::size_t kMostEntries = 64;

struct Unit {
  std::string_view name;
  double ms;
};
constexpr Unit kTimeUnits[] = {{"ms", 1}, {"s", 1000}, {"m", 60'000}, {"min", 60'000}, {"h", 3'600'000}, {"d", 86'400'000}};
constexpr Unit kJitterUnits[] = {{"ns", 1e-6}, {"us", 1e-3}, {"\xC2\xB5s", 1e-3}, {"ms", 1}};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// A plain decimal number, no sign, no exponent.
std::optional<double> Decimal(std::string_view text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }))
    return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The words of one entry's value, read left to right.
class CWords {
 public:
  explicit CWords(std::vector<std::string> words) : words_(std::move(words)) {}
  bool Done() const { return at_ >= words_.size(); }
  // The next word, empty after the last.
  const std::string& Peek() const {
    static const std::string kNone;
    return Done() ? kNone : words_[at_];
  }
  std::string Take() { return Done() ? std::string() : words_[at_++]; }
  bool TakeIf(std::string_view word) {
    if (Done() || Peek() != word) return false;
    ++at_;
    return true;
  }
  // A number and its unit, in one word ("90s") or two ("90 s").
  template <std::size_t N>
  std::optional<double> Quantity(const Unit (&units)[N], std::string* text) {
    if (Done()) return std::nullopt;
    std::string word = Take();
    if (Decimal(word) && !Done()) {
      for (const auto& unit : units) {
        if (Peek() != unit.name) continue;
        word += Take();
        break;
      }
    }
    *text = word;
    const std::size_t digits = word.find_first_not_of("0123456789.");
    if (digits == 0 || digits == std::string::npos) return std::nullopt;
    const auto number = Decimal(std::string_view(word).substr(0, digits));
    if (!number) return std::nullopt;
    for (const auto& unit : units)
      if (std::string_view(word).substr(digits) == unit.name) return *number * unit.ms;
    return std::nullopt;
  }

 private:
  std::vector<std::string> words_;
  std::size_t at_ = 0;
};

class CParser {
 public:
  explicit CParser(std::string* error) : error_(error) {}

  std::optional<FaultSchedule> Parse(std::string_view text) {
    std::size_t start = 0;
    while (start <= text.size()) {
      const std::size_t end = text.find_first_of(",;\n", start);
      const std::string_view entry = Trim(text.substr(start, end == std::string_view::npos ? text.npos : end - start));
      if (!entry.empty() && !Entry(entry)) return std::nullopt;
      if (schedule_.entries.size() + schedule_.leaps.size() > kMostEntries)
        return Fail(fmt::format("more than {} entries; a schedule plays at most {}", kMostEntries, kMostEntries));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
    std::sort(schedule_.leaps.begin(), schedule_.leaps.end(), [](const LeapSecondDate& a, const LeapSecondDate& b) {
      return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
    });
    for (std::size_t i = 1; i < schedule_.leaps.size(); ++i) {
      const LeapSecondDate& a = schedule_.leaps[i - 1];
      const LeapSecondDate& b = schedule_.leaps[i];
      if (std::tie(a.year, a.month, a.day) == std::tie(b.year, b.month, b.day))
        return Fail(fmt::format("leap: {:04}-{:02}-{:02} is given twice", a.year, a.month, a.day));
    }
    return schedule_;
  }

 private:
  std::nullopt_t Fail(std::string reason) {
    if (error_) *error_ = std::move(reason);
    return std::nullopt;
  }

  bool Entry(std::string_view entry) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      Fail(fmt::format("\"{}\": a fault is written name=value ({})", entry, kAllNames));
      return false;
    }
    key_ = Lower(Trim(entry.substr(0, equals)));
    CWords words(Words(Lower(entry.substr(equals + 1))));
    if (words.Done()) {
      Fail(fmt::format("{}: no value", key_));
      return false;
    }
    if (key_ == "seed") return Seed(words);
    if (key_ == "jitter") return Jitter(words);
    if (key_ == "leap") return Leap(words);
    const auto* kind = std::find(kKindNames.begin(), kKindNames.end(), key_);
    if (kind == kKindNames.end()) {
      Fail(fmt::format("no fault \"{}\" (the faults are {})", key_, kAllNames));
      return false;
    }
    return Timed(static_cast<FaultKind>(kind - kKindNames.begin()), words);
  }

  bool Error(std::string what) {
    Fail(fmt::format("{}: {}", key_, what));
    return false;
  }

  std::optional<milliseconds> Time(CWords& words, std::string_view after) {
    if (words.Done()) {
      Error(fmt::format("\"{}\" needs a time", after));
      return std::nullopt;
    }
    std::string text;
    const auto ms = words.Quantity(kTimeUnits, &text);
    if (!ms) {
      Error(fmt::format("\"{}\" is not a time (a number and ms, s, m, h or d)", text));
      return std::nullopt;
    }
    if (*ms > kLongestMs) {
      Error(fmt::format("{} is too long", text));
      return std::nullopt;
    }
    return milliseconds(std::llround(*ms));
  }

  // "N/h", "N/d", "N/m": the mean gap.
  std::optional<milliseconds> Rate(const std::string& word) {
    const std::size_t slash = word.find('/');
    const auto count = Decimal(std::string_view(word).substr(0, slash));
    const std::string_view unit = std::string_view(word).substr(slash + 1);
    double per = 0;
    for (const auto& u : kTimeUnits)
      if (unit == u.name && u.ms >= 60'000) per = u.ms;
    if (!count || per == 0) {
      Error(fmt::format("\"{}\" is not a rate (N/m, N/h or N/d)", word));
      return std::nullopt;
    }
    if (*count <= 0) {
      Error(fmt::format("{} is not a rate", word));
      return std::nullopt;
    }
    const double gap = per / *count;
    if (gap < kShortestGapMs) {
      Error(fmt::format("{} is too often: at most one a second", word));
      return std::nullopt;
    }
    if (gap > kLongestMs) {
      Error(fmt::format("{} is too rare: at least one in a hundred years", word));
      return std::nullopt;
    }
    return milliseconds(std::llround(gap));
  }

  bool Timed(FaultKind kind, CWords& words) {
    const bool span = kind == FaultKind::Drop || kind == FaultKind::Mute || kind == FaultKind::Power;
    const bool perEvent = kind == FaultKind::Noise || kind == FaultKind::BadChecksum || kind == FaultKind::MissingPps;
    FaultEntry entry;
    entry.kind = kind;
    const std::string when = words.Take();
    if (when == "at" || when == "after") {
      const auto at = Time(words, when);
      if (!at) return false;
      entry.when.first = *at;
    } else if (when == "every") {
      const auto every = Time(words, when);
      if (!every) return false;
      if (every->count() == 0) return Error("\"every\" needs a time longer than 0");
      if (every->count() < kShortestGapMs) return Error("\"every\" needs at least a second: one a second at most");
      entry.when.every = *every;
      entry.when.first = *every;
      if (words.TakeIf("from")) {
        const auto from = Time(words, "from");
        if (!from) return false;
        entry.when.first = *from;
      }
    } else if (when.find('/') != std::string::npos) {
      const auto gap = Rate(when);
      if (!gap) return false;
      entry.when.every = *gap;
      entry.when.random = true;
    } else if (!when.empty() && when.back() == '%') {
      if (!perEvent) return Error("a percentage is for noise, badsum and nopps; say when: at T, every T or N/h");
      const auto percent = Decimal(std::string_view(when).substr(0, when.size() - 1));
      if (!percent || *percent <= 0 || *percent > 100) return Error(fmt::format("\"{}\" is not a percentage above 0 and up to 100", when));
      entry.when.chance = *percent / 100;
    } else {
      return Error(fmt::format("\"{}\": say when: at T, every T, N/h or N/d{}", when, perEvent ? ", or P%" : ""));
    }
    bool haveFor = false, haveBy = false;
    while (!words.Done()) {
      const std::string word = words.Take();
      if (word == "for" && !haveFor) {
        if (entry.when.chance > 0) return Error("\"for\" does not go with a percentage");
        const auto lasting = Time(words, "for");
        if (!lasting) return false;
        if (lasting->count() == 0) return Error("\"for\" needs a time longer than 0");
        entry.lasting = *lasting;
        haveFor = true;
      } else if (word == "by" && kind == FaultKind::Step && !haveBy) {
        if (!StepBy(words, entry)) return false;
        haveBy = true;
      } else {
        return Error(fmt::format("\"{}\" is not understood here", word));
      }
    }
    if (kind == FaultKind::Step && !haveBy) return Error("say by how many seconds: \"by +2s\"");
    const bool repeats = entry.when.every.count() > 0;
    if (!haveFor && (span || kind == FaultKind::Step)) {
      if (span && repeats) return Error("a fault that comes again needs \"for\": how long each lasts");
      entry.lasting = FaultEntry::kForever;
    }
    if (haveFor && repeats && !entry.when.random && entry.lasting >= entry.when.every)
      return Error("each must end before the next: \"for\" shorter than \"every\"");
    schedule_.entries.push_back(entry);
    return true;
  }

  bool StepBy(CWords& words, FaultEntry& entry) {
    if (words.Done()) return Error("\"by\" needs a number of seconds");
    std::string word = words.Take();
    if (!words.Done() && words.Peek() == "s") word += words.Take();
    std::string_view text = word;
    int sign = 1;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
      sign = text.front() == '-' ? -1 : 1;
      text.remove_prefix(1);
    }
    if (text.ends_with('s')) text.remove_suffix(1);
    std::int64_t seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
      return Error(fmt::format("\"{}\" is not a whole number of seconds", word));
    if (seconds == 0 || seconds > kLongestStepSeconds) return Error(fmt::format("a step of {} s cannot be played", sign * seconds));
    entry.stepSeconds = static_cast<int>(sign * seconds);
    return true;
  }

  bool Seed(CWords& words) {
    const std::string word = words.Take();
    std::uint64_t seed = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), seed);
    if (ec != std::errc() || end != word.data() + word.size()) return Error(fmt::format("\"{}\" is not a whole number", word));
    if (!words.Done()) return Error(fmt::format("\"{}\" is not understood here", words.Peek()));
    schedule_.seed = seed;
    return true;
  }

  bool Jitter(CWords& words) {
    std::string text;
    const auto ms = words.Quantity(kJitterUnits, &text);
    if (!ms) return Error(fmt::format("\"{}\" is not a time (a number and ns, us or ms)", text));
    if (*ms > 100) return Error("at most 100 ms");
    if (!words.Done()) return Error(fmt::format("\"{}\" is not understood here", words.Peek()));
    schedule_.ppsJitter = std::chrono::nanoseconds(std::llround(*ms * 1e6));
    return true;
  }

  bool Leap(CWords& words) {
    using namespace std::chrono;
    const std::string date = words.Take();
    LeapSecondDate leap;
    const bool shaped = date.size() == 10 && date[4] == '-' && date[7] == '-';
    auto number = [&](std::size_t at, std::size_t width) {
      int value = -1;
      std::from_chars(date.data() + at, date.data() + at + width, value);
      return value;
    };
    if (shaped) {
      leap.year = number(0, 4);
      leap.month = number(5, 2);
      leap.day = number(8, 2);
    }
    const year_month_day ymd{year(leap.year), month(static_cast<unsigned>(leap.month)),
                             day(static_cast<unsigned>(leap.day))};
    if (!shaped || leap.year < 1972 || leap.year > 2261 || !ymd.ok())
      return Error(fmt::format("\"{}\" is not a date YYYY-MM-DD from 1972 to 2261", date));
    const year_month_day_last last{year(leap.year), month_day_last(month(static_cast<unsigned>(leap.month)))};
    if (ymd.day() != last.day())
      return Error(fmt::format("{} is not the last day of a month, where leap seconds go", date));
    while (!words.Done()) {
      const std::string word = words.Take();
      if (word == "-1" || word == "+1") {
        leap.direction = word == "-1" ? -1 : 1;
      } else if (word == "notice") {
        const auto notice = Time(words, "notice");
        if (!notice) return false;
        leap.notice = duration_cast<hours>(*notice);
        if (*notice < hours(1)) return Error("\"notice\" needs at least an hour");
      } else {
        return Error(fmt::format("\"{}\" is not understood here (+1, -1 or notice D)", word));
      }
    }
    schedule_.leaps.push_back(leap);
    return true;
  }

  std::string* error_;
  std::string key_;
  FaultSchedule schedule_;
};

}  // namespace

std::string_view FaultKindName(FaultKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

std::optional<FaultSchedule> ParseFaultSchedule(std::string_view text, std::string* error) {
  return CParser(error).Parse(text);
}

std::string_view FaultScheduleHelp() {
  return "Faults, separated by commas (times count from the receiver's start):\n"
         "  drop=WHEN [for D]       the link is lost as a pulled cable loses it; back after D\n"
         "  mute=WHEN [for D]       the receiver sends nothing (its 1PPS goes on)\n"
         "  power=WHEN [for D]      the receiver loses power and comes back with its\n"
         "                          settings at their defaults (an Oncore then stays\n"
         "                          silent until told what to send)\n"
         "  step=WHEN by S [for D]  the receiver's time moves by S whole seconds\n"
         "  noise=WHEN [for D] | P%   1 to 32 random bytes before a frame\n"
         "  badsum=WHEN [for D] | P%  a frame with a wrong checksum\n"
         "  nopps=WHEN [for D] | P%   the 1PPS edge left out\n"
         "  jitter=T                the 1PPS edge up to T (ns, us, ms) off its second\n"
         "  leap=YYYY-MM-DD [-1] [notice D]  a leap second at the end of that day (the\n"
         "                          last of a month), announced D ahead (180 d)\n"
         "  seed=N                  the random choices (1)\n"
         "WHEN is \"at T\", \"every T [from T]\" or a random rate \"N/h\", \"N/d\" (from\n"
         "one a second to one in a hundred years); times are a number and ms, s, m,\n"
         "h or d, up to a hundred years. Without \"for\", drop, mute and power last\n"
         "to the end, a step stays, and noise, badsum and nopps strike once; P% strikes\n"
         "each frame (each second for nopps) with that chance.\n"
         "At most 64 entries. Example:\n"
         "  drop=every 12h for 5s, mute=3/d for 30s, badsum=0.5%, leap=2026-12-31\n";
}

}  // namespace qor32
