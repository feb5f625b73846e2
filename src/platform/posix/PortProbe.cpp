#include "platform/posix/PortProbe.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace qor32 {
namespace {

struct PortFamily {
  std::string_view prefix;
  bool mustBeUart;  // the kernel makes ttyS0-31 whether or not a UART is there
};

constexpr PortFamily kFamilies[] = {
    {"ttyS", true}, {"ttyUSB", false}, {"ttyACM", false}, {"ttyAMA", false}, {"rfcomm", false},
};

constexpr const char* kByIdDirectory = "serial/by-id";

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsRealUart(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == EACCES || errno == EBUSY;  // there, but not ours to look at
  termios tio{};
  bool real = tcgetattr(fd, &tio) == 0;
  serial_struct info{};
  if (real && ioctl(fd, TIOCGSERIAL, &info) == 0) real = info.type != PORT_UNKNOWN;
  close(fd);
  return real;
}

}  // namespace

std::vector<std::string> ProbeSerialPorts(const std::string& devDirectory) {
  std::vector<std::string> names;
  DIR* dir = opendir(devDirectory.c_str());
  if (dir == nullptr) return names;
  for (dirent* entry; (entry = readdir(dir)) != nullptr;) names.emplace_back(entry->d_name);
  closedir(dir);

  std::vector<std::string> ports;
  for (const auto& family : kFamilies) {
    std::vector<std::pair<long, std::string>> found;
    for (const auto& name : names) {
      std::string_view view(name);
      if (view.substr(0, family.prefix.size()) != family.prefix) continue;
      std::string_view number = view.substr(family.prefix.size());
      if (!IsDigits(number)) continue;
      if (family.mustBeUart && !IsRealUart(devDirectory + "/" + name)) continue;
      found.emplace_back(std::strtol(std::string(number).c_str(), nullptr, 10), name);
    }
    std::sort(found.begin(), found.end());
    for (auto& [number, name] : found) ports.push_back(std::move(name));
  }
  // The names udev gives each USB adapter by its serial number, which stay
  // the same whichever ttyUSB number the adapter gets; only links that lead
  // to a device.
  const std::string byId = devDirectory + "/" + kByIdDirectory;
  std::vector<std::string> links;
  if (DIR* ids = opendir(byId.c_str())) {
    for (dirent* entry; (entry = readdir(ids)) != nullptr;) {
      const std::string name = entry->d_name;
      struct stat target{};
      if (name == "." || name == ".." || stat((byId + "/" + name).c_str(), &target) != 0) continue;
      links.push_back(std::string(kByIdDirectory) + "/" + name);
    }
    closedir(ids);
  }
  std::sort(links.begin(), links.end());
  ports.insert(ports.end(), links.begin(), links.end());
  return ports;
}

std::string PermissionHint(const std::string& devicePath) {
  struct stat info{};
  if (stat(devicePath.c_str(), &info) != 0) return {};
  if (access(devicePath.c_str(), R_OK | W_OK) == 0) return {};
  group* owner = getgrgid(info.st_gid);
  if (owner == nullptr || owner->gr_name == nullptr) return {};
  return std::string("; to use this port, join the group ") + owner->gr_name +
         " (sudo usermod -aG " + owner->gr_name + " $USER) and log in again";
}

}  // namespace qor32
