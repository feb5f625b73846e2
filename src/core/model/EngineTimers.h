#pragma once
// The engine's timers, by number: the engine runs them, and the Oncore
// decoders start and stop the two that watch the receiver.

#include <cstdint>

namespace qor32 {

enum EngineTimer : int {
  kTickIndicatorTimer = 1,   // 300 ms after a tick: the indicator goes dark
  kSilenceWatchdogTimer = 3, // no position message for a minute: search again
  kDefaultsTimer = 4,        // every 70 minutes in "Motorola Binary": receiver defaults
  kReconnectTimer = 5,       // the link is down: the next try to open it
  kLinkDownTimer = 6,        // the link is down: a status second each second
};
inline constexpr std::uint32_t kDefaultsTimerMs = 4200000;

}  // namespace qor32
