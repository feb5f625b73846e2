#pragma once
// The port name comes from the settings store, which is outside input: only
// names of devices under /dev are opened.

#include <string>

namespace qor32::serial {

// Empty when portName is a plain device name under /dev ("ttyUSB0", "pts/3",
// "serial/by-id/usb-FTDI_FT232R-if00-port0"); otherwise why it is refused:
// empty, absolute, an empty, "." or ".." component, a character other than
// letters, digits and _ . + - : /, or longer than 255 characters.
std::string PortNameProblem(const std::string& portName);

}  // namespace qor32::serial
