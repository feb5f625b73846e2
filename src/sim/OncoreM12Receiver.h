#pragma once
// A 12-channel Oncore receiver of the M12 class: "@@Ha" once a second and the
// visible satellites "@@Bb" as they change, "@@Hn" T-RAIM status on the
// timing variants, the identification "@@Cj", and the echo of every setting
// of the 12-channel command set.
//
// Sent:      Ha, Hb, Hn (M12+, M12M), Bb, Bo, Cj, Cf, Cg, Gj, Ia and the
//            echoes Ga Gb Gc Gd Ge Gf Gk, Ag AP Aq Am As Au Aw Ay Az AQ.
// Not sent:  Ba, Ea and the other 6- and 8-channel messages (Bk Ek Bn En Bg
//            Eg Bl Bi Bj Bh Ce Ca Fa At Av Ar Ah Aj AB AE Aa Ab Ac Ad Ae Af
//            Ax), Wb, the GNSS S class; "@@Ci" (the switch to NMEA) is
//            framed and ignored for now. The 100 PPS pulse mode is echoed
//            but the line keeps one pulse a second.
//
// Unlike the hardware, which stays silent after power-on until told what to
// send, this one starts with "@@Ha" every second and "@@Bb" on change, so
// that the program shows a live receiver before it has set one up.

#include <array>
#include <cstdint>
#include <string>

#include "sim/VirtualReceiver.h"

namespace qor32::sim {

enum class M12Variant { M12, M12Plus, M12M };

struct M12Settings {
  // Seconds between messages; 0 is off.
  int haRate = 1;
  int hbRate = 0;
  int hnRate = 0;
  bool bbOnChange = true;
  bool idle = false;             // "@@Cg" 0, and after the self test
  int elevationMask = 10;        // degrees
  int positionControl = 0;       // 0 normal, 1 position hold, 2 altitude hold, 3 survey
  int timeMode = 1;              // 0 GPS, 1 UTC
  std::int32_t ppsOffsetNs = 0;
  std::uint32_t cableDelayNs = 0;
  int pulseMode = 0;             // 0 1PPS, 1 100PPS
  int corrections = 3;
  std::uint32_t ignoredSatellites = 0;  // bit n-1: PRN n
  int positionFilter = 1;
  int ppsControl = 1;            // 0 off, 1 always, 2 with a satellite, 3 when T-RAIM passes
  int traimEnabled = 0;
  int traimLimit = 10;           // units of 100 ns
  std::string idTag = "SIM012";
  // Position hold ("@@As"); the site until it is set.
  bool holdSet = false;
  std::int32_t holdLatitudeMas = 0, holdLongitudeMas = 0, holdHeightCm = 0;
  int holdHeightType = 0;
  std::int32_t altitudeHoldCm = 0;
  int altitudeHoldType = 0;
  // Position estimate ("@@Ga").
  std::int32_t estimateLatitudeMas = 0, estimateLongitudeMas = 0, estimateHeightCm = 0;
  int estimateHeightType = 0;
  // GMT offset ("@@Gb"): sign 0 or 0xFF, hours, minutes.
  int gmtSign = 0, gmtHours = 0, gmtMinutes = 0;
};

struct M12Channel {
  int prn = 0;
  int mode = 0;   // 8: tracking, available for the fix
  int cno = 0;    // dB-Hz
  int iode = 0;
  bool used = false;
};

// One second's solution, as "@@Ha" reports it.
struct M12Solution {
  std::int64_t utcSecond = 0;
  std::array<M12Channel, 12> channels{};
  int visible = 0;
  int tracked = 0;
  int usedCount = 0;
  int fixType = 3;  // 7 3-D, 6 2-D, 4 position hold, 3 acquiring
  std::uint8_t statusLow = 0;
  SimPosition position;  // as reported
  Dops dops;
  int speed3dCms = 0, speed2dCms = 0, headingDeci = 0;
  bool HasFix() const { return fixType == 4 || fixType == 6 || fixType == 7; }
};

class COncoreM12Receiver : public IVirtualReceiver {
 public:
  explicit COncoreM12Receiver(M12Variant variant = M12Variant::M12Plus);

  SerialSettings Listening() const override;
  void Restart() override;
  std::vector<std::string> OnSecond(const SimMoment& moment) override;
  std::vector<std::string> Receive(std::string_view bytes, const SimMoment& moment) override;
  std::int64_t PpsShiftNs() const override;
  bool PpsOutput(const SimMoment& moment) const override;

  const M12Settings& Settings() const { return settings_; }
  const M12Solution& LastSolution() const { return solution_; }
  bool HasTraim() const { return variant_ != M12Variant::M12; }

  // The GPS minus UTC offset the receiver knows, in seconds.
  static constexpr int kGpsUtcOffset = 18;
  // Auto-survey ("@@Gd" 3) averages this many fixes, then holds the position.
  static constexpr int kSurveyFixes = 10000;

 private:
  using Handler = std::string (COncoreM12Receiver::*)(std::string_view payload, const SimMoment&);
  struct Command {
    char id[3];
    int payloadLength;
    Handler handler;  // null: framed and ignored
  };
  static const Command kCommands[];
  static const Command* FindCommand(std::string_view id);

  void Solve(const SimMoment& moment);
  void EnsureSolution(const SimMoment& moment);
  std::string HandleFrame(std::string_view frame, const SimMoment& moment);

  // Messages.
  std::string PositionStatus(const SimMoment& moment) const;       // Ha
  std::string ShortPosition(const SimMoment& moment) const;        // Hb
  std::string TraimStatus(const SimMoment& moment) const;          // Hn
  std::string VisibleSatellites(const SimMoment& moment) const;    // Bb
  std::string Identification() const;                               // Cj
  std::string SelfTestResult(const SimMoment& moment) const;       // Ia

  // Commands; each returns its reply, or nothing.
  std::string OnHa(std::string_view p, const SimMoment& m);
  std::string OnHb(std::string_view p, const SimMoment& m);
  std::string OnHn(std::string_view p, const SimMoment& m);
  std::string OnBb(std::string_view p, const SimMoment& m);
  std::string OnBo(std::string_view p, const SimMoment& m);
  std::string OnCj(std::string_view p, const SimMoment& m);
  std::string OnCf(std::string_view p, const SimMoment& m);
  std::string OnCg(std::string_view p, const SimMoment& m);
  std::string OnIa(std::string_view p, const SimMoment& m);
  std::string OnGa(std::string_view p, const SimMoment& m);
  std::string OnGb(std::string_view p, const SimMoment& m);
  std::string OnGc(std::string_view p, const SimMoment& m);
  std::string OnGd(std::string_view p, const SimMoment& m);
  std::string OnGe(std::string_view p, const SimMoment& m);
  std::string OnGf(std::string_view p, const SimMoment& m);
  std::string OnGj(std::string_view p, const SimMoment& m);
  std::string OnGk(std::string_view p, const SimMoment& m);
  std::string OnAg(std::string_view p, const SimMoment& m);
  std::string OnAm(std::string_view p, const SimMoment& m);
  std::string OnAP(std::string_view p, const SimMoment& m);
  std::string OnAq(std::string_view p, const SimMoment& m);
  std::string OnAQ(std::string_view p, const SimMoment& m);
  std::string OnAs(std::string_view p, const SimMoment& m);
  std::string OnAu(std::string_view p, const SimMoment& m);
  std::string OnAw(std::string_view p, const SimMoment& m);
  std::string OnAy(std::string_view p, const SimMoment& m);
  std::string OnAz(std::string_view p, const SimMoment& m);

  const M12Variant variant_;
  M12Settings settings_;
  M12Solution solution_;
  bool solved_ = false;
  std::array<int, 12> assigned_{};  // PRN per channel, 0 free
  SimPosition lastPosition_;
  bool havePosition_ = false;
  int surveyedFixes_ = 0;
  bool selfTestPending_ = false;
  std::string lastBbKey_;
  std::string input_;
};

}  // namespace qor32::sim
