#pragma once
// A pseudo-terminal pair for the serial port tests: the port opens the slave
// by its path, the test plays the receiver on the master.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>

namespace qor32::test {

struct Pty {
  int master = -1;
  int slave = -1;  // kept open: tcgetattr reads the settings through it
  std::string slavePath;

  Pty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    slavePath = ptsname(master);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool Ok() const { return master >= 0 && slave >= 0 && !slavePath.empty(); }
  // "pts/3", as the port dialog would name it.
  std::string PortName() const { return slavePath.substr(std::string("/dev/").size()); }

  bool Send(const std::string& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      pollfd p{master, POLLOUT, 0};
      if (poll(&p, 1, 5000) <= 0) return false;
    }
    return true;
  }

  // What the port wrote, until n bytes have come or the time is up.
  std::string Receive(std::size_t n,
                      std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    while (got.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      const ssize_t r = read(master, buffer, sizeof buffer);
      if (r > 0) got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
  }
};

// Waits until the thread tid sits in one of the given system calls (read
// from /proc), so that a test wakes a call that is really blocked. Returns
// false when that cannot be seen within the bound.
inline bool WaitUntilInSyscall(pid_t tid, std::initializer_list<long> calls,
                               std::chrono::milliseconds bound = std::chrono::seconds(5)) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream file(path);
    long call = -1;
    if (file >> call)
      for (long wanted : calls)
        if (call == wanted) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

}  // namespace qor32::test
