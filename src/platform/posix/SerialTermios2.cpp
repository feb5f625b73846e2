// Only the kernel's termios here: <termios.h> must not be included in this
// file (both define struct termios and the flag macros).
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/SerialTermios2.h"

namespace qor32::serial {

static_assert(sizeof(termios2) <= sizeof(SavedLineSettings::bytes));
static_assert(alignof(termios2) <= alignof(SavedLineSettings));

int SaveLineSettings(int fd, SavedLineSettings& saved) {
  termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  std::memcpy(saved.bytes, &t, sizeof t);
  return 0;
}

int RestoreLineSettings(int fd, const SavedLineSettings& saved) {
  termios2 t;
  std::memcpy(&t, saved.bytes, sizeof t);
  return ioctl(fd, TCSETS2, &t) == 0 ? 0 : errno;
}

int SetCustomRate(int fd, unsigned baudRate) {
  termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));  // the input rate follows the output rate
  t.c_cflag |= BOTHER;
  t.c_ispeed = baudRate;
  t.c_ospeed = baudRate;
  return ioctl(fd, TCSETS2, &t) == 0 ? 0 : errno;
}

int GetDriverRates(int fd, unsigned* inputRate, unsigned* outputRate) {
  termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return errno;
  if (inputRate) *inputRate = t.c_ispeed;
  if (outputRate) *outputRate = t.c_ospeed;
  return 0;
}

}  // namespace qor32::serial
