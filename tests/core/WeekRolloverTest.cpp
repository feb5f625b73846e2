#include "timing/WeekRollover.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "DecoderTestSupport.h"
#include "sim/MemoryPort.h"
#include "sim/SimulatorPortFactory.h"
#include "support/Captures.h"
#include "support/RecordingUiSink.h"
#include "tools/DecodeCapture.h"

namespace qor32 {
namespace {

using namespace std::chrono;

UtcSeconds At(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
  return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

struct RolloverCase {
  const char* what;
  UtcSeconds reported;
  UtcSeconds reference;
  UtcSeconds expected;
};

TEST(WeekRollover, AddsWholeCyclesUntilTheDateIsWithinAYearOfTheReference) {
  const RolloverCase cases[] = {
      // Week 1024 began on 1999-08-22: a wrapped counter says 1980-01-06.
      {"first day after the 1999 wrap", At(1980, 1, 6, 0, 0, 13), At(1999, 12, 1), At(1999, 8, 22, 0, 0, 13)},
      {"last day before the 1999 wrap", At(1999, 8, 21, 23, 59, 59), At(2000, 6, 1), At(1999, 8, 21, 23, 59, 59)},
      // Week 2048 began on 2019-04-07.
      {"first day after the 2019 wrap", At(1999, 8, 22), At(2019, 12, 31), At(2019, 4, 7)},
      {"last day before the 2019 wrap", At(2019, 4, 6, 23, 59, 59), At(2020, 1, 1), At(2019, 4, 6, 23, 59, 59)},
      {"both wraps at once", At(1980, 1, 6), At(2019, 6, 1), At(2019, 4, 7)},
      {"the corpus receiver", At(2000, 8, 25, 4, 50), At(2020, 4, 10), At(2020, 4, 10, 4, 50)},
      {"a 2026 build, a receiver wrapped in 2019", At(2007, 3, 2, 12), At(2026, 12, 13), At(2026, 10, 16, 12)},
      {"inside the last year", At(2026, 1, 2), At(2026, 12, 13), At(2026, 1, 2)},
      {"exactly a year before", At(2025, 12, 13), At(2026, 12, 13), At(2025, 12, 13)},
      {"a second more than a year before", At(2025, 12, 12, 23, 59, 59), At(2026, 12, 13),
       At(2045, 7, 28, 23, 59, 59)},
      {"after the reference", At(2031, 5, 1), At(2026, 12, 13), At(2031, 5, 1)},
      {"a correction past 2261 is not made", At(2245, 1, 1), At(2261, 6, 1), At(2245, 1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CorrectWeekRollover(c.reported, c.reference), c.expected)
        << FormatTime(CorrectWeekRollover(c.reported, c.reference), "%Y-%m-%d %H:%M:%S");
  }
}

TEST(WeekRollover, ReadsIsoDates) {
  EXPECT_EQ(ParseIsoDate("2020-04-10"), sys_days{2020y / April / 10});
  EXPECT_EQ(ParseIsoDate("2020-04-10 04:50:00 UTC"), sys_days{2020y / April / 10});
  for (const char* bad : {"", "2020-4-10", "2020-02-30", "2020/04/10", "20x0-04-10", "2020-13-01"})
    EXPECT_EQ(ParseIsoDate(bad), std::nullopt) << bad;
  EXPECT_TRUE(BuildDate() > sys_days{2020y / January / 1});
}

TEST(WeekRollover, TheSettingIsOnUnlessStoredOff) {
  test::DecoderRig on(kGenericNmea);
  on.profile.DeleteValue(kRxSettingsSection, kWeekRolloverValue);  // the tests' store starts with it off
  on.engine.InitialUpdate();
  EXPECT_EQ(on.State().rolloverReference, UtcSeconds(BuildDate()));

  test::DecoderRig off(kGenericNmea);
  off.profile.WriteInt(kRxSettingsSection, kWeekRolloverValue, 0);
  off.engine.InitialUpdate();
  EXPECT_EQ(off.State().rolloverReference, std::nullopt);
}

// The label moves, the raw text stays as the receiver sent it.
TEST(WeekRollover, CorrectsTheLabelOfNmeaTimes) {
  test::DecoderRig nmea(kGenericNmea);
  nmea.State().rolloverReference = At(2020, 4, 10);
  nmea.Tick();
  EXPECT_TRUE(nmea.Nmea("$GPZDA,045000.00,25,08,2000,00,00"));
  EXPECT_EQ(nmea.State().fixTime, At(2020, 4, 10, 4, 50, 1));
  nmea.Tick();
  EXPECT_TRUE(nmea.Nmea("$GPRMC,045001.00,A,5742.7699167,N,01201.3554167,E,0.2916,0.000,250800,3.9,E"));
  EXPECT_EQ(nmea.State().fixTime, At(2020, 4, 10, 4, 50, 2));

  test::DecoderRig untouched(kGenericNmea);
  untouched.Tick();
  EXPECT_TRUE(untouched.Nmea("$GPZDA,045000.00,25,08,2000,00,00"));
  EXPECT_EQ(untouched.State().fixTime, At(2000, 8, 25, 4, 50, 1));
}

// The capture of a receiver that wrapped in 2019 says 2000-08-25; it was
// recorded on 2020-04-10.
TEST(WeekRollover, TheDecodeToolCorrectsTheWrappedCapture) {
  const std::string capture = test::ReadCapture("oncore-binary.log");
  ASSERT_FALSE(capture.empty());
  EXPECT_EQ(CaptureRecordedDate(capture), sys_days{2020y / April / 10});

  auto firstFixTime = [&](const tools::DecodeOptions& options) {
    test::FakeClock clock;
    test::MemoryProfile profile;
    std::string time;
    tools::DecodeCapture(capture, options, clock, profile, [&](const std::string& line) {
      const auto record = nlohmann::json::parse(line);
      if (time.empty() && record["class"] == "TPV") time = record["time"];
    });
    return time;
  };
  EXPECT_EQ(firstFixTime({.json = true}), "2020-04-10T04:50:00.000Z");
  EXPECT_EQ(firstFixTime({.json = true, .correctRollover = false}), "2000-08-25T04:50:00.000Z");
  // A reference of today's builds would take it another cycle on.
  EXPECT_EQ(firstFixTime({.json = true, .rolloverReference = sys_days{2026y / December / 13}}),
            "2039-11-25T04:50:00.000Z");

  // The raw data window's lines keep the receiver's own date.
  test::FakeClock clock;
  test::MemoryProfile profile;
  bool sawSentDate = false, sawCorrected = false;
  tools::DecodeCapture(capture, {}, clock, profile, [&](const std::string& line) {
    sawSentDate |= line.find("2000") != std::string::npos;
    sawCorrected |= line.find("2020") != std::string::npos;
  });
  EXPECT_TRUE(sawSentDate);
  EXPECT_FALSE(sawCorrected);
}

// Both programs play a capture on the port "Replay": it is dated by its own
// note, as qor32-decode dates it, and a live port by the build date; the
// port dialog's check box turns the correction off and on.
TEST(WeekRollover, APlayedBackCaptureIsMeasuredAgainstItsOwnDate) {
  const struct {
    const char* capture;  // nothing: the virtual receiver, a live port
    std::optional<UtcSeconds> reference;
  } cases[] = {
      {"oncore-binary.log", At(2020, 4, 10)},
      {"superstar2.log", At(2009, 8, 9)},
      {nullptr, UtcSeconds(BuildDate())},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capture ? c.capture : "live");
    test::FakeClock clock;
    test::MemoryProfile profile;
    test::RecordingUiSink ui;
    CMemoryPortFactory machine;
    sim::CSimulatorPortFactory ports(clock, machine);
    ports.SetRunThreads(false);
    std::string error;
    if (c.capture)
      ASSERT_TRUE(sim::ChooseReplay(profile, test::CapturePath(c.capture), true, {}, &error)) << error;
    else
      sim::ChooseSimulator(profile, sim::DefaultVirtualReceiver(), {});
    profile.WriteInt(kRxSettingsSection, kWeekRolloverValue, 1);
    CReceiverEngine engine(clock, profile, ui, ports);
    engine.SetManualLink(true);
    engine.InitialUpdate();
    EXPECT_EQ(engine.State().rolloverReference, UtcSeconds(BuildDate()));  // no port open yet
    engine.BeginInitialization();
    EXPECT_EQ(engine.State().rolloverReference, c.reference);
    engine.ApplyWeekRolloverCorrection(false);
    EXPECT_EQ(engine.State().rolloverReference, std::nullopt);
    engine.ApplyWeekRolloverCorrection(true);
    EXPECT_EQ(engine.State().rolloverReference, c.reference);
    engine.Shutdown();
  }
}

}  // namespace
}  // namespace qor32
