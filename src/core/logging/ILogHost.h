#pragma once
// What the data logs need of the program around them: the receiver state
// they write about, the PC clock for their opened and closed lines, the
// windows for what they report, and the receiver's measurement output that a
// "Rinex Data" log switches on and off. The engine implements it.

#include <cstdint>
#include <string>

#include "model/IUiSink.h"
#include "model/ReceiverState.h"

namespace qor32 {

class ILogHost {
 public:
  virtual ~ILogHost() = default;
  // The channel count of the PVT header, and the logging second.
  virtual const ReceiverState& State() const = 0;
  virtual int InterfaceType() const = 0;
  // The PC clock now (UTC, nanoseconds since 1970).
  virtual std::int64_t RealtimeNs() const = 0;
  virtual void SetStatusMessage(std::string text) = 0;
  virtual IUiSink& Ui() = 0;
  // Sends the receiver's measurement commands (on) or their off commands.
  virtual void SetMeasurementOutput(bool on) = 0;
};

}  // namespace qor32
