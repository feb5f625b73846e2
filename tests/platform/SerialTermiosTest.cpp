/*
 * Tests ApplySerialSettings and SpeedConstantFor on termios structs in memory, with no device
 * involved. Each case starts from Cooked(), which has every flag set that raw mode or another
 * setting must clear, so any flag still on afterwards shows it was not cleared.
 * ApplySerialSettings reports through its custom flag whether the rate has no B constant and needs
 * termios2. It refuses settings that termios cannot express and gives a nonempty reason.
 */
#include "platform/posix/SerialTermios.h"

#include <gtest/gtest.h>

#include <string>

namespace qor32::serial {
namespace {

// A termios with everything on that raw mode or another setting must clear.
termios Cooked() {
  termios t{};
  t.c_iflag = BRKINT | ICRNL | IXON | IXOFF | IXANY | INPCK | ISTRIP | IMAXBEL | PARMRK;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ICANON | ECHO | ECHOE | ISIG | IEXTEN;
  // CS7 and every parity and stop bit start on, so each row's expected value shows exactly which
  // of them the settings keep.
  t.c_cflag = CS7 | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL;
  // B38400 differs from the default 9600, so a rate change is visible and the 14400 case can see
  // the speed left as it was.
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return t;
}

TEST(SerialTermiosTest, LineFlagsFollowTheDriverCodes) {
  struct Row {
    SerialSettings settings;
    tcflag_t cflags;  // of CSIZE PARENB PARODD CMSPAR CSTOPB CRTSCTS
    tcflag_t iflags;  // of IXON IXOFF IXANY INPCK
  };
  // The parity codes read off the expected flags are 0 none, 1 odd, 2 even, 3 mark and 4 space.
  // parityEnabled adds only INPCK, the input check; code 0 gives no parity even when enabled.
  const Row rows[] = {
      {{.dataBits = 8}, CS8, 0},
      {{.dataBits = 7}, CS7, 0},
      {{.parityEnabled = true, .parity = 1}, CS8 | PARENB | PARODD, INPCK},
      {{.parityEnabled = true, .parity = 2}, CS8 | PARENB, INPCK},
      {{.parityEnabled = true, .parity = 3}, CS8 | PARENB | PARODD | CMSPAR, INPCK},  // mark
      {{.parityEnabled = true, .parity = 4}, CS8 | PARENB | CMSPAR, INPCK},           // space
      {{.parityEnabled = false, .parity = 2}, CS8 | PARENB, 0},  // generated, not checked
      {{.parityEnabled = true, .parity = 0}, CS8, 0},
      {{.dataBits = 7, .parity = 2, .stopBits = 2}, CS7 | PARENB | CSTOPB, 0},
      {{.stopBits = 0}, CS8, 0},
      {{.stopBits = 2}, CS8 | CSTOPB, 0},
      {{.handshake = 0}, CS8, 0},
      {{.handshake = 1}, CS8, IXON | IXOFF},
      {{.handshake = 2}, CS8 | CRTSCTS, 0},
      {{.handshake = 3}, CS8, 0},  // DTR/DSR has no termios form: none, DTR raised
  };
  for (const Row& row : rows) {
    const SerialSettings& s = row.settings;
    SCOPED_TRACE(testing::Message() << s.dataBits << " bits, parity " << s.parity << " ("
                                    << s.parityEnabled << "), stop " << s.stopBits
                                    << ", handshake " << s.handshake);
    termios t = Cooked();
    // It starts true, so the check below proves that ApplySerialSettings cleared it for 9600, a
    // rate with a B constant.
    bool custom = true;
    std::string error;
    ASSERT_TRUE(ApplySerialSettings(t, s, &custom, &error)) << error;
    EXPECT_FALSE(custom);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS), row.cflags);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | INPCK), row.iflags);
    // Raw, and always local with the receiver on.
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (BRKINT | ICRNL | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // VMIN 1 and VTIME 0 make a read block until at least one byte has arrived, with no timer.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    // The XON and XOFF characters are 0x11 and 0x13 in every row, whatever the handshake.
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
    EXPECT_EQ(cfgetospeed(&t), B9600);
  }
}

TEST(SerialTermiosTest, RatesWithoutABConstantAreLeftToTermios2) {
  EXPECT_EQ(SpeedConstantFor(9600), B9600);
  EXPECT_EQ(SpeedConstantFor(115200), B115200);
  // 14400 has no B constant, so the lookup returns B0 as its no-match value.
  EXPECT_EQ(SpeedConstantFor(14400), B0);

  termios t = Cooked();
  bool custom = false;
  ASSERT_TRUE(ApplySerialSettings(t, {.baudRate = 14400}, &custom, nullptr));
  // custom tells the caller to set the rate through termios2.
  EXPECT_TRUE(custom);
  EXPECT_EQ(cfgetospeed(&t), B38400);  // unchanged until SetCustomRate

  // B0 would drop DTR for that moment: a placeholder rate is put in.
  cfsetospeed(&t, B0);
  ASSERT_TRUE(ApplySerialSettings(t, {.baudRate = 14400}, &custom, nullptr));
  EXPECT_NE(cfgetospeed(&t), B0);
}

TEST(SerialTermiosTest, SettingsWithoutATermiosFormAreRefused) {
  // Each entry differs from the defaults in one field: rate 0, 6 or 9 data bits, parity codes
  // outside 0 to 4, stop bit code 1 or 3, and handshake code 4.
  const SerialSettings refused[] = {
      {.baudRate = 0}, {.dataBits = 6}, {.dataBits = 9}, {.parity = 5},
      {.parity = -1},  {.stopBits = 1}, {.stopBits = 3}, {.handshake = 4},
  };
  for (const SerialSettings& s : refused) {
    termios t = Cooked();
    std::string error;
    bool custom = false;
    EXPECT_FALSE(ApplySerialSettings(t, s, &custom, &error));
    // Every refusal must come with a reason.
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace qor32::serial
