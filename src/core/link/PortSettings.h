#pragma once
// The link settings that the port dialog keeps for the whole run, in the
// section "GPS Interface" of the settings store.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/IProfile.h"
#include "receiver/OncoreIdentity.h"

namespace qor32 {

inline constexpr const char* kGpsInterfaceSection = "GPS Interface";

inline constexpr std::array<unsigned, 10> kPortRates = {300,   1200,  2400,  4800,  9600,
                                                        14400, 19200, 38400, 57600, 115200};

// The rate of a rate index; an index outside the table gives 4800.
constexpr unsigned RateOfIndex(int index) {
  return index >= 0 && index < static_cast<int>(kPortRates.size()) ? kPortRates[index] : 4800;
}

struct PortSettings {
  std::string portName = "COM1";
  std::string receiverTypeName = "Search";
  int rateIndex = 4;
  int dataBitsIndex = 1;   // 0 "7 bits", 1 "8 bits"
  int handshakeIndex = 0;  // 0 None, 1 Xon/Xoff, 2 RTS/CTS, 3 DTR/DSR
  int parityIndex = 0;     // 0 None, 1 Odd, 2 Even, 3 Space, 4 Mark
  int stopBitsIndex = 0;   // 0 "1 bit", 1 "2 bits"
  int ppsLineIndex = 1;    // 0 None, 1 DCD, 2 CTS, 3 DSR, 4 the kernel PPS device
  // With ppsLineIndex 4: the kernel PPS device's name under /dev ("pps0").
  std::string ppsDevice = "pps0";
  bool minimizeInit = false;
  bool autoRestart = false;
  std::string tcpAddress;
  std::string portList;
  // The Oncore identity stated by hand for "Motorola Binary Rx Only" (the
  // identification dialog's choice); not stored in this section.
  ReceiverIdentityRecord receiverSelection;
  // The port "Simulator": the virtual receiver's model name (empty: the
  // default one).
  std::string simulatorModel;
  // Its fault schedule (see FaultSchedule.h); empty: none. A stored
  // schedule that does not parse is replaced by none and written back.
  std::string simulatorFaults;
  // The port "Replay": the capture file, played one second a cycle or as
  // fast as the program reads it.
  std::string replayFile;
  bool replayFast = false;

  unsigned BaudRate() const { return RateOfIndex(rateIndex); }
  // The interface type of receiverTypeName; an unknown name gives "Search".
  int InterfaceType() const;

  // Reads the stored values, then puts the port list, the port and the type
  // right as the port dialog does when it is created, writing back what it
  // changed. probePorts finds the serial ports when none are stored.
  using PortProbe = std::function<std::vector<std::string>()>;
  void Load(IProfile& profile, const PortProbe& probePorts = {});
  void Save(IProfile& profile) const;
  // Puts the port list, the port and the type right (see Load).
  void Normalise(IProfile& profile, const PortProbe& probePorts);
};

// "/dev/" and the port name: "ttyUSB0" opens "/dev/ttyUSB0".
std::string DevicePathForPort(const std::string& portName);

// The link as the user chose it, for messages: "/dev/ttyUSB0",
// "TCP/IP 127.0.0.1:9761", "Simulator M12+", "Replay FILE".
std::string PortDescription(const PortSettings& settings);

// Whether the two settings name the same link, so that the port open now
// can stay open: the same port, and for it the same TCP address, virtual
// receiver (and the line its 1PPS is wired to), capture and pace, and the
// same kernel PPS device.
bool SameLink(const PortSettings& a, const PortSettings& b);

}  // namespace qor32
