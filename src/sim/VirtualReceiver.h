#pragma once
// One family of virtual receivers, as the simulator port drives it: what the
// receiver sends in the window after each UTC second, what it answers to the
// bytes the program writes, and how its settings move its 1PPS edge.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/IPort.h"
#include "sim/SimTime.h"
#include "sim/SkyModel.h"

namespace qor32::sim {

enum class AntennaFault { None, Short, Open };

// Faults a test (or a curious user) switches on and off while it runs.
struct SimFaults {
  bool missingPps = false;
  // One byte in this many sent is flipped to another value, or dropped (0: never).
  unsigned corruptOneByteIn = 0;
  unsigned dropOneByteIn = 0;
  AntennaFault antenna = AntennaFault::None;
  // Trees and walls: only the three highest satellites are heard.
  bool tooFewSatellites = false;
  bool leapSecondPending = false;
  // The date is reported one GPS week-number rollover (1024 weeks) early, as
  // receivers whose firmware predates the rollover do.
  bool weekRollover = false;
};

// Everything a receiver may look at for one second.
struct SimMoment {
  // The second on the simulator's timeline (UTC until a leap second passes):
  // the sky's, and the key of everything random in it.
  std::int64_t utcSecond = 0;
  const SkyView* sky = nullptr;
  const SimFaults* faults = nullptr;
  // What the receiver's clock names it (leap seconds, a step of its time).
  SimClockReading clock;
};

// A reply and the link setting it goes out at: the receiver's own when it
// answered, whatever a later command of the same stream switches to.
struct SimReply {
  std::string bytes;
  SerialSettings link;
};

class IVirtualReceiver {
 public:
  virtual ~IVirtualReceiver() = default;

  // The one link setting the receiver talks at.
  virtual SerialSettings Listening() const = 0;
  // Power on, or a restart: every setting back to its default.
  virtual void Restart() = 0;
  // Power back after a loss: as Restart, but a receiver that waits to be
  // told what to send (as the Oncore hardware does) stays silent.
  virtual void PowerRestored() { Restart(); }
  // The messages of the output window of this second, in sending order.
  virtual std::vector<std::string> OnSecond(const SimMoment& moment) = 0;
  // Bytes the program wrote (any cut of the stream); returns the replies.
  virtual std::vector<SimReply> Receive(std::string_view bytes, const SimMoment& moment) = 0;
  // Where the receiver's own settings (1PPS offset, cable delay) put its
  // 1PPS edge, relative to the UTC second.
  virtual std::int64_t PpsShiftNs() const { return 0; }
  // Whether the receiver reads what it is sent only once a second (the
  // port then hands it over at the receiver's moment of the second, and the
  // replies go after that second's output).
  virtual bool ReadsInputOncePerSecond() const { return false; }
  // Whether the receiver drives its 1PPS output in this second.
  virtual bool PpsOutput(const SimMoment& moment) const {
    (void)moment;
    return true;
  }
};

}  // namespace qor32::sim
