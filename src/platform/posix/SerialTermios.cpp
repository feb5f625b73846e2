#include "platform/posix/SerialTermios.h"

#include <fmt/format.h>

#include <array>
#include <utility>

namespace qor32::serial {
namespace {

constexpr std::array<std::pair<unsigned, speed_t>, 22> kSpeedConstants = {{
    {50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
    {500000, B500000}, {576000, B576000}, {921600, B921600},
}};

constexpr unsigned char kXon = 0x11;
constexpr unsigned char kXoff = 0x13;

bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

}  // namespace

speed_t SpeedConstantFor(unsigned baudRate) {
  for (const auto& [rate, constant] : kSpeedConstants)
    if (rate == baudRate) return constant;
  return B0;
}

bool ApplySerialSettings(termios& t, const SerialSettings& settings, bool* customRate,
                         std::string* error) {
  if (settings.baudRate == 0) return Fail(error, "a rate of 0 baud is not a rate");
  if (settings.dataBits != 7 && settings.dataBits != 8)
    return Fail(error, fmt::format("{} data bits are not supported (7 or 8)", settings.dataBits));
  if (settings.parity < 0 || settings.parity > 4)
    return Fail(error, fmt::format("unknown parity code {}", settings.parity));
  if (settings.stopBits == 1) return Fail(error, "1.5 stop bits are not supported");
  if (settings.stopBits != 0 && settings.stopBits != 2)
    return Fail(error, fmt::format("unknown stop-bit code {}", settings.stopBits));
  if (settings.handshake < 0 || settings.handshake > 3)
    return Fail(error, fmt::format("unknown handshake code {}", settings.handshake));

  // Raw mode, as cfmakeraw, and none of the flow control or parity of before.
  t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                 IUCLC | IXON | IXANY | IXOFF | IMAXBEL);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN | NOFLSH | TOSTOP);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD | (settings.dataBits == 7 ? CS7 : CS8);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  t.c_cc[VSTART] = kXon;
  t.c_cc[VSTOP] = kXoff;

  // Driver codes: 0 none, 1 odd, 2 even, 3 mark, 4 space. Mark and space are
  // "stick" parity: CMSPAR with PARODD for mark.
  switch (settings.parity) {
    case 1: t.c_cflag |= PARENB | PARODD; break;
    case 2: t.c_cflag |= PARENB; break;
    case 3: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // Parity is generated whenever one is chosen; received bytes are checked
  // only when parity checking is on, as the device control block had it.
  if (settings.parityEnabled && settings.parity != 0) t.c_iflag |= INPCK;
  if (settings.stopBits == 2) t.c_cflag |= CSTOPB;

  switch (settings.handshake) {
    case 1: t.c_iflag |= IXON | IXOFF; break;
    case 2: t.c_cflag |= CRTSCTS; break;
    // DTR/DSR: Linux has no DTR/DSR flow control, and CRTSCTS watches other
    // lines (CTS in, RTS out), so it would stall a receiver that wires only
    // DTR/DSR. The closest honest choice is no flow control with DTR raised
    // (Configure raises DTR for every handshake): the receiver sees the PC
    // ready, and the PC does not stop on DSR.
    case 3: break;
    default: break;
  }

  const speed_t speed = SpeedConstantFor(settings.baudRate);
  if (customRate) *customRate = speed == B0;
  if (speed != B0) {
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
  } else if (cfgetospeed(&t) == B0) {
    // B0 would hang the line up until the custom rate is set; any rate will
    // do for that moment.
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
  }
  return true;
}

}  // namespace qor32::serial
