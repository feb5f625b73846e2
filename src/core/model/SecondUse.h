#pragma once
// What became of a second's mark: whether the PC clock is set from the
// seconds or they are handed to an NTP daemon, and the reason a second was
// not used. A reason is a value here, so that the windows, the status line
// of qor32d and the logs say it alike; a new gate adds a row.

#include <cstdint>
#include <string_view>

namespace qor32 {

// How the seconds leave the program, as the settings ask for it.
enum class ClockHandOff : std::uint8_t {
  Off,     // neither set nor exported
  Set,     // the PC clock is set ("Set PC Clock" not "Disable", or its error limit on)
  Export,  // handed to an NTP daemon ("Time Export"), the clock not set
};

// Why the last second's mark was not used; None when it was, or when only
// the schedule ("Every Minute", ...) passed it over.
enum class SecondGate : std::uint8_t {
  None,
  LinkDown,       // the link to the receiver is down
  Replay,         // a recorded capture played back is no time source
  NoEdge,         // no 1PPS edge marked the second, and the overrides do not allow that
  LateEdge,       // the edge was handled too long after it came to set the clock at it
  OutOfLock,      // the receiver tracks too few satellites for its mode (integrity)
  LeapSecond,     // a leap second, or labels a leap second the receiver never announced moved
  BeyondMaximum,  // the error exceeds the "Maximum Correction"
};

struct SecondGateRow {
  SecondGate gate;
  std::string_view text;  // after "not used: "
};
inline constexpr SecondGateRow kSecondGateTexts[] = {
    {SecondGate::None, ""},
    {SecondGate::LinkDown, "receiver link down"},
    {SecondGate::Replay, "a replayed capture"},
    {SecondGate::NoEdge, "no 1PPS edge"},
    {SecondGate::LateEdge, "1PPS edge handled late"},
    {SecondGate::OutOfLock, "receiver out of lock"},
    {SecondGate::LeapSecond, "leap second"},
    {SecondGate::BeyondMaximum, "error beyond the maximum correction"},
};

constexpr std::string_view SecondGateText(SecondGate gate) {
  for (const auto& row : kSecondGateTexts)
    if (row.gate == gate) return row.text;
  return {};
}

constexpr std::string_view ClockHandOffWord(ClockHandOff handOff) {
  switch (handOff) {
    case ClockHandOff::Set: return "set";
    case ClockHandOff::Export: return "export";
    case ClockHandOff::Off: break;
  }
  return "off";
}

}  // namespace qor32
