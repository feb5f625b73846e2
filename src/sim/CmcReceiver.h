#pragma once
// A CMC receiver in its binary protocol: the Superstar II (identification
// device type 3) or the older Allstar (device type 0), 8N1 at 9600 bit/s
// (or the rate it was made for).
//
// Sent:      message 20 (navigation), 33 (channel status) and 113 (timing
//            status) every second from power-on; 45 (identification) and 43
//            (DGPS status, always "off") on request; 126 acknowledges each
//            configuration message taken.
// Requests:  a frame with an output message's id and no data asks for that
//            message once; the same id with bit 7 set (0x94, 0xA1, 0xF1,
//            0xAB, 0xAD) asks for it every second.
// Taken:     69 (cable delay and T-RAIM set-up; the pulse moves by the
//            delay), 80 (position: see the codes below), 81 (elevation mask,
//            a float in radians), 103 (time, taken and ignored: the receiver
//            has the sky's), 0x54 / 0xD4 (tropospheric model on / off). 80,
//            103 and 0x54 / 0xD4 need the link password.
// Not sent:  6, 21, 23, 48, 49, 50, 51 and the other messages: their
//            requests are heard and left unanswered. A frame whose sum or
//            complement is wrong is not heard at all (as "01 32 CD 00 00",
//            whose extra byte puts its sum one byte off).
//
// Message 80's data: eight bytes, then height, latitude and longitude as
// doubles (metres, radians). The eight bytes are the hold code (the first six
// characters of the link password) and the bytes 1, 0 to hold the position
// given; the link password to set the position without holding it, or, with
// all 24 bytes 0xFF, to release the hold.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "receiver/RxModeSettings.h"
#include "sim/SimSolver.h"
#include "sim/VirtualReceiver.h"

namespace qor32::sim {

// The receiver's factory link password, the one the program's setting
// defaults to.
inline constexpr std::string_view kCmcLinkPassword = kDefaultCmcLinkPassword;
inline constexpr std::string_view kCmcHoldCode = kCmcLinkPassword.substr(0, 6);

struct CmcSettings {
  std::array<bool, 128> everySecond{};  // by message id
  double elevationMaskDeg = 5;
  bool hold = false;
  SimPosition holdPosition;
  bool tropospheric = true;
  std::uint32_t cableDelayNs = 0;
  int ppsOffsetSteps = 0;  // the edge comes this many 100 ms after the second
  int traimMode = 0;      // 0 off, 3 conditioned 1PPS
  int traimLimit10ns = 0;
};

class CCmcReceiver : public IVirtualReceiver {
 public:
  // rate: the port's rate, 9600 from the factory, any of 300 to 38400 after
  // a message 72 (gpsd, drivers/driver_superstar2.c). password: the link
  // password the unit was given (its factory one unless changed): commands
  // that carry another are not acknowledged.
  explicit CCmcReceiver(bool superstar = true, unsigned rate = 9600,
                        std::string_view password = kCmcLinkPassword);

  SerialSettings Listening() const override;
  void Restart() override;
  std::vector<std::string> OnSecond(const SimMoment& moment) override;
  std::vector<SimReply> Receive(std::string_view bytes, const SimMoment& moment) override;
  std::int64_t PpsShiftNs() const override {
    return settings_.ppsOffsetSteps * 100'000'000LL - static_cast<std::int64_t>(settings_.cableDelayNs);
  }

  const CmcSettings& Settings() const { return settings_; }
  const SimSolution& LastSolution() const { return solution_; }
  bool Superstar() const { return superstar_; }

  static constexpr std::uint8_t kAck = 126;

 private:
  void Solve(const SimMoment& moment);
  std::string Message(int id, const SimMoment& moment) const;
  std::string Navigation(const SimMoment& moment) const;    // 20
  std::string ChannelStatus() const;                         // 33
  std::string DgpsStatus() const;                            // 43
  std::string Identification() const;                       // 45
  std::string TimingStatus(const SimMoment& moment) const;   // 113
  std::string Handle(std::uint8_t id, std::string_view data, const SimMoment& moment);

  const bool superstar_;
  const unsigned rate_;
  const std::string password_;
  CmcSettings settings_;
  CSimSolver solver_;
  SimSolution solution_;
  bool solved_ = false;
  std::string input_;
};

}  // namespace qor32::sim
