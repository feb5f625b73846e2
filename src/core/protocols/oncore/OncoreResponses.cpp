// The receiver's answers to configuration commands (the settings now in
// force, as sentences for the receiver ID window), its self tests, its
// identification "@@Cj" (which names the model) and the module texts.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/compile.h>
#include <fmt/format.h>
#include <fmt/printf.h>

#include "protocols/oncore/OncoreDecoding.h"
#include "protocols/oncore/OncoreModels.h"

namespace qor32 {
namespace {

constexpr double kMasToDegrees = 2.7777777777777776e-7;

template <std::size_t N>
const char* Word(unsigned value, const char* const (&words)[N], const char* fallback) {
  // An index past the table gives the fallback rather than reading beyond it: value 3 against a
  // two-word table yields the fallback.
  return value < N ? words[value] : fallback;
}

const char* const kDisabledEnabled[] = {"DISABLED", "ENABLED"};

// The 24-bit two's complement fields of the correction echo.
std::int32_t S24(const COncoreReader& in, std::size_t offset) {
  const std::uint32_t raw = in.U24(offset);
  // Bit 23 is the sign: the top byte is filled with ones, so 0xFFFFFF reads as -1 and 0x800000 as
  // -8388608, while 0x7FFFFF stays 8388607.
  return static_cast<std::int32_t>(raw & 0x800000u ? raw | 0xFF000000u : raw);
}

// A class-A answer: one sentence after the id, shown in the receiver ID
// window as well.
void Setting(OncoreDecoding& d, std::string_view sentence) {
  // The sentence is appended before AppendToReceiverId runs, so that call sees the text with this
  // sentence already in it.
  d.responseText += sentence;
  AppendToReceiverId(d);
}

void Selector(OncoreDecoding& d, std::string_view title, std::string_view word) {
  // The title goes in first and the word is passed on to Setting, so the ID window call runs once,
  // after the whole title and word are in place.
  d.responseText += title;
  Setting(d, word);
}

}  // namespace

// --- Class A ----------------------------------------------------------------

void DecodeAa(OncoreDecoding& d) {
  // Offsets count from the first '@', so offset 4 is the first byte after the two-letter id; bytes
  // 4, 5 and 6 print as two-digit fields.
  Setting(d, fmt::sprintf("Time set to %02i:%02i:%02i UTC", d.in.U8(4), d.in.U8(5), d.in.U8(6)));
}

void DecodeAb(OncoreDecoding& d) {
  // Only a zero sign byte prints "+"; any other value prints "-".
  Setting(d, fmt::sprintf("GMT Correction set to %s%02i:%02i", d.in.U8(4) == 0 ? "+" : "-",
                          d.in.U8(5), d.in.U8(6)));
}

void DecodeAc(OncoreDecoding& d) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const unsigned month = d.in.U8(4);
  // Months are 1-based: 1 gives "Jan", while 0 or 13 gives "Illegal month"; the year is the 16-bit
  // field at offset 6.
  const char* name = month >= 1 && month <= 12 ? kMonths[month - 1] : "Illegal month";
  Setting(d, fmt::sprintf("Date set to %s %02i, %02i UTC", name, d.in.U8(5), d.in.U16(6)));
}

void DecodeAd(OncoreDecoding& d) {
  Setting(d, fmt::sprintf("Current Latitude set to %010.8f degrees", d.in.S32(4) * kMasToDegrees));
}

void DecodeAe(OncoreDecoding& d) {
  Setting(d, fmt::sprintf("Current Longitude set to %010.8f degrees", d.in.S32(4) * kMasToDegrees));
}

void DecodeAf(OncoreDecoding& d) {
  // The height is in hundredths: 12345 prints as 123.45 meters.
  Setting(d, fmt::sprintf("Current Height set to %04.2f meters (WGS84)", d.in.S32(4) * 0.01));
}

void DecodeAg(OncoreDecoding& d) {
  Setting(d, fmt::sprintf("Elevation limit set to %i degrees", d.in.U8(4)));
}

void DecodeAh(OncoreDecoding& d) {
  Selector(d, "Satellite Selection Mode ",
           Word(d.in.U8(4), {"AUTOMATIC (Best Geometry)", "MANUAL", "AUTOMATIC HIGHEST-IN-SKY"}, "ERROR"));
}

void DecodeAi(OncoreDecoding& d) {
  Selector(d, "Current Satellite Assignment on Channel ",
           fmt::sprintf("%i is Prn %i ", d.in.U8(4), d.in.U8(5)));
}

void DecodeAj(OncoreDecoding& d) {
  Selector(d, "Satellite Selection xDOP: ",
           Word(d.in.U8(4), {"GDOP", "PDOP", "HDOP", "VDOP", "TDOP"}, "ERROR"));
}

void DecodeAk(OncoreDecoding& d) {
  // The field is in tenths and "%f" prints six decimals, so 25 prints as 2.500000.
  Selector(d, "Current xDop Hysteresis is ", fmt::sprintf("%f", d.in.U16(4) * 0.1));
}

void DecodeAl(OncoreDecoding& d) {
  Selector(d, "Current 3-D to 2-D DOP Threshold is ", fmt::sprintf("%f", d.in.U16(4) * 0.1));
}

void DecodeAm(OncoreDecoding& d) {
  // The 32-bit mask at offset 5 is read only when byte 4 is zero; any other value prints "ERROR"
  // instead of the mask.
  Selector(d, "Satellite Ignore List ",
           d.in.U8(4) == 0 ? fmt::sprintf("Mask = 0x%08X", d.in.U32(5)) : std::string("ERROR"));
}

void DecodeAn(OncoreDecoding& d) {
  Selector(d, "Current Almanac Update Mode is ", Word(d.in.U8(4), {"NO-UPDATE", "UPDATE"}, "ERROR"));
}

void DecodeAp(OncoreDecoding& d) {
  // The whole part is the 24-bit field at 5 and the thousandths are the 16-bit field at 8: 1000
  // and 250 give 1000.250.
  const double semiMajor = d.in.U24(5) + d.in.U16(8) * 0.001;
  // The whole part is the 16-bit field at 10 plus the 32-bit field at 12 in units of 1e-8: 300 and
  // 50000000 give 300.5.
  const double inverseFlattening = d.in.U16(10) + d.in.U32(12) * 1e-8;
  Selector(d, "Datum Parameters: ",
           fmt::sprintf("ID %i: semi-major axis %5.3f, inverse flattening %11.9f, delta X %3.1f, "
                        "delta Y %3.1f, delta Z %3.1f",
                        d.in.U8(4), semiMajor, inverseFlattening, d.in.S16(16) * 0.1,
                        d.in.S16(18) * 0.1, d.in.S16(20) * 0.1));
}

void DecodeAq(OncoreDecoding& d) {
  Selector(d, "Corrections: ",
           Word(d.in.U8(4),
                {"Ionospheric  and Tropospheric DISABLED", "Ionospheric ENABLED, Tropospheric DISABLED",
                 "Ionospheric DISABLED, Tropospheric ENABLED", "Ionospheric and Tropospheric ENABLED"},
                "Ionospheric/Tropospheric MODE ERROR"));
}

void DecodeAr(OncoreDecoding& d) {
  Selector(d, "Position Fix Mode ", Word(d.in.U8(4), {"BEST-4", "ALL-IN-VIEW"}, "ERROR"));
}

void DecodeAs(OncoreDecoding& d) {
  // "Position-Hold set to  %010.8f, %010.8f, %04.2f"
  Setting(d, fmt::format(FMT_COMPILE("Position-Hold set to  {:010.8f}, {:010.8f}, {:04.2f}"),
                         d.in.S32(4) * kMasToDegrees, d.in.S32(8) * kMasToDegrees, d.in.S32(12) * 0.01));
}

void DecodeAt(OncoreDecoding& d) {
  const unsigned mode = d.in.U8(4);
  static const char* const kModes[] = {"DISABLED", "ENABLED", "Automatic Site Survey in Progress"};
  // An unknown mode would blank the status pane: it keeps what it showed.
  if (mode < std::size(kModes)) d.host.SetPositionMode(static_cast<int>(mode));
  // The text still prints "ERROR" for an unknown mode even though the host call above is skipped.
  Selector(d, "Position Hold Mode ", Word(mode, kModes, "ERROR"));
}

void DecodeAu(OncoreDecoding& d) {
  Setting(d, fmt::sprintf("Altitude-Hold Height set to %04.2f meters (WGS84)", d.in.S32(4) * 0.01));
}

void DecodeAv(OncoreDecoding& d) {
  Selector(d, "Altitude Hold Mode ", Word(d.in.U8(4), kDisabledEnabled, "ERROR"));
}

void DecodeAA(OncoreDecoding& d) {
  // An unknown value falls back to an empty word, leaving only the title.
  Selector(d, "Current Ephemeris Hold mode  ", Word(d.in.U8(4), kDisabledEnabled, ""));
}

void DecodeAB(OncoreDecoding& d) {
  // Values 0 to 3 name a type; every value of 4 or more reads as "STATIC".
  Selector(d, "Application Type set to  ",
           Word(d.in.U8(4), {"AIR", "HANDHELD", "LAND", "MARINE"}, "STATIC"));
}

void DecodeAC(OncoreDecoding& d) {
  Selector(d, "Current 2-D to 0-D DOP Threshold is ", fmt::sprintf("%f", d.in.U16(4) * 0.1));
}

void DecodeAD(OncoreDecoding& d) {
  Setting(d, fmt::sprintf("Correction Timer Thresholds (seconds): Position Fix = %i, DGPS Output = %i",
                          d.in.U8(4), d.in.U8(5)));
}

void DecodeAE(OncoreDecoding& d) {
  Selector(d, "Output Align-to-Minute Mode ", Word(d.in.U8(4), kDisabledEnabled, "ERROR"));
}

void DecodeAJ(OncoreDecoding& d) {
  Setting(d, fmt::sprintf("Current Differential Time-out (seconds) = %i", d.in.U8(4)));
}

void DecodeAM(OncoreDecoding& d) {
  // There is no title: byte 4 is the whole part and byte 5 the hundredths, so 3 and 7 print as
  // "3.07", followed by the 16-bit field at 6.
  Setting(d, fmt::sprintf("%4.2f,%u", d.in.U8(4) + d.in.U8(5) * 0.01, d.in.U16(6)));
}

void DecodeAN(OncoreDecoding& d) {
  Setting(d, fmt::sprintf("Current Velocity Filter = %i", d.in.U8(4)));
}

void DecodeAO(OncoreDecoding& d) {
  d.responseText += "RTCM Port set to ";
  // The parts are appended directly and only the last one goes through Setting, so the ID window
  // call runs once, after the full sentence is built.
  d.responseText += Word(d.in.U8(4), {"9600", "4800", "2400"}, "ERROR");
  Setting(d, " baud");
}

void DecodeAQ(OncoreDecoding& d) {
  d.responseText += "Position Filter Select ";
  d.responseText += Word(d.in.U8(4), kDisabledEnabled, "ERROR");
  Setting(d, ".");
}

void DecodeAS(OncoreDecoding& d) {
  d.responseText += "Position Lock Select ";
  d.responseText += Word(d.in.U8(4), kDisabledEnabled, "ERROR");
  Setting(d, ".");
}

// --- Almanac, ephemeris and corrections --------------------------------------

void DecodeBf(OncoreDecoding& d) {
  // Unlike the class-A answers, this replaces responseText rather than appending to it, and
  // nothing goes to the ID window.
  d.responseText = fmt::sprintf("@@Bf Sat %02u, Ephemeris Data Message", d.in.U8(4));
}

void DecodeCc(OncoreDecoding& d) {
  d.responseText = fmt::sprintf("@@Cc Sat %02u, Ephemeris Data Message ECHO", d.in.U8(4));
}

void DecodeCb(OncoreDecoding& d) {
  d.responseText = fmt::sprintf("@@Cb SF %u PG %02u DATA:", d.in.U8(4), d.in.U8(5));
  // Bytes 6 to 29 print as eight three-byte words of six hex digits each, taken from offsets 6, 9
  // and so on up to 27.
  for (std::size_t word = 6; word < 30; word += 3)
    d.responseText += fmt::sprintf(" %02X%02X%02X", d.in.U8(word), d.in.U8(word + 1), d.in.U8(word + 2));
}

void DecodeCe(OncoreDecoding& d) {
  std::string& text = d.responseText;
  // The 24-bit field at 4 is in tenths; six 7-byte blocks follow at offsets 7, 14 and so on up to
  // 42, ending at byte 48.
  text += fmt::sprintf("Pseudorange Correction: %3.1f", d.in.U24(4) * 0.1);
  for (std::size_t block = 7; block < 49; block += 7)
    text += fmt::sprintf("%s[%i, %4.2f, %5.3f, %i]", block == 7 ? " " : ", ", d.in.U8(block),
                         S24(d.in, block + 1) * 0.01, d.in.S16(block + 4) * 0.001, d.in.U8(block + 6));
}

// --- Receiver modes, estimates, tag -------------------------------------------

void DecodeCf(OncoreDecoding& d) { d.responseText += "Receiver Set to Default Values"; }

void DecodeCg(OncoreDecoding& d) {
  Selector(d, "Receiver Mode ", Word(d.in.U8(4), {"IDLE", "POSITION FIX (i.e., not IDLE)"}, "ERROR"));
}

void DecodeGa(OncoreDecoding& d) {
  // Byte 16 chooses the altitude reference: zero prints "GPS" and any other value prints "MSL".
  Setting(d, fmt::sprintf("Position Estimate set to %010.8f degrees lat, %010.8f degrees lng, %4.2f "
                          "meters %s altitude.",
                          d.in.S32(4) * kMasToDegrees, d.in.S32(8) * kMasToDegrees,
                          d.in.S32(12) * 0.01, d.in.U8(16) == 0 ? "GPS" : "MSL"));
}

void DecodeGb(OncoreDecoding& d) {
  // The nine fields are printed raw with no units: bytes 11 and 12 are signed, and offset 6 is a
  // 16-bit field.
  Setting(d, fmt::sprintf("Time Estimate set to %u, %u, %u, %u, %u, %u, %i, %i, %u.", d.in.U8(4),
                          d.in.U8(5), d.in.U16(6), d.in.U8(8), d.in.U8(9), d.in.U8(10), d.in.S8(11),
                          d.in.S8(12), d.in.U8(13)));
}

void DecodeGd(OncoreDecoding& d) {
  Selector(d, "Position Control set to ",
           Word(d.in.U8(4),
                {"NORMAL", "POSITION HOLD (0-D NAV)", "ALTITUDE HOLD (2-D NAV)", "AUTO-SURVEY"},
                "ERROR"));
}

// The tag comes from TextField, starting at the first byte after the id, and reaches the ID window
// like the other selectors.
void DecodeGk(OncoreDecoding& d) { Selector(d, "Tag = ", TextField(d.in, 4, 6)); }

void DecodeIr(OncoreDecoding& d) { d.responseText += "Oscillator Learning Table Input Acknowledged."; }

// --- GNSS module settings ------------------------------------------------------

namespace {

// Bit n of the mask selects the nth name, with bit 0 as GPS and bit 7 as SBAS; mask 0x05 with " &
// " gives "GPS & Galileo", and a zero mask gives the illegal text.
std::string ConstellationNames(unsigned mask, std::string_view separator) {
  static const char* const kNames[] = {"GPS",  "GLONASS",  "Galileo",  "Beidou",
                                       "QZSS", "other #1", "Other #2", "SBAS"};
  std::string names;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (!(mask & (1u << bit))) continue;
    if (!names.empty()) names += separator;
    names += kNames[bit];
  }
  return names.empty() ? std::string("NONE (illegal)") : names;
}

}  // namespace

void DecodeSc(OncoreDecoding& d) {
  // The result differs from the "@@Sx" answer only in its separator.
  d.responseText += "GNSS Constellation Mode is " + ConstellationNames(d.in.U8(4), " & ");
}

void DecodeSx(OncoreDecoding& d) {
  d.responseText += "GNSS Receiver Type is " + ConstellationNames(d.in.U8(4), " + ");
}

void DecodeSm(OncoreDecoding& d) {
  d.responseText += "GNSS Receiver save all settings to non-volitile memory = ";
  d.responseText +=
      Word(d.in.U8(4), {"no change", "settings saved"}, "UNKNOWN, no change (illegal value)");
}

void DecodeSo(OncoreDecoding& d) {
  d.responseText += "GNSS Receiver @@Ha/Hn/Bb Message Configuration is ";
  d.responseText += Word(d.in.U8(4),
                         {"Output GNSS satellite information with highest SNR value",
                          "Output GNSS satellite information with highest elevation angle",
                          "Output only GPS constellation information",
                          "Output only GLONASS constellation information",
                          "Output only GALILEO constellation information",
                          "Output only BEIDOU constellation information",
                          "Output only SBAS + QZSS constellation information"},
                         "UNKNOWN (illegal value)");
}

void DecodeSz(OncoreDecoding& d) { d.responseText += "System Power-On FAILURE."; }

// --- Module texts and dumps ------------------------------------------------------

void DecodeTk(OncoreDecoding& d) {
  // The text is followed by the raw bytes 59 to 61, each as two hex digits in angle brackets.
  d.responseText += TextField(d.in, 4, 55);
  d.responseText += fmt::sprintf("<%02X><%02X><%02X>", d.in.U8(59), d.in.U8(60), d.in.U8(61));
}

void DecodeTr(OncoreDecoding& d) {
  const COncoreReader& in = d.in;
  // Bytes that the receiver means as small signed values, printed as the
  // unsigned 32-bit numbers they widen to.
  auto wide = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<std::int32_t>(in.S8(at))); };
  auto fixed = [&](std::size_t whole, std::size_t fraction) {
    // The whole part is a signed 32-bit value and the fraction is in 1/65536 units: whole 3 and
    // fraction 32768 give 3.5.
    return in.S32(whole) + in.U16(fraction) / 65536.0;
  };
  std::string& text = d.responseText;
  for (std::size_t k = 0; k < 12; ++k) {
    // Twelve 49-byte blocks start at offsets 4, 53 and so on up to 543, so the last block ends at
    // byte 591, before the 16-bit field at 592.
    const std::size_t b = 4 + 49 * k;
    // The blocks form one comma-separated line, with no comma before the first value.
    if (k > 0) text += ',';
    text += fmt::sprintf("%02u,%u,%02u,%u,%02u", wide(b), wide(b + 1), wide(b + 2), wide(b + 3), wide(b + 4));
    // This is a 24-bit whole part plus a byte in 1/256 units: 10 and 128 give 10.500000000.
    text += fmt::sprintf(",%11.9f", in.U24(b + 5) + in.U8(b + 8) / 256.0);
    text += fmt::sprintf(",%u,%u,%u", wide(b + 9), wide(b + 10), wide(b + 11));
    text += fmt::sprintf(",%11.9f", in.S32(b + 12) * 0.06097555160522461);
    // The byte at 16 is the whole part and the byte at 17 the 1/256 fraction: 2 and 64 give
    // 2.2500.
    text += fmt::sprintf(",%06.4f", in.U8(b + 16) + in.U8(b + 17) / 256.0);
    // In each pair, the 16-bit fraction comes two bytes before its 32-bit whole part.
    text += fmt::sprintf(",%11.9f", fixed(b + 20, b + 18));
    text += fmt::sprintf(",%11.9f", fixed(b + 26, b + 24));
    text += fmt::sprintf(",%u", in.U16(b + 30));
    // Bytes 32 to 48 are plain counts, one after the other.
    for (std::size_t i = 32; i <= 48; ++i) text += fmt::sprintf(",%u", in.U8(b + i));
  }
  text += fmt::sprintf(",%u", in.U16(592));
}

void DecodeWb(OncoreDecoding& d) { d.responseText += fmt::sprintf("%02X%02X", d.in.U8(4), d.in.U8(5)); }

// The module texts may carry any byte; the windows get printable text only.
void DecodeModuleText(OncoreDecoding& d) {
  // Everything from the first byte after the id to the end of the message is filtered and
  // appended.
  d.responseText += PrintableText(d.in.Bytes(4, d.in.Size() - 4));
}

// --- Self tests -------------------------------------------------------------

namespace {

struct TestBit {
  const char* title;
  int bit;
};

// One "<id> <title>PASS|FAIL" line per bit, a set bit being a failure.
std::string SelfTestLines(std::string_view id, std::uint32_t word, std::initializer_list<TestBit> bits) {
  std::string lines;
  for (const auto& [title, bit] : bits) {
    if (!lines.empty()) lines += '\n';
    lines += fmt::format("{} {}{}", id, title, (word >> bit) & 1u ? "FAIL" : "PASS");
  }
  return lines;
}

// The correlation tests of every channel, highest first, in the low bits.
std::string ChannelLines(std::string_view id, std::uint32_t word, int channels) {
  // Each line begins with '\n', so the result can follow the previous text directly; channel n
  // reads bit n-1, so six channels cover bits 5 down to 0.
  std::string lines;
  for (int channel = channels; channel >= 1; --channel)
    lines += fmt::format("\n{} Channel {} Correlation Test: {}", id, channel,
                         (word >> (channel - 1)) & 1u ? "FAIL" : "PASS");
  return lines;
}

// A self test leaves the receiver idle: it is put back to position fixes.
void FinishSelfTest(OncoreDecoding& d) {
  AppendToReceiverId(d);
  // The explicit length of 5 keeps the 0x01 byte in the command; per the "@@Cg" answer above, 1 is
  // the position-fix mode.
  d.host.SendCommand(std::string("@@Cg\x01", 5));
}

}  // namespace

// The 6-channel answer reads as the 8- and 12-channel ones do: every line
// is titled "@@Fa".
void DecodeCa(OncoreDecoding& d) {
  // Byte a carries six checks in bits 5 to 0; byte b carries two checks in bits 7 and 6 and the
  // six channels in bits 5 to 0.
  const unsigned a = d.in.U8(4), b = d.in.U8(5);
  d.responseText = SelfTestLines("@@Fa", a, {{"RTC Comm & Time: ", 5}, {"DCXO SPI Comm: ", 4},
                                             {"EEPROM: ", 3}, {"RAM MSByte: ", 2},
                                             {"RAM LSByte: ", 1}, {"ROM MSByte Checksum: ", 0}}) +
                   "\n" +
                   SelfTestLines("@@Fa", b, {{"ROM LSByte Checksum: ", 7}, {"1KHz Presence: ", 6}}) +
                   ChannelLines("@@Fa", b, 6);
  FinishSelfTest(d);
}

void DecodeFa(OncoreDecoding& d) {
  // These report the oscillator and memory checks; the others report the
  // antenna in the same bits.
  static constexpr OncoreModelSet kMemoryTestModels{kModelPvt6,   kModelVp,     kModelXt,    kModelSsr6Tf,
                                                    kModelSsr6Tr, kModelSsrM8F, kModelSsrM8T};
  const unsigned a = d.in.U8(4), b = d.in.U8(5);
  std::string text;
  if (kMemoryTestModels.Contains(d.state.receiverModel)) {
    text = SelfTestLines("@@Fa", a, {{"RTC Comm & Time: ", 7}, {"DCXO SPI Comm: ", 6}, {"EEPROM: ", 5},
                                     {"RAM MSByte: ", 4}, {"RAM LSByte: ", 3},
                                     {"ROM MSByte Checksum: ", 2}, {"ROM LSByte Checksum: ", 1}});
  } else {
    // The top two bits of a give the antenna state: a = 0xC0 gives 3, and 0x40 gives 1.
    d.state.antennaState = static_cast<int>(a >> 6);
    d.host.SetAntennaStatus(d.state.antennaState);
    text = SelfTestLines("@@Fa", a, {{"Antenna Undercurrent: ", 7}, {"Antenna Overcurrent: ", 6},
                                     {"RTC Comm & Time: ", 5}, {"Temperature Sensor: ", 4},
                                     {"RAM: ", 2}, {"ROM: ", 1}});
  }
  // Both model groups report the 1 kHz check in bit 0 of a, and eight channels from b.
  d.responseText = text + "\n" + SelfTestLines("@@Fa", a, {{"1KHz Presence: ", 0}}) + ChannelLines("@@Fa", b, 8);
  FinishSelfTest(d);
}

void DecodeIa(OncoreDecoding& d) {
  // The answer is a single 24-bit word: bits 23 and 22 hold the antenna sense, which indexes all
  // four entries, and bits 11 to 0 hold the twelve channels.
  const std::uint32_t w = d.in.U24(4);
  static const char* const kSense[] = {"OK", "OC", "UC", "NV"};
  d.responseText += "Antenna Sense: ";
  d.responseText += kSense[(w >> 22) & 3u];
  d.responseText += "\n" +
                    SelfTestLines("@@Ia", w, {{"RTC Comm & Time: ", 21}, {"Temperature Sensor: ", 20},
                                              {"RAM: ", 18}, {"ROM: ", 17}, {"1KHz Presence: ", 16},
                                              {"Temperature Sensor Data Checksum: ", 14},
                                              {"Oscillator Data Checksum: ", 13},
                                              {"Manufacturing Data Checksum: ", 12}}) +
                    ChannelLines("@@Ia", w, 12);
  FinishSelfTest(d);
}

// --- Identification ---------------------------------------------------------

namespace {

// A shorter "@@Cj" is ignored outright: nothing is shown and no state changes.
constexpr std::size_t kIdentificationMinimum = 123;

// Columns of the identification text; a column range past the end of what
// the receiver sent reads as the part that is there, or nothing.
std::string_view Mid(std::string_view text, std::size_t start, std::size_t count) {
  // A start at or past the end gives an empty view, and substr trims a count that runs past the
  // end.
  if (start >= text.size()) return {};
  return text.substr(start, count);
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string TrimmedMid(std::string_view text, std::size_t start, std::size_t count) {
  return std::string(Trim(Mid(text, start, count)));
}

// The leading number of a version text, as a "%f" scan reads it (leading
// blanks skipped, 0 when no number starts there), in any locale.
float LeadingNumber(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The value starts at zero and from_chars leaves it unset on failure, so "  4.07abc" gives 4.07
  // while "v4" gives 0.
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() ? value : 0.0f;
}

// The identification keeps its line breaks for the window; any other control
// byte becomes '.'.
std::string IdentificationText(std::string_view message) {
  std::string text;
  text.reserve(message.size());
  // Bytes below 0x20 other than CR and LF, and bytes above 0x7E, become '.'.
  for (char c : message) text += c == '\r' || c == '\n' || (c >= 0x20 && c <= 0x7E) ? c : '.';
  return text;
}

// The Motorola model number's first characters name the model; nullopt keeps
// the model that detection found.
std::optional<int> MotorolaModel(std::string_view number) {
  // A number shorter than the prefix never matches. The longer prefixes are tested before the
  // shorter ones they begin with, such as "B1" before "B" and "PVT" before "P", so "B1..." is XT
  // and "B2..." is VP; an empty number falls through to M12M.
  auto starts = [&](std::string_view prefix) { return number.substr(0, prefix.size()) == prefix; };
  if (starts("A") || starts("B1")) return kModelXt;
  if (starts("B")) return kModelVp;
  if (starts("PVT")) return kModelPvt6;
  if (starts("P1")) return kModelM12;
  if (starts("P2")) return kModelM12Plus;
  if (starts("P3")) return kModelM12M;
  if (starts("P")) return kModelM12;
  if (starts("R1")) {
    // The sixth character is at index 5: "R1xxxA" gives UT, "R1xxxN" gives GT, and anything else
    // leaves the model unchanged.
    const char sixth = number.size() > 5 ? number[5] : '\0';
    if (sixth == 'A') return kModelUt;
    if (sixth == 'N') return kModelGt;
    return std::nullopt;
  }
  if (starts("R3") || starts("R4")) return kModelGtPlus;
  if (starts("R5")) return kModelUtPlus;
  if (starts("R6")) return kModelSl;
  if (starts("R")) return kModelUtPlus;
  if (starts("T")) return kModelVp;
  if (starts("I") && !starts("IL")) return std::nullopt;
  return kModelM12M;
}

struct Identified {
  // When model is empty the current model is kept; the other fields are always written once a
  // maker has matched.
  std::optional<int> model;
  std::string versionText;
  float version = 0;
  bool plus = false;
};

Identified Synergy(std::string_view text) {
  static constexpr std::pair<std::string_view, int> kModels[] = {
      {"SSR-6Tf", kModelSsr6Tf}, {"SSR-6Tr", kModelSsr6Tr}, {"SSR-M8F", kModelSsrM8F}, {"SSR-M8T", kModelSsrM8T}};
  // The names are searched from column 161 to the end in table order, and the first name found
  // wins.
  const std::string_view names = Mid(text, 161, std::string_view::npos);
  const std::string part = TrimmedMid(text, 112, 11);
  Identified found;
  for (const auto& [name, model] : kModels) {
    const std::size_t at = names.find(name);
    if (at == std::string_view::npos) continue;
    found.model = model;
    // A '+' directly after the name sets the plus flag.
    found.plus = names.substr(at + name.size(), 1) == "+";
    found.versionText = TrimmedMid(text, 83, 12) + ", " + part;
    const std::size_t digit = part.find_first_of("0123456789");
    // The number is read from the first digit of the part, so "FW 2.1" gives 2.1; a part with no
    // digit gives 0.
    found.version = digit == std::string::npos ? 0.0f : LeadingNumber(std::string_view(part).substr(digit));
    return found;
  }
  // No known name: the model defaults to SSR-M8T and the two columns are joined with "." instead
  // of ", ".
  found.model = kModelSsrM8T;
  found.versionText = TrimmedMid(text, 83, 12) + "." + part;
  found.version = LeadingNumber(found.versionText);
  return found;
}

// Who made the receiver, by the columns where each maker puts its name.
std::optional<Identified> Identify(std::string_view text) {
  auto column = [&](std::size_t start, std::size_t count) { return Mid(text, start, count); };
  // This version text, from columns 84 and 112, is shared by every maker except i-LOTUS, which
  // starts at 83.
  const std::string motorolaVersion = TrimmedMid(text, 84, 11) + "." + TrimmedMid(text, 112, 11);
  const float motorolaNumber = LeadingNumber(motorolaVersion);

  // The makers are tested in order, and the first match decides; "SIGNAV" is compared with its two
  // trailing blanks over eight columns.
  if (column(26, 8) == "MOTOROLA")
    return Identified{MotorolaModel(TrimmedMid(text, 161, 11)), motorolaVersion, motorolaNumber};
  if (column(15, 4) == "SiRF") return Identified{kModelM12M, motorolaVersion, motorolaNumber};
  if (column(26, 7) == "i-LOTUS") {
    const std::string version = TrimmedMid(text, 83, 11) + "." + TrimmedMid(text, 112, 11);
    // For i-LOTUS the number is read from the three characters at index 3 of the joined version
    // text.
    return Identified{kModelTxOncore, version, LeadingNumber(Mid(version, 3, 3))};
  }
  if (column(26, 8) == "CONEXANT") return Identified{kModelCnxt, motorolaVersion, motorolaNumber};
  if (column(26, 8) == "SIGNAV  ") return Identified{kModelSignav, motorolaVersion, motorolaNumber};
  if (column(21, 7) == "Synergy" || column(21, 7) == "SYNERGY") return Synergy(text);
  return std::nullopt;
}

}  // namespace

void DecodeCj(OncoreDecoding& d) {
  // The whole message is used, including "@@Cj", so the column offsets count from the first '@'.
  const std::string_view message = d.in.Bytes(0, d.in.Size());
  if (message.size() < kIdentificationMinimum) return;

  const std::string shown = IdentificationText(message);
  d.host.SetReceiverIdText(shown);
  d.responseText = shown;
  ReceiverState& state = d.state;
  // The plus flag is cleared before identification, so a text from an unknown maker leaves it
  // false; the window and response text are set even in that case.
  state.plusModel = false;

  const std::optional<Identified> found = Identify(message);
  if (!found) return;

  // The model is replaced only when one was identified, while the plus flag and firmware fields
  // are always overwritten.
  if (found->model) state.receiverModel = *found->model;
  state.plusModel = found->plus;
  state.firmwareVersionText = PrintableText(found->versionText);
  state.firmwareVersion = found->version;
  d.host.PublishIdentity();  // the menus follow the identified model
}

}  // namespace qor32
