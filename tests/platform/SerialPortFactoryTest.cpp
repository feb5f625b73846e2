/*
 * Checks how serial port names are vetted and opened. serial::PortNameProblem returns an empty
 * string for an accepted name and a reason otherwise, and CSerialPortFactory::Open must refuse
 * every rejected name with that same reason and a null port. Accepted names are taken relative to
 * /dev, so a pty opened as "pts/N" reports its full slave path. System failures, such as a missing
 * device, come back as the system's text in the error string.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/PtyFixture.h"
#include "platform/posix/PortName.h"
#include "platform/posix/SerialPort.h"

namespace qor32 {
namespace {

// Accepted names are relative paths under /dev made of plain segments. Absolute paths, empty, "."
// or ".." segments, doubled or trailing slashes, spaces, control bytes, an embedded NUL, non-ASCII
// letters and shell characters are refused. The last two rows set the length limit: 255 characters
// pass and 256 do not.
TEST(SerialPortFactoryTest, OnlyPlainDeviceNamesUnderDevAreAccepted) {
  struct Row {
    std::string name;
    bool accepted;
  };
  const Row rows[] = {
      {"ttyUSB0", true},
      {"ttyS0", true},
      {"ttyACM0", true},
      {"pts/3", true},
      {"rfcomm0", true},
      {"gps+1", true},
      {"serial/by-id/usb-FTDI_FT232R_USB_UART_A9XYZ-if00-port0", true},
      {"serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", true},
      {"", false},
      {"/dev/ttyUSB0", false},
      {"/etc/passwd", false},
      {"..", false},
      {"../etc/passwd", false},
      {"pts/../../etc/shadow", false},
      {"ttyUSB0/..", false},
      {".", false},
      {"./ttyUSB0", false},
      {"pts//3", false},
      {"pts/3/", false},
      {"tty USB0", false},
      {"ttyUSB0;reboot", false},
      {"ttyUSB0\n", false},
      {std::string("tty\0USB0", 8), false},
      {"COM1\\x", false},
      {"ttyÜSB0", false},
      {"~/tty", false},
      {"$HOME", false},
      {std::string(256, 'a'), false},
      {std::string(255, 'a'), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("\"" + row.name + "\"");
    const std::string problem = serial::PortNameProblem(row.name);
    // An empty problem means accepted, so one comparison checks both directions, and the reason is
    // printed when a row fails.
    EXPECT_EQ(problem.empty(), row.accepted) << problem;
    // Only refused names go on to the factory here; opening accepted names is the next test's
    // subject.
    if (row.accepted) continue;
    // The factory refuses with the same reason and opens nothing.
    std::string error;
    CSerialPortFactory factory;
    EXPECT_EQ(factory.Open(row.name, &error), nullptr);
    EXPECT_EQ(error, problem);
  }
}

TEST(SerialPortFactoryTest, AcceptedNamesOpenTheDeviceUnderDev) {
  test::Pty pty;
  ASSERT_TRUE(pty.Ok());
  CSerialPortFactory factory;
  std::string error;
  auto port = factory.Open(pty.PortName(), &error);  // "pts/N"
  ASSERT_NE(port, nullptr) << error;
  // Name() gives the full path under /dev, equal to the pty's slave path, not the short name that
  // was passed in.
  EXPECT_EQ(port->Name(), pty.slavePath);

  // A good name of a missing device fails with the system's text.
  EXPECT_EQ(factory.Open("ttyQOR32missing", &error), nullptr);
  EXPECT_EQ(error, "No such file or directory");
  // A device that is no tty is not opened.
  EXPECT_EQ(factory.Open("null", &error), nullptr);
  // /dev/null exists but is no tty, so the factory gives its own reason rather than a system text.
  EXPECT_EQ(error, "the device is not a serial device");
}

}  // namespace
}  // namespace qor32
