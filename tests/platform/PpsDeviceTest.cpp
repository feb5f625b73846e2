// The kernel PPS device as far as a machine without one can show it: only
// names of PPS devices are opened, only character devices are listed, and a
// device that is missing says so. Fetching edges from a real device needs
// the hardware; the line thread's use of a device is tested through its seam
// (tests/core/PpsDeviceLineTest.cpp).
#include "platform/posix/PpsDevice.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace qor32 {
namespace {

TEST(PpsDevice, OnlyPpsDeviceNamesAreAccepted) {
  for (const char* good : {"pps0", "pps1", "pps12", "pps12345"}) EXPECT_TRUE(IsPpsDeviceName(good)) << good;
  for (const char* bad : {"", "pps", "ttyS0", "pps-1", "pps0/../sda", "../pps0", "/dev/pps0", "pps 0", "pps123456",
                          "PPS0"})
    EXPECT_FALSE(IsPpsDeviceName(bad)) << bad;
}

TEST(PpsDevice, ABadNameIsRefusedUnopenedAndAMissingDeviceIsSaid) {
  std::string error;
  EXPECT_EQ(CPpsDevice::Open("../sda", &error), nullptr);
  EXPECT_EQ(error, "\"../sda\" is not the name of a PPS device (pps0, pps1, ...)");
  if (std::filesystem::exists("/dev/pps9999")) GTEST_SKIP() << "this machine has /dev/pps9999";
  EXPECT_EQ(CPpsDevice::Open("pps9999", &error), nullptr);
  EXPECT_EQ(error, "No such file or directory");
}

TEST(PpsDevice, TheProbeListsCharacterDevicesByNumber) {
  char name[] = "/tmp/qor32-pps-XXXXXX";
  const std::string dir = mkdtemp(name);
  for (const char* leaf : {"pps10", "pps2", "ttyS0"}) {
    if (mknod((dir + "/" + leaf).c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
      std::filesystem::remove_all(dir);
      GTEST_SKIP() << "making character devices needs CAP_MKNOD";
    }
  }
  std::ofstream(dir + "/pps3") << "a plain file";
  EXPECT_EQ(ProbePpsDevices(dir), (std::vector<std::string>{"pps2", "pps10"}));
  EXPECT_TRUE(ProbePpsDevices(dir + "/missing").empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qor32
