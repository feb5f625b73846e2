#pragma once
// Leap seconds: the day whose end a receiver's announced leap second falls
// on, the label of the second after a given one across the event, and the
// leap indicator an NTP daemon may be told.
//
// A label that names the inserted second 23:59:60 is held as 23:59:59 with
// a flag, as the PC clock of a kernel that inserts the second reads it (the
// kernel repeats 23:59:59); the texts and logs write it as second 60.

#include <chrono>
#include <optional>

#include "model/GpsTime.h"

namespace qor32 {

// leapPending as the receivers report it.
inline constexpr int kLeapInsert = 1;
inline constexpr int kLeapDelete = 2;

// Whether the UTC day of t ends with the announced leap: the day the
// receiver named, or else the last day of June or December, the two ends
// every leap second so far has used.
bool EndsWithLeap(UtcSeconds t, std::optional<UtcDay> leapDay);

// A second's label: its UTC second, and whether it is the inserted 23:59:60
// (then `time` holds 23:59:59 of that day).
struct TimeLabel {
  UtcSeconds time{};
  bool leapSecond = false;
  friend bool operator==(const TimeLabel&, const TimeLabel&) = default;
};

// The label of the second after `label`, with the receiver's leap status:
// 23:59:59 is followed by 23:59:60 on the day of an inserted second and
// 23:59:58 by 00:00:00 on the day of a deleted one.
TimeLabel NextLabel(TimeLabel label, int leapPending, std::optional<UtcDay> leapDay);

// The NTP leap indicator for a sample of UTC second t: the receiver's
// pending leap (1 insert, 2 delete) only on the UTC day that ends with it.
// Receivers announce months ahead, and a daemon told early arms the kernel
// for the end of the wrong month.
int LeapIndicatorFor(int leapPending, UtcSeconds t, std::optional<UtcDay> leapDay);

// Whether the seconds around the end of a day that may end with a leap
// second (30 June, 31 December) are measured a whole second ahead of the PC:
// the receiver labelled across a leap second it never announced, and the
// second is no measure of the PC clock.
bool UnannouncedLeapStep(UtcSeconds label, std::int64_t pcUtcErrorMs);

}  // namespace qor32
