#pragma once

#include <array>
#include <cstdint>

#include "model/Gnss.h"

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
  // The satellite's system; svid is its number in that system. The binary
  // receivers report GPS numbering only: GPS for all their satellites.
  Gnss gnss = Gnss::Gps;
  // Whether the receiver named it among the satellites of its solution (an
  // NMEA receiver's GSA): 1 it did, 0 it did not, -1 the receiver says
  // nothing of it, and bit 7 of status stands for it.
  std::int8_t inSolution = -1;

  bool IsEmpty() const { return svid == 256; }
  friend bool operator==(const ChannelRecord&, const ChannelRecord&) = default;
};

inline constexpr ChannelRecord emptyChannel{};
// Every satellite a multi-system receiver reports in view fits (four
// systems of 12 to 16 each); the binary receivers fill their 6 to 12
// channels and leave the rest empty.
inline constexpr int kChannelTableSize = 64;
using ChannelTable = std::array<ChannelRecord, kChannelTableSize>;

}  // namespace qor32
