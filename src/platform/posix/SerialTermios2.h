#pragma once
// The termios2 half of the serial device: rates without a Bxxx constant
// (14400) and an exact copy of the device's settings. <asm/termbits.h>
// clashes with <termios.h>, so these live in their own translation unit and
// this header names neither.

namespace qor32::serial {

// The device's settings as TCGETS2 gives them, kept opaque.
struct SavedLineSettings {
  alignas(8) unsigned char bytes[64];
};

// Each returns 0 or the errno of the failed ioctl.
int SaveLineSettings(int fd, SavedLineSettings& saved);
int RestoreLineSettings(int fd, const SavedLineSettings& saved);
// Sets input and output rate to baudRate with BOTHER, changing nothing else.
int SetCustomRate(int fd, unsigned baudRate);
// The rates the driver reports (c_ispeed, c_ospeed of TCGETS2).
int GetDriverRates(int fd, unsigned* inputRate, unsigned* outputRate);

}  // namespace qor32::serial
