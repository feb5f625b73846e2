// Garmin's own sentences: the self-test report ($PGRMT) replaces the
// receiver ID window's text; the initialisation, configuration and output
// settings ($PGRMI, $PGRMC, $PGRMO) are appended to it line by line.
#include <string>

#include <fmt/printf.h>

#include "protocols/nmea/NmeaDecoding.h"

namespace qor32 {
namespace {

constexpr std::string_view kBlank = " ";

// count characters from pos, cut at the end of the text.
std::string_view Mid(std::string_view text, std::size_t pos, std::size_t count = std::string_view::npos) {
  return pos >= text.size() ? std::string_view() : text.substr(pos, count);
}

constexpr const char* kPgrmtLabels[] = {
    "ROM checksum test (P=pass, F=fail) = ",  "Receiver failure? (P=pass, F=fail) = ",
    "Stored Data (L=lost, R=retained) = ",     "Real time clock (L=lost, R=retained) = ",
    "Oscillator drift (P=pass, F=fail) = ",    "Data collection (C = collecting) = ",
    "Board temperature (degrees C) = ",
};

constexpr const char* kPgrmcLines[] = {
    "  Fix Mode = %s\n",          "  Altitude (MSL) = %s meters\n", "  Earth Datum Index = %s\n",
    "  Semi-major axis = %s meters\n", "  Inverse Flattening factor = %s\n", "  Delta-X = %s\n",
    "  Delta-Y = %s\n",           "  Delta-Z = %s\n",               "  Differential Mode = %s\n",
    "  Baud Rate = %s\n",         "  Velocity Filter = %s\n",       "  Null field = %s\n",
};

void Append(NmeaDecoding& d, const std::string& line) { d.host.AppendReceiverId(line); }

}  // namespace

void DecodePgrmt(NmeaDecoding& d) {
  std::string text(d.Next(kBlank));
  text += "\n";
  for (const char* label : kPgrmtLabels) {
    text += label;
    text += d.Next(kBlank);
    text += "\n";
  }
  d.host.SetReceiverIdText(text);
}

void DecodePgrmi(NmeaDecoding& d) {
  Append(d, "$PRGMI Initialization Message:\n");
  const std::string_view latitude = d.Next("0000.0000");
  const std::string_view north = d.Next(kBlank);
  Append(d, fmt::sprintf("  Latitude = %s deg  %s min ", Mid(latitude, 0, 2), Mid(latitude, 2)) +
                fmt::sprintf("%s\n", north));
  const std::string_view longitude = d.Next("00000.0000");
  const std::string_view east = d.Next(kBlank);
  Append(d, fmt::sprintf("  Longitude = %s deg  %s min ", Mid(longitude, 0, 3), Mid(longitude, 3)) +
                fmt::sprintf("%s\n", east));
  const std::string_view date = d.Next("000000");
  Append(d, fmt::sprintf("  Day = %s, Month = %s, Year = %s\n", Mid(date, 0, 2), Mid(date, 2, 2),
                         Mid(date, 4, 2)));
  const std::string_view time = d.Next("000000");
  Append(d, fmt::sprintf("  Hour = %s, Minute = %s, Second = %s\n", Mid(time, 0, 2), Mid(time, 2, 2),
                         Mid(time, 4, 2)));
  Append(d, fmt::sprintf("  Acq Reset = %s\n", d.Next("000000")));
}

void DecodePgrmc(NmeaDecoding& d) {
  Append(d, "$PGRMC Configuration Message:\n");
  for (const char* line : kPgrmcLines) Append(d, fmt::sprintf(line, d.Next(kBlank)));
}

void DecodePgrmo(NmeaDecoding& d) {
  const std::string_view target = d.Next("NONE");
  const std::string_view mode = d.Next(kBlank);
  Append(d, fmt::sprintf("$PGRMO: Target Sentence = %s, ", target) + fmt::sprintf("  Mode = %s\n", mode));
}

}  // namespace qor32
