#include "platform/posix/PortName.h"

#include <string_view>

namespace qor32::serial {
namespace {

constexpr std::size_t kMaxPortNameLength = 255;

bool AllowedCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '+' || c == '-' || c == '/' ||
         c == ':';  // as in /dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0
}

}  // namespace

std::string PortNameProblem(const std::string& portName) {
  if (portName.empty()) return "no port name is set";
  if (portName.size() > kMaxPortNameLength) return "the port name is too long";
  for (char c : portName)
    if (!AllowedCharacter(c))
      return "the port name may hold only letters, digits and _ . + - : /";
  if (portName.front() == '/') return "the port name must be a name under /dev, not a path";
  std::string_view rest = portName;
  for (;;) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    if (component.empty() || component == "." || component == "..")
      return "the port name must be a name under /dev, without empty, \".\" or \"..\" parts";
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return {};
}

}  // namespace qor32::serial
