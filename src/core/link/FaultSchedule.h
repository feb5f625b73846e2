#pragma once
// A fault schedule for the virtual receivers: when the link drops, the
// receiver goes mute or loses power, noise or damaged frames come among its
// messages, its 1PPS goes missing or jitters, its time steps, and on which
// dates it plays a leap second. It is a setting of the port "Simulator" and
// an option of qor32-sim, so it is written as text, for example
//
//   drop=every 12h for 5s, noise=1%, badsum=every 10m, leap=2026-12-31
//
// (the whole form is FaultScheduleHelp()), and tests fill the struct.
// Random choices come from the seed alone, so a schedule plays the same
// faults every time.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor32 {

enum class FaultKind { Drop, Mute, Power, Step, Noise, BadChecksum, MissingPps };
inline constexpr int kFaultKindCount = 7;

// The word of each kind in the schedule ("drop", "badsum", ...).
std::string_view FaultKindName(FaultKind kind);

// When a fault strikes, counted from the start of the schedule. Exactly one
// form: a chance, a random succession, a period, or once.
struct FaultTimes {
  std::chrono::milliseconds first{0};  // once, or the first of a period
  std::chrono::milliseconds every{0};  // the period, or the mean gap when random
  bool random = false;                 // gaps drawn at random, every on average
  double chance = 0;                   // instead of times: per frame or second, 0 to 1
};

struct FaultEntry {
  // How long a span lasts: for ever, or until the end of the run.
  static constexpr std::chrono::milliseconds kForever = std::chrono::milliseconds::max();

  FaultKind kind = FaultKind::Drop;
  FaultTimes when;
  // Drop, mute, power: kForever unless given. Step: kForever (for good)
  // unless given. Noise, bad checksum, missing 1PPS: 0 strikes once.
  std::chrono::milliseconds lasting{0};
  int stepSeconds = 0;  // Step: the receiver's time moves by this
};

struct LeapSecondDate {
  int year = 0, month = 0, day = 0;  // the last day of a month
  int direction = 1;                 // +1 inserted (23:59:60), -1 deleted
  std::chrono::hours notice{24 * 180};
};

struct FaultSchedule {
  std::uint64_t seed = 1;
  std::vector<FaultEntry> entries;
  // The 1PPS edge falls up to this far either side of its second; 0 leaves
  // the simulator's own small jitter.
  std::chrono::nanoseconds ppsJitter{0};
  std::vector<LeapSecondDate> leaps;  // in date order

  bool Empty() const { return entries.empty() && ppsJitter.count() == 0 && leaps.empty(); }
};

// The schedule the text describes, or nothing with the reason ("drop: ...").
std::optional<FaultSchedule> ParseFaultSchedule(std::string_view text, std::string* error);

// The help text of the schedule's form, for --help and the port dialog.
std::string_view FaultScheduleHelp();

}  // namespace qor32
