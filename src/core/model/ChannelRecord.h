#pragma once

#include <array>
#include <cstdint>

namespace qor32 {

// One satellite channel as the decoders fill it and the grid shows it.
struct ChannelRecord {
  int svid = 256;          // satellite number; 256 marks an empty entry
  int elevation = 0;       // degrees
  int azimuth = 0;         // degrees
  int signal = 0;          // signal level as the grid shows it
  int used = 0;            // 1 when the channel counts as used
  std::uint8_t mode = 0;   // channel mode 0..8; 9 marks a cleared channel
  std::uint8_t status = 0; // bit 7 used for the fix, 6 momentum alert, 5 anti-spoof,
                           // 4 unhealthy, 3 inaccurate, 0 parity error
  int direction = 0;       // +1 rising, -1 setting, 0 not determined

  bool IsEmpty() const { return svid == 256; }
  friend bool operator==(const ChannelRecord&, const ChannelRecord&) = default;
};

inline constexpr ChannelRecord emptyChannel{};
inline constexpr int kChannelTableSize = 16;
using ChannelTable = std::array<ChannelRecord, kChannelTableSize>;

}  // namespace qor32
