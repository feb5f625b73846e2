#include "platform/posix/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <thread>

#include "link/PortSettings.h"
#include "platform/posix/PortName.h"
#include "platform/posix/SerialTermios.h"
#include "platform/posix/SerialTermios2.h"
#include "platform/posix/ThreadSignalWaker.h"

namespace qor32 {
namespace {

constexpr const char* kInUseText = "the device is in use by another program";
constexpr const char* kNotSerialText = "the device is not a serial device";
constexpr int kWatchedLines = TIOCM_CD | TIOCM_CTS | TIOCM_DSR;
// The kernel's "no such ioctl" code, which some drivers let through.
constexpr int kNoIoctlCommand = 515;  // ENOIOCTLCMD
// A driver's rate may differ a little from the one asked for (a divider).
constexpr unsigned kRateTolerancePercent = 3;

std::string SystemText(int error) { return std::strerror(error); }

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

ModemStatus StatusOfBits(int bits) {
  ModemStatus status;
  status.dcd = (bits & TIOCM_CD) != 0;
  status.cts = (bits & TIOCM_CTS) != 0;
  status.dsr = (bits & TIOCM_DSR) != 0;
  return status;
}

bool NoSuchIoctl(int error) {
  return error == EINVAL || error == ENOTTY || error == kNoIoctlCommand || error == EOPNOTSUPP ||
         error == ENOSYS;
}

// Refuses, before opening, a character device that sysfs says is not a tty:
// opening some devices has effects of its own (a watchdog starts counting).
// Pseudo-terminal slaves have no sysfs entry and pass; so does everything
// when sysfs is not there. Open() still checks isatty afterwards.
bool KnownNotTty(const std::string& devicePath) {
  struct stat st;
  if (stat(devicePath.c_str(), &st) != 0) return false;  // open() tells why
  if (!S_ISCHR(st.st_mode)) return true;
  const std::string link =
      fmt::format("/sys/dev/char/{}:{}/subsystem", major(st.st_rdev), minor(st.st_rdev));
  char target[PATH_MAX];
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return false;
  const std::string_view subsystem(target, static_cast<std::size_t>(n));
  const std::size_t slash = subsystem.rfind('/');
  return subsystem.substr(slash == std::string_view::npos ? 0 : slash + 1) != "tty";
}

}  // namespace

struct CSerialPort::Impl {
  serial::SavedLineSettings saved{};
  bool haveSaved = false;
  // Sticky: set once by Interrupt(), read by every call.
  std::atomic<bool> interrupted{false};
  // Wakes the thread blocked in TIOCMIWAIT, which the eventfd cannot.
  serial::CThreadSignalWaker lineWaker;
  std::mutex configMutex;  // Configure and SetRate
};

std::unique_ptr<CSerialPort> CSerialPort::Open(const std::string& devicePath, std::string* error) {
  if (KnownNotTty(devicePath)) {
    SetError(error, kNotSerialText);
    return nullptr;
  }
  const int fd = open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    // EBUSY: another program holds the device with TIOCEXCL.
    SetError(error, e == EBUSY ? kInUseText : SystemText(e));
    return nullptr;
  }
  auto fail = [&](std::string text) {
    close(fd);
    SetError(error, std::move(text));
    return nullptr;
  };
  if (!isatty(fd)) return fail(kNotSerialText);
  // TIOCEXCL keeps other programs out but not root (CAP_SYS_ADMIN passes it);
  // the lock refuses a second open through this class for everyone. The lock
  // comes first, so that a refused open leaves the device untouched.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    return fail(e == EWOULDBLOCK ? kInUseText : SystemText(e));
  }
  if (ioctl(fd, TIOCEXCL) != 0) return fail(SystemText(errno));
  auto impl = std::make_unique<Impl>();
  if (const int e = serial::SaveLineSettings(fd, impl->saved); e != 0) {
    ioctl(fd, TIOCNXCL);
    return fail(SystemText(e));
  }
  impl->haveSaved = true;
  const int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) {
    const int e = errno;
    ioctl(fd, TIOCNXCL);
    return fail(SystemText(e));
  }
  std::unique_ptr<CSerialPort> port(new CSerialPort(devicePath, fd, wakeFd));
  port->impl_ = std::move(impl);
  return port;
}

CSerialPort::CSerialPort(std::string devicePath, int fd, int wakeFd)
    : devicePath_(std::move(devicePath)), fd_(fd), wakeFd_(wakeFd) {}

CSerialPort::~CSerialPort() {
  if (fd_ >= 0) {
    if (impl_ && impl_->haveSaved) serial::RestoreLineSettings(fd_, impl_->saved);
    ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    close(fd_);
  }
  if (wakeFd_ >= 0) close(wakeFd_);
}

bool CSerialPort::Configure(const SerialSettings& settings, std::string* error) {
  std::lock_guard lock(impl_->configMutex);
  termios t;
  if (tcgetattr(fd_, &t) != 0) {
    SetError(error, "cannot read the serial settings: " + SystemText(errno));
    return false;
  }
  bool customRate = false;
  if (!serial::ApplySerialSettings(t, settings, &customRate, error)) return false;
  if (tcsetattr(fd_, TCSANOW, &t) != 0) {
    SetError(error, "cannot apply the serial settings: " + SystemText(errno));
    return false;
  }
  if (customRate) {
    if (const int e = serial::SetCustomRate(fd_, settings.baudRate); e != 0) {
      SetError(error, fmt::format("the device does not take {} baud: {}", settings.baudRate,
                                  SystemText(e)));
      return false;
    }
  }
  // tcsetattr succeeds when any part was taken; a driver that cannot do the
  // rate keeps another one.
  unsigned actual = 0;
  if (serial::GetDriverRates(fd_, nullptr, &actual) == 0) {
    const unsigned wanted = settings.baudRate;
    const unsigned difference = actual > wanted ? actual - wanted : wanted - actual;
    if (static_cast<unsigned long long>(difference) * 100 >
        static_cast<unsigned long long>(wanted) * kRateTolerancePercent) {
      SetError(error, fmt::format("the device does not take {} baud (it runs at {} baud)",
                                  wanted, actual));
      return false;
    }
  }
  // DTR and RTS on, for every handshake (with DTR/DSR this is all there is,
  // see ApplySerialSettings). A pseudo-terminal has no modem lines.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd_, TIOCMBIS, &lines);
  return true;
}

bool CSerialPort::SetRate(unsigned baudRate) {
  if (baudRate == 0) return false;
  std::lock_guard lock(impl_->configMutex);
  const speed_t speed = serial::SpeedConstantFor(baudRate);
  if (speed == B0) return serial::SetCustomRate(fd_, baudRate) == 0;
  termios t;
  if (tcgetattr(fd_, &t) != 0) return false;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  return tcsetattr(fd_, TCSANOW, &t) == 0;
}

IoResult CSerialPort::Read(std::span<std::uint8_t> buffer) {
  if (impl_->interrupted.load()) return {IoStatus::Interrupted};
  if (buffer.empty()) return {IoStatus::Ok, 0};
  for (;;) {
    if (impl_->interrupted.load()) return {IoStatus::Interrupted};
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n > 0) return {IoStatus::Ok, static_cast<std::size_t>(n)};
    // 0 comes with VMIN 0 or a hang-up: poll tells which.
    if (n < 0 && errno != EAGAIN && errno != EINTR) return {IoStatus::Failed, 0, errno};
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return {IoStatus::Failed, 0, errno};
    }
    if (fds[1].revents != 0) return {IoStatus::Interrupted};
    if (fds[0].revents & POLLNVAL) return {IoStatus::Failed, 0, EBADF};
    // A hang-up (a USB adapter that vanished, a pseudo-terminal whose other
    // end closed) stays reported with POLLIN too, and reads then give 0 for
    // ever: take what is left, else the link is gone.
    if (fds[0].revents & (POLLERR | POLLHUP)) {
      const ssize_t last = read(fd_, buffer.data(), buffer.size());
      if (last > 0) return {IoStatus::Ok, static_cast<std::size_t>(last)};
      return {IoStatus::Failed, 0, last < 0 && errno != EAGAIN && errno != EINTR ? errno : EIO};
    }
  }
}

IoResult CSerialPort::Write(std::span<const std::uint8_t> bytes) {
  if (impl_->interrupted.load()) return {IoStatus::Interrupted};
  if (bytes.empty()) return {IoStatus::Ok, 0};
  for (;;) {
    if (impl_->interrupted.load()) return {IoStatus::Interrupted};
    const ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n > 0) return {IoStatus::Ok, static_cast<std::size_t>(n)};
    if (n < 0 && errno != EAGAIN && errno != EINTR) return {IoStatus::Failed, 0, errno};
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return {IoStatus::Failed, 0, errno};
    }
    if (fds[1].revents != 0) return {IoStatus::Interrupted};
    if (fds[0].revents & POLLNVAL) return {IoStatus::Failed, 0, EBADF};
    if ((fds[0].revents & (POLLERR | POLLHUP)) && !(fds[0].revents & POLLOUT))
      return {IoStatus::Failed, 0, EIO};
  }
}

LineWaitResult CSerialPort::WaitForLineChange(ModemLine) {
  // All three lines are watched, as the port's event mask did; the line
  // thread looks only at the state of its own line afterwards.
  if (impl_->interrupted.load()) return {IoStatus::Interrupted};
  serial::CSignalWaitScope scope(impl_->lineWaker);
  if (!scope.Entered()) return {IoStatus::Interrupted};
  for (;;) {
    if (impl_->lineWaker.Woken()) return {IoStatus::Interrupted};
    if (ioctl(fd_, TIOCMIWAIT, kWatchedLines) == 0) {
      int bits = 0;
      if (ioctl(fd_, TIOCMGET, &bits) != 0) return {IoStatus::Failed, {}, errno};
      return {IoStatus::Ok, StatusOfBits(bits)};
    }
    const int e = errno;
    if (e == EINTR) continue;  // Interrupt()'s signal, or a stray one
    if (!NoSuchIoctl(e)) return {IoStatus::Failed, {}, e};
    break;
  }
  // The driver cannot wait for the lines: watch them every millisecond, if
  // it can report them at all.
  int before = 0;
  if (ioctl(fd_, TIOCMGET, &before) != 0) return {IoStatus::Unsupported};
  for (;;) {
    if (impl_->lineWaker.Woken()) return {IoStatus::Interrupted};
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int now = 0;
    if (ioctl(fd_, TIOCMGET, &now) != 0) {
      if (errno == EINTR) continue;
      return {IoStatus::Failed, {}, errno};
    }
    if ((now ^ before) & kWatchedLines) return {IoStatus::Ok, StatusOfBits(now)};
  }
}

ModemStatus CSerialPort::GetModemStatus() {
  int bits = 0;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return {};
  return StatusOfBits(bits);
}

void CSerialPort::Interrupt() {
  impl_->interrupted.store(true);
  // The eventfd stays readable: every later poll wakes at once.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
  impl_->lineWaker.Wake();
}

std::unique_ptr<IPort> CSerialPortFactory::Open(const std::string& portName, std::string* error) {
  if (std::string problem = serial::PortNameProblem(portName); !problem.empty()) {
    SetError(error, std::move(problem));
    return nullptr;
  }
  return CSerialPort::Open(DevicePathForPort(portName), error);
}

}  // namespace qor32
