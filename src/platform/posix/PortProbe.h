#pragma once
// Finding the serial ports of this machine.

#include <string>
#include <vector>

namespace qor32 {

// Names under /dev of the serial ports that exist: ttyS* that are real UARTs,
// ttyUSB*, ttyACM*, ttyAMA* and rfcomm*, in that order, each family sorted by
// its number; then the links of serial/by-id that lead to a device, sorted
// ("serial/by-id/usb-FTDI_FT232R_USB_UART_A600-if00-port0"). devDirectory is
// for tests.
std::vector<std::string> ProbeSerialPorts(const std::string& devDirectory = "/dev");

// For a device the user may not open: which group to join, read from the
// device file ("... join the group dialout"). Empty when access is not the
// problem.
std::string PermissionHint(const std::string& devicePath);

}  // namespace qor32
