#include "platform/posix/PpsDevice.h"

#include <fcntl.h>
#include <linux/pps.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qor32 {
namespace {

std::string SystemText(int error) { return std::strerror(error); }

long NumberOf(const std::string& name) { return std::stol(name.substr(3)); }

}  // namespace

bool IsPpsDeviceName(const std::string& name) {
  if (name.size() < 4 || name.size() > 8 || name.compare(0, 3, "pps") != 0) return false;
  return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> ProbePpsDevices(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (IsPpsDeviceName(name) && entry.is_character_file(error)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return NumberOf(a) < NumberOf(b); });
  return names;
}

std::unique_ptr<CPpsDevice> CPpsDevice::Open(const std::string& name, std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return nullptr;
  };
  if (!IsPpsDeviceName(name)) return fail("\"" + name + "\" is not the name of a PPS device (pps0, pps1, ...)");
  const std::string path = "/dev/" + name;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    std::string text = SystemText(e);
    if (e == EACCES) text += " (the device's group, often \"dialout\", must include this user)";
    return fail(text);
  }
  auto closeAndFail = [&](std::string text) {
    close(fd);
    return fail(std::move(text));
  };
  int capabilities = 0;
  if (ioctl(fd, PPS_GETCAP, &capabilities) != 0) {
    const int e = errno;
    return closeAndFail(e == ENOTTY ? "the device is not a PPS device" : SystemText(e));
  }
  if ((capabilities & PPS_CAPTUREASSERT) == 0) return closeAndFail("the device cannot capture the rising edge");
  if ((capabilities & PPS_CANWAIT) == 0) return closeAndFail("the device cannot wait for an edge");
  pps_kparams params{};
  if (ioctl(fd, PPS_GETPARAMS, &params) != 0) return closeAndFail(SystemText(errno));
  if ((params.mode & PPS_CAPTUREASSERT) == 0) {
    params.mode |= PPS_CAPTUREASSERT | PPS_TSFMT_TSPEC;
    if (ioctl(fd, PPS_SETPARAMS, &params) != 0)
      return closeAndFail("the device does not capture the rising edge, and setting it to failed: " +
                          SystemText(errno));
  }
  return std::unique_ptr<CPpsDevice>(new CPpsDevice(path, fd));
}

CPpsDevice::~CPpsDevice() { close(fd_); }

PpsFetch CPpsDevice::Fetch(std::chrono::milliseconds timeout) {
  pps_fdata data{};
  data.timeout.sec = timeout.count() / 1000;
  data.timeout.nsec = static_cast<std::int32_t>((timeout.count() % 1000) * 1'000'000);
  data.timeout.flags = 0;
  PpsFetch result;
  if (ioctl(fd_, PPS_FETCH, &data) != 0) {
    const int e = errno;
    if (e == ETIMEDOUT || e == EINTR) return result;
    result.status = PpsFetch::Status::Failed;
    result.error = e;
    return result;
  }
  result.status = PpsFetch::Status::Edge;
  result.sequence = data.info.assert_sequence;
  result.assertNs = data.info.assert_tu.sec * 1'000'000'000 + data.info.assert_tu.nsec;
  return result;
}

}  // namespace qor32
