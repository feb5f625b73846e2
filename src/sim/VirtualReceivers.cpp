#include "sim/VirtualReceivers.h"

#include <algorithm>
#include <cctype>

#include "sim/CmcReceiver.h"
#include "sim/NmeaReceivers.h"
#include "sim/OncoreReceiver.h"

namespace qor32::sim {

const VirtualReceiverModel kVirtualReceiverModels[15] = {
    {"M12+", "12-channel Oncore M12+ timing receiver, T-RAIM", "Motorola Binary",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<COncoreReceiver>(kOncoreM12Plus); }},
    {"M12", "12-channel Oncore M12, no T-RAIM", "Motorola Binary",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<COncoreReceiver>(kOncoreM12); }},
    {"M12M", "12-channel Oncore M12M timing receiver, T-RAIM", "Motorola Binary",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<COncoreReceiver>(kOncoreM12M); }},
    {"UT+", "8-channel Oncore UT+ timing receiver, T-RAIM", "Motorola Binary",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<COncoreReceiver>(kOncoreUtPlus); }},
    {"VP", "6-channel Oncore VP, T-RAIM", "Motorola Binary",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<COncoreReceiver>(kOncoreVp); }},
    {"M12+/NMEA", "12-channel Oncore M12+ switched to NMEA, 4800 bit/s", "Motorola NMEA",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<COncoreReceiver>(kOncoreM12Plus, true); }},
    {"Garmin", "Garmin NMEA sensor, 4800 bit/s", "Garmin NMEA",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<CGarminReceiver>(4800); }},
    {"Garmin/9600", "Garmin NMEA sensor, 9600 bit/s", "Garmin NMEA",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<CGarminReceiver>(9600); }},
    {"Garmin18x", "Garmin GPS 18x sensor, 4800 bit/s: fix mode A or 3 only, $PGRMI \"A\" a cold start",
     "Garmin NMEA",
     []() -> std::unique_ptr<IVirtualReceiver> {
       return std::make_unique<CGarminReceiver>(4800, GarminModel::Gps18x);
     }},
    {"NMEA", "Generic NMEA receiver, 4800 bit/s", "Generic NMEA",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<CGenericNmeaReceiver>(4800); }},
    {"GNSS", "NMEA receiver of four systems (GPS, GLONASS, Galileo, BeiDou), 30 in view, 38400 bit/s",
     "Generic NMEA",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<CMultiGnssReceiver>(38400); }},
    {"Superstar", "CMC Superstar II, binary, 9600 bit/s", "CMC Allstar/Superstar",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<CCmcReceiver>(true); }},
    {"Superstar/19200", "CMC Superstar II, binary, set to 19200 bit/s", "CMC Allstar/Superstar",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<CCmcReceiver>(true, 19200); }},
    {"Superstar/password", "CMC Superstar II, binary, 9600 bit/s, given a link password of its own",
     "CMC Allstar/Superstar",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<CCmcReceiver>(true, 9600, "QR32-907"); }},
    {"Allstar", "CMC Allstar, binary, 9600 bit/s", "CMC Allstar/Superstar",
     []() -> std::unique_ptr<IVirtualReceiver> { return std::make_unique<CCmcReceiver>(false); }},
};

const VirtualReceiverModel& DefaultVirtualReceiver() { return kVirtualReceiverModels[0]; }

const VirtualReceiverModel* FindVirtualReceiver(std::string_view name) {
  auto lower = [](unsigned char c) { return std::tolower(c); };
  for (const auto& model : kVirtualReceiverModels) {
    if (std::ranges::equal(model.name, name, {}, lower, lower)) return &model;
  }
  return nullptr;
}

std::string VirtualReceiverNames() {
  std::string names;
  for (const auto& model : kVirtualReceiverModels) {
    if (!names.empty()) names += ", ";
    names += model.name;
  }
  return names;
}

std::unique_ptr<IVirtualReceiver> MakeVirtualReceiver(const VirtualReceiverModel& model) { return model.make(); }

unsigned ListeningRate(const VirtualReceiverModel& model) {
  auto receiver = model.make();
  receiver->Restart();
  return receiver->Listening().baudRate;
}

}  // namespace qor32::sim
