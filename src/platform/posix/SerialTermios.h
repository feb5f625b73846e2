#pragma once
// The line settings of the serial device as termios flags: a pure function of
// the settings, so that the flag table can be tested without a device.

#include <termios.h>

#include <string>

#include "model/IPort.h"

namespace qor32::serial {

// The Bxxx constant of a rate, or B0 when <termios.h> has none (14400): such
// rates are set with termios2 and BOTHER (SerialTermios2.h).
speed_t SpeedConstantFor(unsigned baudRate);

// Puts t in raw mode with the settings applied. The rate is set too when it
// has a Bxxx constant; otherwise t keeps its speed bits and *customRate is set,
// and the caller sets the rate with SetCustomRate after tcsetattr. Returns
// false with a readable reason when a setting has no termios form.
bool ApplySerialSettings(termios& t, const SerialSettings& settings, bool* customRate,
                         std::string* error);

}  // namespace qor32::serial
