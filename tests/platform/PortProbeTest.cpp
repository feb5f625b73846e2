#include "platform/posix/PortProbe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qor32 {
namespace {

namespace fs = std::filesystem;

TEST(PortProbe, FindsTheSerialFamiliesInOrderAndSkipsWhatIsNoUart) {
  const fs::path dev = fs::temp_directory_path() / ("qor32-dev-" + std::to_string(getpid()));
  fs::create_directories(dev);
  // Plain files stand in for the device nodes; a "ttyS" that is a plain file
  // answers no terminal call and is left out like a missing UART.
  for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyACM0", "rfcomm1", "ttyAMA0", "ttyS0",
                           "ttyUSB", "ttyUSBx", "tty0", "null"})
    std::ofstream(dev / name).put('\n');
  // The links udev makes by serial number follow, when they lead somewhere.
  fs::create_directories(dev / "serial/by-id");
  fs::create_symlink("../../ttyUSB2", dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A600-if00-port0");
  fs::create_symlink("../../ttyACM0", dev / "serial/by-id/usb-u-blox_GNSS_receiver-if00");
  fs::create_symlink("../../ttyUSB7", dev / "serial/by-id/usb-gone-if00-port0");
  EXPECT_EQ(ProbeSerialPorts(dev.string()),
            (std::vector<std::string>{"ttyUSB2", "ttyUSB10", "ttyACM0", "ttyAMA0", "rfcomm1",
                                      "serial/by-id/usb-FTDI_FT232R_USB_UART_A600-if00-port0",
                                      "serial/by-id/usb-u-blox_GNSS_receiver-if00"}));
  fs::remove_all(dev);
  EXPECT_TRUE(ProbeSerialPorts("/nonexistent-dir").empty());
}

TEST(PortProbe, NoHintForAPortThatCanBeOpenedOrIsMissing) {
  EXPECT_EQ(PermissionHint("/dev/null"), "");
  EXPECT_EQ(PermissionHint("/dev/does-not-exist"), "");
}

}  // namespace
}  // namespace qor32
