#include "platform/posix/SerialPort.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "link/PortSettings.h"
#include "platform/posix/SerialTermios.h"
#include "platform/posix/SerialTermios2.h"
#include "platform/PtyFixture.h"

namespace qor32 {
namespace {

using namespace std::chrono_literals;
using test::Pty;

// BOTHER of <asm/termbits.h>, which cannot be included next to <termios.h>.
constexpr speed_t kBother = 0010000;

std::initializer_list<long> PollCalls() {
#ifdef SYS_poll
  static const std::initializer_list<long> calls = {SYS_poll, SYS_ppoll};
#else
  static const std::initializer_list<long> calls = {SYS_ppoll};
#endif
  return calls;
}

class SerialPortTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Ok());
    std::string error;
    port_ = CSerialPort::Open(pty_.slavePath, &error);
    ASSERT_NE(port_, nullptr) << error;
  }

  termios SlaveSettings() const {
    termios t{};
    EXPECT_EQ(tcgetattr(pty_.slave, &t), 0);
    return t;
  }
  unsigned DriverRate() const {
    unsigned rate = 0;
    EXPECT_EQ(serial::GetDriverRates(port_->Descriptor(), nullptr, &rate), 0);
    return rate;
  }
  void Configure(const SerialSettings& settings) {
    std::string error;
    ASSERT_TRUE(port_->Configure(settings, &error)) << error;
  }

  Pty pty_;
  std::unique_ptr<CSerialPort> port_;
};

TEST_F(SerialPortTest, NineSixHundredEightNOneReadsBackFromTheDevice) {
  Configure({.baudRate = 9600, .dataBits = 8, .parity = 0, .stopBits = 0, .handshake = 0});
  const termios t = SlaveSettings();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(cfgetispeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & PARENB, 0u);
  EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(DriverRate(), 9600u);
}

TEST_F(SerialPortTest, EveryRateOfThePortDialogIsSetIncludingFourteenFourHundred) {
  for (unsigned rate : kPortRates) {
    SCOPED_TRACE(rate);
    Configure({.baudRate = rate});
    EXPECT_EQ(DriverRate(), rate);  // TCGETS2, which a pty keeps as given
    const termios t = SlaveSettings();
    if (rate == 14400) {
      EXPECT_EQ(cfgetospeed(&t), kBother);  // no B14400
    } else {
      EXPECT_EQ(cfgetospeed(&t), serial::SpeedConstantFor(rate));
    }
  }
}

TEST_F(SerialPortTest, SetRateChangesOnlyTheRate) {
  Configure({.baudRate = 4800, .parity = 1, .stopBits = 2, .handshake = 2});
  const termios before = SlaveSettings();
  for (unsigned rate : {14400u, 9600u, 14400u, 115200u, 300u}) {
    SCOPED_TRACE(rate);
    ASSERT_TRUE(port_->SetRate(rate));
    EXPECT_EQ(DriverRate(), rate);
    const termios after = SlaveSettings();
    const tcflag_t notRate = ~static_cast<tcflag_t>(CBAUD | CIBAUD);
    EXPECT_EQ(after.c_cflag & notRate, before.c_cflag & notRate);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
  }
  EXPECT_FALSE(port_->SetRate(0));
}

// What the device keeps of the line flags. A pty takes every flag except the
// character size and PARENB (the kernel forces CS8 and no parity on it); the
// full table, those included, is in SerialTermiosTest.
TEST_F(SerialPortTest, ParityStopBitsAndHandshakeReachTheDevice) {
  struct Row {
    SerialSettings settings;
    tcflag_t cflags;  // of PARODD CMSPAR CSTOPB CRTSCTS
    tcflag_t iflags;  // of IXON IXOFF INPCK
  };
  const Row rows[] = {
      {{.parity = 0}, 0, 0},
      {{.parityEnabled = true, .parity = 1}, PARODD, INPCK},
      {{.parityEnabled = true, .parity = 2}, 0, INPCK},
      {{.parityEnabled = true, .parity = 3}, PARODD | CMSPAR, INPCK},
      {{.parityEnabled = false, .parity = 4}, CMSPAR, 0},
      {{.stopBits = 2}, CSTOPB, 0},
      {{.handshake = 1}, 0, IXON | IXOFF},
      {{.handshake = 2}, CRTSCTS, 0},
      {{.handshake = 3}, 0, 0},  // DTR/DSR: none, with DTR raised
      {{.handshake = 0}, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "parity " << row.settings.parity << " stop "
                                    << row.settings.stopBits << " handshake "
                                    << row.settings.handshake);
    Configure(row.settings);
    const termios t = SlaveSettings();
    EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR | CSTOPB | CRTSCTS), row.cflags);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK), row.iflags);
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);
  }
}

TEST_F(SerialPortTest, SettingsWithoutATermiosFormAreRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(port_->Configure({.dataBits = 5}, &error));
  EXPECT_NE(error.find("data bits"), std::string::npos) << error;
  EXPECT_FALSE(port_->Configure({.stopBits = 1}, &error));
  EXPECT_NE(error.find("1.5 stop bits"), std::string::npos) << error;
}

TEST_F(SerialPortTest, BytesGoBothWaysUnchanged) {
  Configure({.baudRate = 9600});
  // Every byte value: CR, XON, XOFF, ^C and DEL must pass as they are.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string in = all + all + "$GPGGA,1\r\n";

  ASSERT_TRUE(pty_.Send(in));
  std::string got;
  std::vector<std::uint8_t> buffer(2048);
  while (got.size() < in.size()) {
    IoResult r = port_->Read(buffer);
    ASSERT_EQ(r.status, IoStatus::Ok);
    ASSERT_GT(r.count, 0u);
    got.append(reinterpret_cast<const char*>(buffer.data()), r.count);
  }
  EXPECT_EQ(got, in);

  const std::string out = all + "@@Ea\r\n";
  std::size_t written = 0;
  while (written < out.size()) {
    IoResult w = port_->Write(std::span(reinterpret_cast<const std::uint8_t*>(out.data()) + written,
                                        out.size() - written));
    ASSERT_EQ(w.status, IoStatus::Ok);
    written += w.count;
  }
  EXPECT_EQ(pty_.Receive(out.size()), out);
}

TEST_F(SerialPortTest, ASecondOpenOfTheSameDeviceIsRefusedEvenForRoot) {
  std::string error;
  auto second = CSerialPort::Open(pty_.slavePath, &error);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(error, "the device is in use by another program");

  port_.reset();  // closing drops the lock
  auto third = CSerialPort::Open(pty_.slavePath, &error);
  EXPECT_NE(third, nullptr) << error;
}

TEST_F(SerialPortTest, ClosingRestoresTheSettingsFoundAtOpening) {
  port_.reset();
  termios original = SlaveSettings();
  ASSERT_NE(original.c_lflag & ICANON, 0u);  // a fresh pty is cooked
  std::string error;
  port_ = CSerialPort::Open(pty_.slavePath, &error);
  ASSERT_NE(port_, nullptr) << error;
  Configure({.baudRate = 14400, .stopBits = 2, .handshake = 2});
  port_.reset();
  const termios restored = SlaveSettings();
  EXPECT_EQ(restored.c_cflag, original.c_cflag);
  EXPECT_EQ(restored.c_iflag, original.c_iflag);
  EXPECT_EQ(restored.c_lflag, original.c_lflag);
  EXPECT_EQ(restored.c_oflag, original.c_oflag);
}

TEST_F(SerialPortTest, InterruptWakesABlockedReadAndStaysSet) {
  Configure({.baudRate = 9600});
  std::atomic<pid_t> tid{0};
  auto read = std::async(std::launch::async, [&] {
    tid = gettid();
    std::vector<std::uint8_t> buffer(2048);
    return port_->Read(buffer);
  });
  while (tid == 0) std::this_thread::yield();
  EXPECT_TRUE(test::WaitUntilInSyscall(tid, PollCalls()));

  const auto start = std::chrono::steady_clock::now();
  port_->Interrupt();
  if (read.wait_for(1s) != std::future_status::ready) {
    pty_.Send("x");  // let the thread go before failing
    FAIL() << "Read was not woken within a second";
  }
  EXPECT_EQ(read.get().status, IoStatus::Interrupted);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

  // Sticky: later calls return at once, even with bytes waiting.
  ASSERT_TRUE(pty_.Send("abc"));
  std::vector<std::uint8_t> buffer(16);
  EXPECT_EQ(port_->Read(buffer).status, IoStatus::Interrupted);
  const std::uint8_t byte = 'A';
  EXPECT_EQ(port_->Write(std::span(&byte, 1)).status, IoStatus::Interrupted);
  EXPECT_EQ(port_->WaitForLineChange(ModemLine::Dcd).status, IoStatus::Interrupted);
}

TEST_F(SerialPortTest, InterruptWakesAWriteWaitingForRoomInTheDevice) {
  Configure({.baudRate = 9600});
  // The writer fills the pty until it takes nothing more (the master reads
  // nothing) and so ends up waiting in poll. The pty frees room in the
  // background for a while, so the writer keeps writing until then.
  const std::string chunk(4096, 'F');
  std::atomic<pid_t> tid{0};
  std::atomic<std::size_t> filled{0};
  auto write = std::async(std::launch::async, [&] {
    tid = gettid();
    for (;;) {
      IoResult r = port_->Write(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()),
                                          chunk.size()));
      if (r.status != IoStatus::Ok) return r;
      filled += r.count;
    }
  });
  while (tid == 0) std::this_thread::yield();
  EXPECT_TRUE(test::WaitUntilInSyscall(tid, PollCalls()));

  const auto start = std::chrono::steady_clock::now();
  port_->Interrupt();
  if (write.wait_for(1s) != std::future_status::ready) {
    pty_.Receive(filled + 1, 2s);  // let the thread go before failing
    FAIL() << "Write was not woken within a second";
  }
  EXPECT_EQ(write.get().status, IoStatus::Interrupted);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST_F(SerialPortTest, APtyHasNoModemLinesToWaitFor) {
  for (ModemLine line : {ModemLine::Dcd, ModemLine::Cts, ModemLine::Dsr}) {
    EXPECT_EQ(port_->WaitForLineChange(line).status, IoStatus::Unsupported);
  }
  const ModemStatus status = port_->GetModemStatus();
  EXPECT_FALSE(status.dcd || status.cts || status.dsr);
}

// The far end of a pseudo-terminal closed (a simulator that ended), as a
// USB adapter that vanished: the hang-up fails the read, and every later
// read fails at once rather than spinning on reads of nothing.
TEST_F(SerialPortTest, AHangUpFailsTheLink) {
  Configure(SerialSettings{});
  close(pty_.master);
  pty_.master = -1;
  std::uint8_t buffer[64];
  for (int i = 0; i < 2; ++i) {
    const IoResult read = port_->Read(buffer);
    EXPECT_EQ(read.status, IoStatus::Failed);
    EXPECT_EQ(read.error, EIO);
  }
}

TEST(SerialPortOpenTest, FailuresCarryTheSystemsTextOrAClearReason) {
  std::string error;
  EXPECT_EQ(CSerialPort::Open("/dev/qor32-no-such-device", &error), nullptr);
  EXPECT_EQ(error, "No such file or directory");
  // Not a tty: refused from sysfs before opening, or by isatty after.
  EXPECT_EQ(CSerialPort::Open("/dev/null", &error), nullptr);
  EXPECT_EQ(error, "the device is not a serial device");
  EXPECT_EQ(CSerialPort::Open("/proc/self/status", &error), nullptr);
  EXPECT_EQ(error, "the device is not a serial device");
}

}  // namespace
}  // namespace qor32
