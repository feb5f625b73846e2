#pragma once
// Oncore receivers of three generations, each with the messages and the
// command set of its own:
//
//   12 channels (M12 class: M12, M12+, M12M)
//     Sent:      Ha every second, Bb as the sky changes; on request Hb, Hn
//                (T-RAIM models), Eg (its first eight channels), Bo, Cj,
//                Cf, Cg, Gj, Ia and the echoes of Ga Gb Gc Gd Ge Gf Gk, Ag
//                AP Aq Am As Au Aw Ay Az AQ.
//   8 channels (UT/UT+ class)
//     Sent:      Ea every second, Bb as the sky changes; on request Ek, En
//                (T-RAIM), Eg, Bj, Bo, Cj, Cf, Cg, Fa and the echoes of Aa
//                Ab Ac Ad Ae Af Ag Ah Aj Am AP Aq Ar As At Au Av Aw Ax Ay Az
//                AB AE.
//   6 channels (VP class)
//     Sent:      Ba every second, Bb as the sky changes; on request Bk, Bn
//                (T-RAIM), Bg, Bj, Bo, Cj, Cf, Cg, Ca and the same echoes as
//                the 8-channel class (At 2, the site survey, excepted).
//
// Not sent by any: the other generations' messages (each generation hears
// them, by their lengths, and stays silent), Bh/Ce (no DGPS), the ephemeris
// output (Bi is heard and ignored), Bl, Bd, Ai, Ak, Al, An, AS, the almanac
// and ephemeris messages, the GNSS module commands (S, T and W classes) and
// the LORAN mode ("@@Ci" 2 is ignored). The 100 PPS pulse mode is echoed but
// the line keeps one pulse a second.
//
// Input is read once a second, at one moment of the second, and the replies
// queue behind that second's output (Motorola's M12+ Timing Oncore User's
// Guide: commands are processed once per second): a reply comes up to
// about two seconds after its command, as from the hardware.
//
// "@@Ci" 1 switches to NMEA at 4800 bit/s: "$PMOTG,xxx,rrrr" sets the rate
// of GGA, GLL, GSA, GSV, RMC, VTG and ZDA in seconds (0000 off) and
// "$PMOTG,FOR,0" switches back to binary at 9600 bit/s.
//
// Unlike the hardware, which stays silent after power-on until told what to
// send, these start with their position message every second and "@@Bb" on
// change, so that the program shows a live receiver before it has set one
// up (and "Rx Only" has something to listen to).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/SimSolver.h"
#include "sim/VirtualReceiver.h"

namespace qor32::sim {

enum class OncoreGeneration { Six = 6, Eight = 8, Twelve = 12 };

// One model: its generation and what its identification reply says.
struct OncoreModel {
  OncoreGeneration generation;
  bool traim;
  const char* copyright;  // the years of the copyright line
  const char* softwarePart;
  const char* version;
  const char* revision;
  const char* date;
  const char* modelNumber;  // its first characters name the model
};

inline constexpr OncoreModel kOncoreM12{OncoreGeneration::Twelve, false, "1991-2000", "61-G10202A",
                                        "1", "3", "MAY 15 2000", "P121T12T11"};
inline constexpr OncoreModel kOncoreM12Plus{OncoreGeneration::Twelve, true, "1991-2003", "61-G10268A",
                                            "2", "1", "JAN 08 2003", "P283T12T11"};
inline constexpr OncoreModel kOncoreM12M{OncoreGeneration::Twelve, true, "1991-2005", "61-G10314A",
                                         "3", "0", "JUN 11 2005", "P325T12T11"};
inline constexpr OncoreModel kOncoreUtPlus{OncoreGeneration::Eight, true, "1991-1999", "98-P36830P",
                                           "3", "1", "JUL 20 1999", "R5122U1124"};
inline constexpr OncoreModel kOncoreVp{OncoreGeneration::Six, true, "1991-1996", "98-P39133P",
                                       "10", "0", "APR 25 1996", "B4121P1115"};

// The NMEA sentences of the receiver in NMEA mode, in sending order.
enum OncoreNmeaSentence { kNmeaGga, kNmeaGll, kNmeaGsa, kNmeaGsv, kNmeaRmc, kNmeaVtg, kNmeaZda, kNmeaCount };

struct OncoreSettings {
  // Seconds between messages; 0 is off.
  int positionRate = 1;       // Ha, Ea or Ba
  int shortPositionRate = 0;  // Hb
  int dopRate = 0;            // Ek, Bk
  int measurementRate = 0;    // Eg, Bg
  int traimRate = 0;          // Hn, En, Bn
  bool bbOnChange = true;
  bool idle = false;          // "@@Cg" 0, and after a self test
  bool nmea = false;          // talking NMEA since "@@Ci" 1
  std::array<int, kNmeaCount> nmeaRates{1, 0, 1, 1, 1, 0, 0};
  int elevationMask = 10;     // degrees
  int positionControl = 0;    // 0 normal, 1 position hold, 2 altitude hold, 3 survey
  int timeMode = 1;           // 0 GPS, 1 UTC
  int epochOffsetMs = 0;      // "@@Ax"
  std::int32_t ppsOffsetNs = 0;
  std::uint32_t cableDelayNs = 0;
  int pulseMode = 0;          // 0 1PPS, 1 100PPS
  int corrections = 3;
  std::uint32_t ignoredSatellites = 0;  // bit n-1: PRN n
  int positionFilter = 1;
  int ppsControl = 1;         // 0 off, 1 always, 2 with a satellite, 3 when T-RAIM passes
  int ppsSync = 0;            // 0 UTC, 1 GPS
  int traimEnabled = 0;
  int traimLimit = 10;        // units of 100 ns
  // Selections of the 8- and 6-channel command set.
  int fixMode = 1;            // "@@Ar": 0 best 4, 1 all in view
  int satelliteSelection = 0; // "@@Ah"
  int xdop = 1;               // "@@Aj": PDOP
  int applicationType = 4;    // "@@AB": static
  int alignToMinute = 0;      // "@@AE"
  std::string idTag = "SIM012";
  // Position hold ("@@As"); the site until it is set.
  bool holdSet = false;
  std::int32_t holdLatitudeMas = 0, holdLongitudeMas = 0, holdHeightCm = 0;
  int holdHeightType = 0;
  std::int32_t altitudeHoldCm = 0;
  int altitudeHoldType = 0;
  // Position estimate ("@@Ga", "@@Ad"/"@@Ae"/"@@Af").
  std::int32_t estimateLatitudeMas = 0, estimateLongitudeMas = 0, estimateHeightCm = 0;
  int estimateHeightType = 0;
  // GMT offset ("@@Gb", "@@Ab"): sign 0 or 0xFF, hours, minutes. The times
  // of the position messages are shifted by it.
  int gmtSign = 0, gmtHours = 0, gmtMinutes = 0;
};

class COncoreReceiver : public IVirtualReceiver {
 public:
  explicit COncoreReceiver(const OncoreModel& model = kOncoreM12Plus, bool startInNmea = false);

  SerialSettings Listening() const override;
  void Restart() override;
  void PowerRestored() override;
  std::vector<std::string> OnSecond(const SimMoment& moment) override;
  std::vector<SimReply> Receive(std::string_view bytes, const SimMoment& moment) override;
  bool ReadsInputOncePerSecond() const override { return true; }
  std::int64_t PpsShiftNs() const override;
  bool PpsOutput(const SimMoment& moment) const override;

  const OncoreModel& Model() const { return model_; }
  int ChannelCount() const { return static_cast<int>(model_.generation); }
  const OncoreSettings& Settings() const { return settings_; }
  const SimSolution& LastSolution() const { return solution_; }
  bool HasTraim() const { return model_.traim; }

  // Auto-survey averages this many fixes, then holds the position.
  static constexpr int kSurveyFixes = 10000;

 private:
  using Handler = std::string (COncoreReceiver::*)(std::string_view payload, const SimMoment&);
  struct Command {
    char id[3];
    int payloadLength;
    unsigned generations;  // bits: 1 twelve, 2 eight, 4 six channels
    Handler handler;       // null: heard and ignored
  };
  static const Command kCommands[];
  static const Command* FindCommand(std::string_view id);
  bool Speaks(const Command& command) const;

  SolverSettings SolverSettingsNow() const;
  void Solve(const SimMoment& moment);
  void EnsureSolution(const SimMoment& moment);
  std::vector<SimReply> ReceiveBinary(const SimMoment& moment);
  std::vector<SimReply> ReceiveNmea(const SimMoment& moment);
  std::vector<std::string> NmeaOutput(const SimMoment& moment) const;
  CivilTime ReportedPositionTime(const SimMoment& moment) const;
  int SignalOf(const SimChannel& channel) const;

  // Messages (OncoreMessages.cpp).
  std::string PositionStatus(const SimMoment& moment) const;       // Ha
  std::string ShortPosition(const SimMoment& moment) const;        // Hb
  std::string TraimStatus12(const SimMoment& moment) const;        // Hn
  std::string PositionStatus86(const SimMoment& moment) const;     // Ea, Ba
  std::string Dops86() const;                                       // Ek, Bk
  std::string Measurements(const SimMoment& moment) const;          // Eg, Bg
  std::string TraimStatus86(const SimMoment& moment) const;        // En, Bn
  std::string VisibleSatellites(const SimMoment& moment) const;    // Bb
  std::string Identification() const;                               // Cj
  std::string SelfTestResult(const SimMoment& moment) const;       // Ia, Fa, Ca

  // Commands; each returns its reply, or nothing.
  std::string OnPosition(std::string_view p, const SimMoment& m);  // Ha, Ea, Ba
  std::string OnHb(std::string_view p, const SimMoment& m);
  std::string OnTraim12(std::string_view p, const SimMoment& m);   // Hn
  std::string OnTraim86(std::string_view p, const SimMoment& m);   // En, Bn
  std::string OnDops(std::string_view p, const SimMoment& m);      // Ek, Bk
  std::string OnMeasurements(std::string_view p, const SimMoment& m);  // Eg, Bg
  std::string OnBb(std::string_view p, const SimMoment& m);
  std::string OnBj(std::string_view p, const SimMoment& m);
  std::string OnBo(std::string_view p, const SimMoment& m);
  std::string OnCi(std::string_view p, const SimMoment& m);
  std::string OnCj(std::string_view p, const SimMoment& m);
  std::string OnCf(std::string_view p, const SimMoment& m);
  std::string OnCg(std::string_view p, const SimMoment& m);
  std::string OnSelfTest(std::string_view p, const SimMoment& m);  // Ia, Fa, Ca
  std::string OnGa(std::string_view p, const SimMoment& m);
  std::string OnGb(std::string_view p, const SimMoment& m);
  std::string OnGc(std::string_view p, const SimMoment& m);
  std::string OnGd(std::string_view p, const SimMoment& m);
  std::string OnGe(std::string_view p, const SimMoment& m);
  std::string OnGf(std::string_view p, const SimMoment& m);
  std::string OnGj(std::string_view p, const SimMoment& m);
  std::string OnGk(std::string_view p, const SimMoment& m);
  std::string OnAa(std::string_view p, const SimMoment& m);
  std::string OnAb(std::string_view p, const SimMoment& m);
  std::string OnAc(std::string_view p, const SimMoment& m);
  std::string OnAd(std::string_view p, const SimMoment& m);
  std::string OnAe(std::string_view p, const SimMoment& m);
  std::string OnAf(std::string_view p, const SimMoment& m);
  std::string OnAg(std::string_view p, const SimMoment& m);
  std::string OnAm(std::string_view p, const SimMoment& m);
  std::string OnAP(std::string_view p, const SimMoment& m);
  std::string OnAq(std::string_view p, const SimMoment& m);
  std::string OnAQ(std::string_view p, const SimMoment& m);
  std::string OnAs(std::string_view p, const SimMoment& m);
  std::string OnAt(std::string_view p, const SimMoment& m);
  std::string OnAu(std::string_view p, const SimMoment& m);
  std::string OnAv(std::string_view p, const SimMoment& m);
  std::string OnAw(std::string_view p, const SimMoment& m);
  std::string OnAx(std::string_view p, const SimMoment& m);
  std::string OnAy(std::string_view p, const SimMoment& m);
  std::string OnAz(std::string_view p, const SimMoment& m);
  std::string OnAr(std::string_view p, const SimMoment& m);
  std::string OnAh(std::string_view p, const SimMoment& m);
  std::string OnAj(std::string_view p, const SimMoment& m);
  std::string OnAB(std::string_view p, const SimMoment& m);
  std::string OnAE(std::string_view p, const SimMoment& m);
  // A one-byte selection: set when the value is at most max, echoed.
  std::string Select(std::string_view id, std::string_view p, int max, int& field);

  const OncoreModel& model_;
  const bool startInNmea_;
  OncoreSettings settings_;
  SimSolution solution_;
  bool solved_ = false;
  CSimSolver solver_;
  int surveyedFixes_ = 0;
  bool selfTestPending_ = false;
  std::string lastBbKey_;
  std::string input_;
};

}  // namespace qor32::sim
