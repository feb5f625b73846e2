#pragma once
// Virtual receivers that speak NMEA 0183 only.
//
// Garmin sensor (GPS 18 class), 8N1 at 4800 bit/s unless made for another
// rate:
//   Sent:      GPRMC, GPGGA, GPGSA, GPGSV, PGRME and PGRMV every second,
//              PGRMT once a minute (and GPGLL, GPVTG when enabled).
//   Answers:   "$PGRMC" (set, or "$PGRMCE" to ask) with the configuration in
//              force as "$PGRMC"; "$PGRMI" (or "$PGRMIE") with "$PGRMI";
//              "$PGRMO" (one sentence on or off, 2 all off, 3 all on, 4
//              the factory set) is taken without an answer, as the
//              sensor's manuals describe it (GPS 18x Technical
//              Specifications, 190-00879-08 Rev. B, 4.1.5).
//   Keeps:     the configuration, the enabled sentences and the rate across
//              a power cycle, as the sensor's memory does; a new rate asked
//              by "$PGRMC" takes effect at the next power-on. Fix mode "2"
//              holds the altitude given in "$PGRMC".
//   Not done:  the almanac ("$PGRMO,GPALM,1"), the binary mode, PGRMC1,
//              PGRMF, PGRMM, PGRMB.
//
// Generic receiver, 8N1 at 4800 bit/s unless made for another rate:
//   Sent:      GPRMC, GPGGA, GPGSA, GPGSV and GPZDA every second.
//   Answers:   nothing; what it hears is only recorded by its port.
//
// Receiver of four systems (GPS, GLONASS, Galileo, BeiDou) in NMEA 4.10, as
// the multi-GNSS modules of today send it by default, 8N1 at 38400 bit/s
// (u-blox M9 Receiver Description and Protocol Specification, "NMEA
// protocol": talker "GN" for the solution of several systems, one GSA per
// system with the NMEA 4.10 system id 1 to 4, the GSV of each system from
// its own talker with the signal id after the last group; some 1100 bytes a
// second, more than 9600 bit/s carry):
//   Sent:      GNRMC, GNGGA, GNGSA x4, GPGSV, GLGSV, GAGSV, GBGSV, GNZDA
//              every second; 30 satellites in view when the sky has them
//              (the highest of each system: GPS 9, the others 7), the
//              GLONASS satellites numbered 65-96 as those modules number
//              them.
//   Answers:   nothing.

#include <array>
#include <string>

#include "sim/SimSolver.h"
#include "sim/VirtualReceiver.h"

namespace qor32::sim {

enum GarminSentence {
  kGarminRmc, kGarminGga, kGarminGsa, kGarminGsv, kGarminGll, kGarminVtg, kGarminPgrme, kGarminPgrmt,
  kGarminPgrmv, kGarminSentenceCount
};

struct GarminConfig {
  char fixMode = 'A';          // 'A' automatic, '2' 2-D with the altitude below, '3' 3-D only
  double altitudeM = 0;        // above mean sea level, for 2-D
  int datum = 100;             // WGS 84
  char differentialMode = 'A';
  int baudCode = 3;            // 1 1200, 2 2400, 3 4800, 4 9600, 5 19200
  int velocityFilter = 1;
  int ppsMode = 2;             // 1 none, 2 1 Hz
  int ppsLength = 0;           // (n + 1) * 20 ms
  int deadReckoningS = 30;
};

// The sensor generations differ where the program meets them: the GPS 18
// and 16 take fix mode 2 (2-D, the altitude given) and read "A" in $PGRMI
// as an auto-locate (GPS 18 Technical Specifications 190-00307-00 Rev. D,
// 4.1.2, 4.1.3); the GPS 18x and 16x take fix mode A or 3 only, answer
// anything else with the settings in force, and read "A" in $PGRMI as a
// cold start (GPS 18x Technical Specifications 190-00879-08 Rev. B, 4.1.2,
// 4.1.3).
enum class GarminModel { Gps18, Gps18x };

class CGarminReceiver : public IVirtualReceiver {
 public:
  explicit CGarminReceiver(unsigned baudRate = 4800, GarminModel model = GarminModel::Gps18);

  SerialSettings Listening() const override;
  void Restart() override;
  std::vector<std::string> OnSecond(const SimMoment& moment) override;
  std::vector<SimReply> Receive(std::string_view bytes, const SimMoment& moment) override;
  bool PpsOutput(const SimMoment& moment) const override;

  const GarminConfig& Config() const { return config_; }
  bool Enabled(GarminSentence sentence) const { return enabled_[sentence]; }
  const SimSolution& LastSolution() const { return solution_; }
  // Cold starts ("$PGRMI" with "A" on an 18x, or a unit reset).
  int ColdStarts() const { return coldStarts_; }

 private:
  std::string Reply(const std::string& line);
  std::string ConfigSentence() const;
  bool ApplyConfig(const std::vector<std::string>& fields);

  unsigned rate_;
  GarminModel model_;
  GarminConfig config_;
  std::array<bool, kGarminSentenceCount> enabled_{};
  CSimSolver solver_;
  SimSolution solution_;
  std::string lastInit_;  // the last "$PGRMI" taken, as echoed
  int coldStarts_ = 0;
  std::string input_;
};

class CGenericNmeaReceiver : public IVirtualReceiver {
 public:
  explicit CGenericNmeaReceiver(unsigned baudRate = 4800) : rate_(baudRate) {}

  SerialSettings Listening() const override;
  void Restart() override;
  std::vector<std::string> OnSecond(const SimMoment& moment) override;
  std::vector<SimReply> Receive(std::string_view, const SimMoment&) override { return {}; }

  const SimSolution& LastSolution() const { return solution_; }

 private:
  unsigned rate_;
  CSimSolver solver_;
  SimSolution solution_;
};

class CMultiGnssReceiver : public IVirtualReceiver {
 public:
  explicit CMultiGnssReceiver(unsigned baudRate = 38400);

  SerialSettings Listening() const override;
  void Restart() override;
  std::vector<std::string> OnSecond(const SimMoment& moment) override;
  std::vector<SimReply> Receive(std::string_view, const SimMoment&) override { return {}; }

 private:
  unsigned rate_;
  CSimSolver solver_;
  SimSolution solution_;
  // The other systems' skies: their own orbits, above the same site.
  CSkyModel glonass_, galileo_, beidou_;
};

}  // namespace qor32::sim
