// The configuration answers as sentences, the self tests and the command
// that follows them, the module texts and dumps, and the identification
// "@@Cj" naming the model, the firmware version and the "+" variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "OncoreTestSupport.h"
#include "protocols/oncore/OncoreDecoding.h"
#include "protocols/oncore/OncoreModels.h"

namespace qor32 {
namespace {

using namespace std::literals;
using test::OncoreMessage;

// Records each receiver-id line and each receiver-id text the engine hands to the window, in
// order, so a test can check what reached the window and how many times.
struct IdSink : test::SatelliteSink {
  void AppendReceiverId(const std::string& line) override { idLines.push_back(line); }
  void SetReceiverIdText(const std::string& text) override { idTexts.push_back(text); }
  std::vector<std::string> idLines;
  std::vector<std::string> idTexts;
};

// Gives one engine its fake clock, in-memory profile, recording sink and memory ports. Each test
// case makes its own rig, so no receiver state carries over from one case to the next.
struct ResponseRig {
  ResponseRig() {
    // Sets the Motorola binary interface and clears the search flag before any message is decoded.
    engine.SetInterfaceType(kMotorolaBinary);
    engine.SetSearchInProgress(false);
  }
  // The decoder's text without its closing newline.
  std::string Decode(const std::string& message) {
    std::string text = DecodeOncoreMessage(engine, message);
    // Only one closing newline is removed. The inner newlines of a multi-line answer, such as a
    // self test, stay in place.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  ReceiverState& State() { return engine.State(); }
  // Walks the recorded panes from newest to oldest, so the result is the last look set for that
  // pane. It is nullopt if the pane was never set.
  std::optional<PaneLook> LastPane(StatusPane pane) const {
    for (auto it = ui.panes.rbegin(); it != ui.panes.rend(); ++it)
      if (it->first == pane) return it->second;
    return std::nullopt;
  }

  test::FakeClock clock;
  test::MemoryProfile profile;
  IdSink ui;
  CMemoryPortFactory ports;
  // Declared last because members are built in declaration order. The clock, profile, sink and
  // ports it takes by reference must exist first.
  CReceiverEngine engine{clock, profile, ui, ports};
};

// Splits on '\n' with getline. A trailing newline adds no empty line, and empty text gives an
// empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text is a raw pointer, so a text built at run time, like cb or ce below, must outlive the
// cases array.
struct TextCase {
  OncoreMessage message;
  const char* text;
};

// --- Class A ----------------------------------------------------------------

TEST(OncoreSettingAnswers, ClassAGivesItsSentenceAndShowsItInTheReceiverIdWindow) {
  // Payloads start at offset 4, after the four-byte "@@xx" tag. Angles are scaled by 3,600,000:
  // 189,000,000 gives 52.5 and -4,500,000 gives -1.25. Heights are in hundredths: 12345 gives
  // 123.45. Hysteresis and thresholds are in tenths: 15 gives 1.5. A GMT sign byte of 0xFF prints
  // "-". Month 0 and month 13 both print "Illegal month". In @@Ap, 0xFFF4 is -12 and gives delta X
  // -1.2. In @@Gb, 0xFB prints -5. The 0x01 in the @@Gk tag is shown as ".".
  const TextCase cases[] = {
      {OncoreMessage("@@Aa").U8(4, 7).U8(5, 8).U8(6, 9), "@@Aa Time set to 07:08:09 UTC"},
      {OncoreMessage("@@Ab").U8(4, 0xFF).U8(5, 5).U8(6, 30), "@@Ab GMT Correction set to -05:30"},
      {OncoreMessage("@@Ab").U8(4, 0).U8(5, 1).U8(6, 0), "@@Ab GMT Correction set to +01:00"},
      {OncoreMessage("@@Ac").U8(4, 1).U8(5, 2).U16(6, 2026), "@@Ac Date set to Jan 02, 2026 UTC"},
      {OncoreMessage("@@Ac").U8(4, 12).U8(5, 31).U16(6, 2026), "@@Ac Date set to Dec 31, 2026 UTC"},
      {OncoreMessage("@@Ac").U8(4, 13).U8(5, 2).U16(6, 2026), "@@Ac Date set to Illegal month 02, 2026 UTC"},
      {OncoreMessage("@@Ac").U8(4, 0).U8(5, 2).U16(6, 2026), "@@Ac Date set to Illegal month 02, 2026 UTC"},
      {OncoreMessage("@@Ad").S32(4, 189'000'000), "@@Ad Current Latitude set to 52.50000000 degrees"},
      {OncoreMessage("@@Ae").S32(4, -4'500'000), "@@Ae Current Longitude set to -1.25000000 degrees"},
      {OncoreMessage("@@Af").S32(4, 12345), "@@Af Current Height set to 123.45 meters (WGS84)"},
      {OncoreMessage("@@Ag").U8(4, 10), "@@Ag Elevation limit set to 10 degrees"},
      {OncoreMessage("@@Ah").U8(4, 2), "@@Ah Satellite Selection Mode AUTOMATIC HIGHEST-IN-SKY"},
      {OncoreMessage("@@Ah").U8(4, 3), "@@Ah Satellite Selection Mode ERROR"},
      {OncoreMessage("@@Ai").U8(4, 3).U8(5, 17), "@@Ai Current Satellite Assignment on Channel 3 is Prn 17 "},
      {OncoreMessage("@@Aj").U8(4, 4), "@@Aj Satellite Selection xDOP: TDOP"},
      {OncoreMessage("@@Aj").U8(4, 5), "@@Aj Satellite Selection xDOP: ERROR"},
      {OncoreMessage("@@Ak").U16(4, 15), "@@Ak Current xDop Hysteresis is 1.500000"},
      {OncoreMessage("@@Al").U16(4, 120), "@@Al Current 3-D to 2-D DOP Threshold is 12.000000"},
      {OncoreMessage("@@Am").U8(4, 0).U32(5, 0x80000001), "@@Am Satellite Ignore List Mask = 0x80000001"},
      {OncoreMessage("@@Am").U8(4, 1).U32(5, 0x80000001), "@@Am Satellite Ignore List ERROR"},
      {OncoreMessage("@@An").U8(4, 1), "@@An Current Almanac Update Mode is UPDATE"},
      {OncoreMessage("@@An").U8(4, 2), "@@An Current Almanac Update Mode is ERROR"},
      {OncoreMessage("@@Ap").U8(4, 21).U24(5, 6378137).U16(8, 0).U16(10, 298).U32(12, 25722356)
           .U16(16, 0xFFF4).U16(18, 0).U16(20, 35),
       "@@Ap Datum Parameters: ID 21: semi-major axis 6378137.000, inverse flattening 298.257223560, "
       "delta X -1.2, delta Y 0.0, delta Z 3.5"},
      {OncoreMessage("@@Aq").U8(4, 0), "@@Aq Corrections: Ionospheric  and Tropospheric DISABLED"},
      {OncoreMessage("@@Aq").U8(4, 3), "@@Aq Corrections: Ionospheric and Tropospheric ENABLED"},
      {OncoreMessage("@@Aq").U8(4, 4), "@@Aq Corrections: Ionospheric/Tropospheric MODE ERROR"},
      {OncoreMessage("@@Ar").U8(4, 1), "@@Ar Position Fix Mode ALL-IN-VIEW"},
      {OncoreMessage("@@As").S32(4, 189'000'000).S32(8, -4'500'000).S32(12, -500),
       "@@As Position-Hold set to  52.50000000, -1.25000000, -5.00"},
      {OncoreMessage("@@Au").S32(4, 250), "@@Au Altitude-Hold Height set to 2.50 meters (WGS84)"},
      {OncoreMessage("@@Av").U8(4, 2), "@@Av Altitude Hold Mode ERROR"},
      {OncoreMessage("@@AA").U8(4, 1), "@@AA Current Ephemeris Hold mode  ENABLED"},
      {OncoreMessage("@@AA").U8(4, 2), "@@AA Current Ephemeris Hold mode  "},
      {OncoreMessage("@@AB").U8(4, 3), "@@AB Application Type set to  MARINE"},
      {OncoreMessage("@@AB").U8(4, 9), "@@AB Application Type set to  STATIC"},
      {OncoreMessage("@@AC").U16(4, 100), "@@AC Current 2-D to 0-D DOP Threshold is 10.000000"},
      {OncoreMessage("@@AD").U8(4, 90).U8(5, 30),
       "@@AD Correction Timer Thresholds (seconds): Position Fix = 90, DGPS Output = 30"},
      {OncoreMessage("@@AE").U8(4, 0), "@@AE Output Align-to-Minute Mode DISABLED"},
      {OncoreMessage("@@AJ").U8(4, 60), "@@AJ Current Differential Time-out (seconds) = 60"},
      {OncoreMessage("@@AM").U8(4, 5).U8(5, 25).U16(6, 300), "@@AM 5.25,300"},
      {OncoreMessage("@@AN").U8(4, 4), "@@AN Current Velocity Filter = 4"},
      {OncoreMessage("@@AO").U8(4, 1), "@@AO RTCM Port set to 4800 baud"},
      {OncoreMessage("@@AO").U8(4, 3), "@@AO RTCM Port set to ERROR baud"},
      {OncoreMessage("@@AQ").U8(4, 1), "@@AQ Position Filter Select ENABLED."},
      {OncoreMessage("@@AS").U8(4, 7), "@@AS Position Lock Select ERROR."},
      {OncoreMessage("@@Cg").U8(4, 1), "@@Cg Receiver Mode POSITION FIX (i.e., not IDLE)"},
      {OncoreMessage("@@Cg").U8(4, 2), "@@Cg Receiver Mode ERROR"},
      {OncoreMessage("@@Ga").S32(4, 189'000'000).S32(8, -4'500'000).S32(12, 1000).U8(16, 1),
       "@@Ga Position Estimate set to 52.50000000 degrees lat, -1.25000000 degrees lng, 10.00 meters "
       "MSL altitude."},
      {OncoreMessage("@@Ga").U8(16, 0),
       "@@Ga Position Estimate set to 0.00000000 degrees lat, 0.00000000 degrees lng, 0.00 meters GPS "
       "altitude."},
      {OncoreMessage("@@Gb").U8(4, 12).U8(5, 13).U16(6, 2026).U8(8, 7).U8(9, 8).U8(10, 9).U8(11, 1)
           .U8(12, 0xFB).U8(13, 30),
       "@@Gb Time Estimate set to 12, 13, 2026, 7, 8, 9, 1, -5, 30."},
      {OncoreMessage("@@Gd").U8(4, 3), "@@Gd Position Control set to AUTO-SURVEY"},
      {OncoreMessage("@@Gd").U8(4, 4), "@@Gd Position Control set to ERROR"},
      {OncoreMessage("@@Gk").Text(4, "AB\x01" "DEF"), "@@Gk Tag = AB.DEF"},
  };
  // Each message is decoded by a fresh rig, so answers cannot depend on an earlier case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ResponseRig rig;
    EXPECT_EQ(rig.Decode(c.message), c.text);
    // The sentence must reach the id window exactly once, with the same text the decoder returned.
    EXPECT_EQ(rig.ui.idLines, std::vector<std::string>{c.text});
  }
}

TEST(OncoreSettingAnswers, PositionHoldModeIsShownInTheStatusBarOnlyWhenKnown) {
  ResponseRig rig;
  // Mode 2 is the survey case and is expected to set the position-mode pane.
  EXPECT_EQ(rig.Decode(OncoreMessage("@@At").U8(4, 2)), "@@At Position Hold Mode Automatic Site Survey in Progress");
  ASSERT_TRUE(rig.LastPane(StatusPane::PositionMode));
  EXPECT_EQ(rig.LastPane(StatusPane::PositionMode)->text, "Surveying");
  // The pane count is kept so the next step can prove that an ERROR mode adds no pane update.
  const std::size_t panes = rig.ui.panes.size();
  EXPECT_EQ(rig.Decode(OncoreMessage("@@At").U8(4, 3)), "@@At Position Hold Mode ERROR");
  EXPECT_EQ(rig.ui.panes.size(), panes);
}

// --- Other answers ------------------------------------------------------------

TEST(OncoreOtherAnswers, TextsOfTheModuleAndEchoMessages) {
  // Five all-zero correction blocks follow the one filled block of @@Ce.
  std::string zeros;
  for (int i = 0; i < 5; ++i) zeros += ", [0, 0.00, 0.000, 0]";
  // @@Cb prints its data as 24-bit hex groups starting at offset 6. Offsets 9 through 24 hold six
  // zero groups, and offset 27 holds the last one, 010203.
  std::string cb = "@@Cb SF 4 PG 25 DATA: ABCDEF";
  for (int i = 0; i < 6; ++i) cb += " 000000";
  cb += " 010203";
  // 12345 in tenths gives 1234.5. The 24-bit 0xFFFF6A is -150 and gives -1.50. The 16-bit 0xF63C
  // is -2500 and gives -2.500.
  const std::string ce = "@@Ce Pseudorange Correction: 1234.5 [5, -1.50, -2.500, 9]" + zeros;
  // Here only the returned text is checked. Control and high bytes in the module texts print as
  // ".", while printable bytes such as "[2J" stay. The @@Tk bytes at 59 to 61 print as hex in
  // angle brackets. The sv literal keeps the embedded null byte of @@Ws in the message.
  const TextCase cases[] = {
      {OncoreMessage("@@Bf").U8(4, 7), "@@Bf Sat 07, Ephemeris Data Message"},
      {OncoreMessage("@@Cc").U8(4, 31), "@@Cc Sat 31, Ephemeris Data Message ECHO"},
      {OncoreMessage("@@Cb").U8(4, 4).U8(5, 25).U24(6, 0xABCDEF).U24(27, 0x010203), cb.c_str()},
      {OncoreMessage("@@Ce").U24(4, 12345).U8(7, 5).U24(8, 0xFFFF6A).U16(11, 0xF63C).U8(13, 9), ce.c_str()},
      {OncoreMessage("@@Cf"), "@@Cf Receiver Set to Default Values"},
      {OncoreMessage("@@Ir"), "@@Ir Oscillator Learning Table Input Acknowledged."},
      {OncoreMessage("@@Sz"), "@@Sz System Power-On FAILURE."},
      {OncoreMessage("@@Sc").U8(4, 0x0B), "@@Sc GNSS Constellation Mode is GPS & GLONASS & Beidou"},
      {OncoreMessage("@@Sc").U8(4, 0), "@@Sc GNSS Constellation Mode is NONE (illegal)"},
      {OncoreMessage("@@Sx").U8(4, 0x81), "@@Sx GNSS Receiver Type is GPS + SBAS"},
      {OncoreMessage("@@Sx").U8(4, 0x70), "@@Sx GNSS Receiver Type is QZSS + other #1 + Other #2"},
      {OncoreMessage("@@Sm").U8(4, 1), "@@Sm GNSS Receiver save all settings to non-volitile memory = settings saved"},
      {OncoreMessage("@@Sm").U8(4, 2),
       "@@Sm GNSS Receiver save all settings to non-volitile memory = UNKNOWN, no change (illegal value)"},
      {OncoreMessage("@@So").U8(4, 6),
       "@@So GNSS Receiver @@Ha/Hn/Bb Message Configuration is Output only SBAS + QZSS constellation information"},
      {OncoreMessage("@@So").U8(4, 7), "@@So GNSS Receiver @@Ha/Hn/Bb Message Configuration is UNKNOWN (illegal value)"},
      {OncoreMessage("@@Tk").Text(4, "Module text\x1b").U8(59, 0xA).U8(60, 0xFF).U8(61, 0),
       "@@Tk Module text.<0A><FF><00>"},
      {OncoreMessage("@@Wb").U8(4, 0x12).U8(5, 0xAB), "@@Wb 12AB"},
      // The module texts may hold any byte: the windows get printable text.
      {OncoreMessage("@@Wm").Text(4, "OK\a\x1b[2J\r\n\xff" "abcde"), "@@Wm OK..[2J...abcde"},
      {OncoreMessage("@@Ws").Text(4, "RUN\0NING\x7f"sv), "@@Ws RUN.NING..."},
      {OncoreMessage("@@Tm"), "@@Tm ..."},
      {OncoreMessage("@@Tj"), "@@Tj ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ResponseRig rig;
    EXPECT_EQ(rig.Decode(c.message), c.text);
  }
}

// The channel dump is read as twelve 49-byte blocks from offset 4 (4 + 12 × 49 = 592), followed by
// a 16-bit count at 592.
TEST(OncoreOtherAnswers, ChannelDumpListsTwelveBlocksAndTheTrailingCount) {
  OncoreMessage tr("@@Tr");
  // The bytes at 5, 7 and 14 are printed as sign-extended 32-bit unsigned values: 0x80 is -128,
  // which prints as 4294967168.
  tr.U8(4, 1).U8(5, 0x80).U8(6, 3).U8(7, 0xFF).U8(8, 5);
  // The byte at 12 is a fraction of 256 added to the 24-bit value: 1000 + 128/256 gives 1000.5.
  tr.U24(9, 1000).U8(12, 128);
  tr.U8(13, 0xFE).U8(14, 2).U8(15, 3);
  tr.S32(16, 1000);
  tr.U8(20, 3).U8(21, 64);
  // 32768/65536 added to -2 gives -1.5. In the same way, 16384/65536 plus 7 gives 7.25, and 3 +
  // 64/256 gives 3.25.
  tr.U16(22, 32768).S32(24, -2);
  tr.U16(28, 16384).S32(30, 7);
  tr.U16(34, 513);
  // The 17 bytes at offsets 36 to 52 end block one, and each prints as a plain number.
  for (unsigned i = 0; i < 17; ++i) tr.U8(36 + i, i + 1);
  tr.U16(592, 4242);

  std::string expected =
      "@@Tr 01,4294967168,03,4294967295,05,1000.500000000,4294967294,2,3,60.975551605,3.2500,"
      "-1.500000000,7.250000000,513";
  for (int i = 1; i <= 17; ++i) expected += "," + std::to_string(i);
  // The text of a block that is all zeros. The eleven channels after the first are left empty.
  const std::string empty =
      ",00,0,00,0,00,0.000000000,0,0,0,0.000000000,0.0000,0.000000000,0.000000000,0"
      ",0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
  for (int k = 1; k < 12; ++k) expected += empty;
  // The trailing count from offset 592 ends the line.
  expected += ",4242";

  ResponseRig rig;
  EXPECT_EQ(rig.Decode(tr), expected);
}

// --- Self tests ---------------------------------------------------------------

struct SelfTestCase {
  const char* name;
  int model;
  OncoreMessage message;
  // lines is the expected line count of the whole answer, and someLines is a subset that must
  // appear among them. antenna is checked only when it is set.
  std::size_t lines;
  std::vector<std::string> someLines;
  std::optional<int> antenna;
};

TEST(OncoreSelfTest, ResultsPerBitThenTheReceiverGoesBackToPositionFixes) {
  // The same @@Fa bits decode differently by model. With kModelVp they report memory and RTC
  // checks, and with kModelUt they report antenna checks. In the @@Ia cases, bit 0 and bit 11 fail
  // channels 1 and 12, and bit 22 alone reads as OC.
  const SelfTestCase cases[] = {
      {"6-channel", kModelVp, OncoreMessage("@@Ca").U8(4, 0x20).U8(5, 0x20), 14,
       {"@@Fa RTC Comm & Time: FAIL", "@@Fa DCXO SPI Comm: PASS", "@@Fa ROM MSByte Checksum: PASS",
        "@@Fa ROM LSByte Checksum: PASS", "@@Fa 1KHz Presence: PASS",
        "@@Fa Channel 6 Correlation Test: FAIL", "@@Fa Channel 1 Correlation Test: PASS"},
       std::nullopt},
      {"8-channel memory checks", kModelVp, OncoreMessage("@@Fa").U8(4, 0x81).U8(5, 0x01), 16,
       {"@@Fa RTC Comm & Time: FAIL", "@@Fa DCXO SPI Comm: PASS", "@@Fa ROM LSByte Checksum: PASS",
        "@@Fa 1KHz Presence: FAIL", "@@Fa Channel 8 Correlation Test: PASS",
        "@@Fa Channel 1 Correlation Test: FAIL"},
       std::nullopt},
      {"8-channel antenna", kModelUt, OncoreMessage("@@Fa").U8(4, 0x80).U8(5, 0x80), 15,
       {"@@Fa Antenna Undercurrent: FAIL", "@@Fa Antenna Overcurrent: PASS",
        "@@Fa Temperature Sensor: PASS", "@@Fa RAM: PASS", "@@Fa ROM: PASS",
        "@@Fa 1KHz Presence: PASS", "@@Fa Channel 8 Correlation Test: FAIL"},
       2},
      {"12-channel", kModelM12, OncoreMessage("@@Ia").U24(4, 0x400801), 21,
       {"@@Ia Antenna Sense: OC", "@@Ia RTC Comm & Time: PASS", "@@Ia Manufacturing Data Checksum: PASS",
        "@@Ia Channel 12 Correlation Test: FAIL", "@@Ia Channel 11 Correlation Test: PASS",
        "@@Ia Channel 1 Correlation Test: FAIL"},
       std::nullopt},
      {"12-channel no antenna", kModelM12, OncoreMessage("@@Ia").U24(4, 0xC00000), 21,
       {"@@Ia Antenna Sense: NV"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseRig rig;
    // The model is set before decoding because it picks which bit layout is read.
    rig.State().receiverModel = c.model;
    const std::string text = rig.Decode(c.message);
    const auto lines = Lines(text);
    EXPECT_EQ(lines.size(), c.lines);
    for (const auto& line : c.someLines)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    // The whole multi-line answer is one entry in the id window, not one entry per line.
    EXPECT_EQ(rig.ui.idLines, std::vector<std::string>{text});
    if (c.antenna) {
      EXPECT_EQ(rig.State().antennaState, *c.antenna);
    }
    // Queued whether or not anyone looks at the result.
    const std::string sent = rig.engine.Link().transmitList.RemoveHead();
    // The queued command must start with "@@Cg" and mode byte 1. The explicit length keeps that
    // byte in the compared string.
    EXPECT_EQ(sent.substr(0, 5), std::string("@@Cg\x01", 5));
    // Exactly one command is queued per self test.
    EXPECT_TRUE(rig.engine.Link().transmitList.IsEmpty());
  }
}

// --- Identification -----------------------------------------------------------

// A blank-padded identification with texts at their columns.
std::string Identification(std::initializer_list<std::pair<std::size_t, std::string_view>> fields,
                           std::size_t size = 291) {
  // A blank-filled message of 291 bytes by default. Each field overwrites its own columns and
  // leaves the rest blank.
  std::string message(size, ' ');
  message.replace(0, 4, "@@Cj");
  for (auto [at, text] : fields) message.replace(at, text.size(), text);
  return message;
}

std::string Motorola(std::string_view model) {
  // The maker is at column 26, the version parts at 84 and 112, and the model number at 161.
  // Together they give the firmware text "10.2".
  return Identification({{26, "MOTOROLA"}, {84, "10"}, {112, "2"}, {161, model}});
}

TEST(OncoreIdentification, TheMotorolaModelNumberNamesTheModel) {
  // The model is chosen from the model number's leading letters and digits. For example, "R1234A",
  // "R1234N" and "R1234X" differ only in their last letter.
  const std::pair<const char*, int> cases[] = {
      {"P283T12T11", kModelM12Plus}, {"R5122U1154", kModelUtPlus}, {"B4121P1154", kModelVp},
      {"A1234", kModelXt},           {"B1234", kModelXt},          {"PVT6", kModelPvt6},
      {"P1234", kModelM12},          {"P3234", kModelM12M},        {"P9234", kModelM12},
      {"R1234A", kModelUt},          {"R1234N", kModelGt},         {"R1234X", kModelSl},
      {"R3234", kModelGtPlus},       {"R4234", kModelGtPlus},      {"R6234", kModelSl},
      {"R9", kModelUtPlus},          {"T1234", kModelVp},          {"IX12", kModelSl},
      {"IL12", kModelM12M},          {"Z", kModelM12M},            {"p2", kModelM12M},
  };
  for (auto [number, model] : cases) {
    SCOPED_TRACE(number);
    ResponseRig rig;
    rig.State().receiverModel = kModelSl;  // what "unchanged" keeps
    // Set beforehand so the test shows a Motorola identification clears the plus flag.
    rig.State().plusModel = true;
    rig.Decode(Motorola(number));
    EXPECT_EQ(rig.State().receiverModel, model);
    EXPECT_EQ(rig.State().firmwareVersionText, "10.2");
    EXPECT_FLOAT_EQ(rig.State().firmwareVersion, 10.2f);
    EXPECT_FALSE(rig.State().plusModel);
  }
}

struct MakerCase {
  const char* name;
  std::string message;
  int model;
  const char* versionText;
  float version;
  bool plus;
};

TEST(OncoreIdentification, OtherMakersAndTheirVersionTexts) {
  // The makers are found at different columns: SiRF at 15, Synergy at 21, the others at 26. The
  // number is read from the version text's first digits, so "TX 2.5" gives 2.5 and "beta" gives 0.
  // A "+" at the Synergy model column sets plus. With two names at 165, the first one, SSR-6Tr,
  // decides the model and plus stays false. With no model name, kModelSsrM8T is expected.
  const MakerCase cases[] = {
      {"SiRF", Identification({{15, "SiRF"}, {84, "10"}, {112, "2"}}), kModelM12M, "10.2", 10.2f, false},
      {"i-LOTUS", Identification({{26, "i-LOTUS"}, {83, "TX 2.5"}, {112, "7"}}), kModelTxOncore,
       "TX 2.5.7", 2.5f, false},
      {"CONEXANT", Identification({{26, "CONEXANT"}, {84, "3"}, {112, "1"}}), kModelCnxt, "3.1", 3.1f, false},
      {"SIGNAV", Identification({{26, "SIGNAV"}, {84, "4"}, {112, "0"}}), kModelSignav, "4.0", 4.0f, false},
      {"Synergy plus", Identification({{21, "Synergy"}, {83, "SSR FW"}, {112, "V 2.15"}, {170, "SSR-M8T+"}}),
       kModelSsrM8T, "SSR FW, V 2.15", 2.15f, true},
      {"SYNERGY", Identification({{21, "SYNERGY"}, {83, "FW"}, {112, "1.5"}, {165, "SSR-6Tr  SSR-M8T+"}}),
       kModelSsr6Tr, "FW, 1.5", 1.5f, false},
      {"Synergy no digit", Identification({{21, "Synergy"}, {83, "FW"}, {112, "beta"}, {161, "SSR-M8F"}}),
       kModelSsrM8F, "FW, beta", 0.0f, false},
      {"Synergy unnamed", Identification({{21, "Synergy"}, {83, "1"}, {112, "3.1"}}), kModelSsrM8T,
       "1.3.1", 1.3f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResponseRig rig;
    rig.Decode(c.message);
    EXPECT_EQ(rig.State().receiverModel, c.model);
    EXPECT_EQ(rig.State().firmwareVersionText, c.versionText);
    EXPECT_FLOAT_EQ(rig.State().firmwareVersion, c.version);
    EXPECT_EQ(rig.State().plusModel, c.plus);
  }
}

// An unknown maker keeps the preset model and version but still clears the plus flag.
TEST(OncoreIdentification, AnUnknownMakerChangesOnlyThePlusFlag) {
  ResponseRig rig;
  rig.State().receiverModel = kModelM12;
  rig.State().firmwareVersion = 1.5f;
  rig.State().firmwareVersionText = "1.5";
  rig.State().plusModel = true;
  rig.Decode(Identification({{26, "ACME GPS"}, {84, "10"}, {112, "2"}, {161, "P2"}}));
  EXPECT_EQ(rig.State().receiverModel, kModelM12);
  EXPECT_EQ(rig.State().firmwareVersionText, "1.5");
  EXPECT_FLOAT_EQ(rig.State().firmwareVersion, 1.5f);
  EXPECT_FALSE(rig.State().plusModel);
}

TEST(OncoreIdentification, TheWholeTextReachesTheWindowWithItsLineBreaksAndNoControlBytes) {
  ResponseRig rig;
  std::string message = Motorola("P2");
  // CR LF at columns 4 and 5 must pass through unchanged, while the BEL and ESC bytes at 40 are
  // expected as dots.
  message.replace(4, 2, "\r\n");
  message.replace(40, 2, "\x07\x1b");
  std::string shown = message;
  shown.replace(40, 2, "..");
  EXPECT_EQ(rig.Decode(message), shown);
  // The window gets the full text once, identical to what Decode returned.
  EXPECT_EQ(rig.ui.idTexts, std::vector<std::string>{shown});
}

// A shorter identification is cut off inside the version and model columns:
// every column reads only what the receiver sent.
TEST(OncoreIdentification, ShortIdentificationsReadOnlyTheirOwnColumns) {
  struct ShortCase {
    std::size_t size;
    int model;
    const char* versionText;
    const char* text;  // nullptr: the whole message
  };
  // Cutting at 122 or 100 bytes leaves the model and version unchanged and the text at just the
  // prefix. At 123 bytes the version reads "10.2" and the model becomes kModelM12M. At 165 bytes
  // "P2 T" is read and the model is kModelM12Plus.
  for (const ShortCase& c : {ShortCase{122, kModelSl, "", "@@Cj "}, ShortCase{123, kModelM12M, "10.2", nullptr},
                             ShortCase{165, kModelM12Plus, "10.2", nullptr},
                             ShortCase{100, kModelSl, "", "@@Cj "}}) {
    SCOPED_TRACE(c.size);
    ResponseRig rig;
    rig.State().receiverModel = kModelSl;
    const std::string message = Motorola("P2 T12").substr(0, c.size);
    // The context is built directly around a reader over the cut message so that the reader's
    // Overran state can be inspected after DecodeCj.
    OncoreDecoding d{rig.engine, rig.State(), COncoreReader(message), "@@Cj ", {}};
    DecodeCj(d);
    // No column read may go past the end of the message actually sent.
    EXPECT_FALSE(d.in.Overran());
    // A null text means the expected response is the whole cut message.
    EXPECT_EQ(d.responseText, c.text ? std::string(c.text) : message);
    EXPECT_EQ(rig.State().receiverModel, c.model);
    EXPECT_EQ(rig.State().firmwareVersionText, c.versionText);
  }
}

}  // namespace
}  // namespace qor32
