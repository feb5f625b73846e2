#pragma once
// What the NMEA and CMC time messages share: the UTC second a receiver
// reports, and the step that turns it into the label of the next 1PPS edge.

#include <cstdint>
#include <optional>

#include "protocols/IDecoderHost.h"

namespace qor32 {

// The engine and the clock routine hold times as nanoseconds since 1970 in
// 64 bits, which end in April 2262: a later year cannot be a label.
inline constexpr unsigned kLastLabelYear = 2261;

// The date's start plus the seconds into that day (which may pass 86399: a
// time rounded up to the next minute, hour or day is counted on, never
// written as second 60). Nothing for a day outside 1-31, a month outside
// 1-12 or a year outside firstYear..2261.
std::optional<UtcSeconds> ReportedUtc(unsigned year, unsigned month, unsigned day,
                                      std::int64_t secondsOfDay, unsigned firstYear);

// A date a receiver reported, with the week-rollover correction that the
// state asks for; the raw texts keep what the receiver sent.
UtcSeconds ReceiverDate(const ReceiverState& state, UtcSeconds reported);

// fixTime moves on to the label of the next edge, across a leap second the
// receiver announced; leaving it, the GPS-UTC offset takes the new value and
// the announcement is spent.
void AdvanceLabel(ReceiverState& state);

// The per-second step of a time message: when no 1PPS tick came since the
// previous message of its kind (tickSince clear), the message stands in for
// the tick and runs the clock routine and the display itself. Then the label
// is spent: tickConsumed and tickSince clear, timeMsgSinceTick set for the
// preferred time source, and fixTime moves on to the next edge.
void StepSecond(IDecoderHost& host, bool ReceiverState::*tickSince, bool preferredSource);

}  // namespace qor32
