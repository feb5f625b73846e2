// DecodeNmeaSentence on lines of the input, one after another on one engine,
// in the receiver state the first bytes choose. A line that starts with a
// byte from 1 to 11 gets the address of one of the decoded sentences in its
// place, so that most lines reach a decoder. The sanitizers watch the field
// scans; every fix must be a place on the earth, the label must stay in the
// clock's range, and only a GGA or a GNS (of any talker) gives a PVT record.
//
// Input: three state bytes (model, flags, interface type), then text lines.
#include <algorithm>
#include <string>
#include <string_view>

#include "FuzzEngine.h"
#include "protocols/Decoders.h"

namespace {

using namespace qor32;

constexpr std::string_view kAddresses[] = {"$GPZDA,", "$GPGGA,", "$GPGSA,", "$GPGSV,", "$GPGLL,", "$GPRMC,",
                                           "$GPVTG,", "$PGRMT,", "$PGRMI,", "$PGRMC,", "$PGRMO,"};
constexpr int kTypes[] = {kMotorolaNmea, kGarminNmea, kGenericNmea, kUnnamedType, kSearch};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in{data, size};
  fuzz::FuzzRig rig;
  rig.ChooseState(in, kTypes, std::size(kTypes));

  const std::string_view text(reinterpret_cast<const char*>(data) + in.pos, size - std::min(size, in.pos));
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] >= 1 && line[0] <= 11)
      line.replace(0, 1, kAddresses[static_cast<std::size_t>(line[0] - 1)]);

    const int before = rig.logs.pvtLines;
    DecodeNmeaSentence(rig.engine, line);
    fuzz::CheckLabel(rig.engine.State(), line);
    if (rig.logs.pvtLines > before + 1) fuzz::Fail("two PVT records from one sentence", line);
    const std::string_view formatter = std::string_view(line).substr(std::min<std::size_t>(line.size(), 3), 3);
    if (rig.logs.pvtLines > before && (formatter != "GGA" && formatter != "GNS"))
      fuzz::Fail("a PVT record not from a GGA or GNS", line);
  }
  return 0;
}
