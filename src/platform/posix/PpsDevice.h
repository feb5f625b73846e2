#pragma once
// A kernel PPS device (/dev/ppsN) through the RFC 2783 ioctls of the kernel's
// own <linux/pps.h>: the kernel stamps each assert edge in its interrupt
// handler, and PPS_FETCH with a time-out hands the stamps over.

#include <memory>
#include <string>
#include <vector>

#include "model/IPpsSource.h"

namespace qor32 {

// Whether name is a PPS device's name under /dev: "pps" and digits only, so
// that a stored setting cannot lead anywhere else.
bool IsPpsDeviceName(const std::string& name);

// The PPS devices under /dev, in the order of their numbers.
std::vector<std::string> ProbePpsDevices(const std::string& directory = "/dev");

class CPpsDevice : public IPpsSource {
 public:
  // Opens /dev/<name> for reading. The device must capture the assert
  // (rising) edge; if it is set not to, the setting is changed, which the
  // kernel allows only with the right to set the clock. Null with a readable
  // reason otherwise.
  static std::unique_ptr<CPpsDevice> Open(const std::string& name, std::string* error);
  ~CPpsDevice() override;

  std::string Name() const override { return path_; }
  PpsFetch Fetch(std::chrono::milliseconds timeout) override;

 private:
  CPpsDevice(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

}  // namespace qor32
