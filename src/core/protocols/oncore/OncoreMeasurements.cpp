// The measurement lines "@@Bg" (6 channels) and "@@Eg" (8 channels): shown
// in the raw data window, never written to the PVT log.
#include <fmt/printf.h>

#include "protocols/oncore/OncoreDecoding.h"

namespace qor32 {
namespace {

constexpr std::size_t kFirstChannel = 11;
constexpr std::size_t kChannelWidth = 18;

void DecodeMeasurementLine(OncoreDecoding& d, int channels, const char* prefix) {
  if (!d.LinesWanted()) return;
  const COncoreReader& in = d.in;
  std::string line = fmt::sprintf("%11.9f", in.U24(4) + in.U32(7) * 1e-9);
  for (int k = 0; k < channels; ++k) {
    const std::size_t at = kFirstChannel + kChannelWidth * static_cast<std::size_t>(k);
    line += fmt::sprintf(",%u,0x%02X,%11.9f,%6.4f,%u,%i", in.U8(at), in.U8(at + 1),
                         in.U24(at + 2) + in.U32(at + 5) * 1e-9,
                         in.U16(at + 9) + in.U16(at + 11) / 65536.0, in.U24(at + 13), in.S16(at + 16));
  }
  d.responseText = prefix + line;
  d.pvtLine.clear();
}

}  // namespace

void DecodeBg(OncoreDecoding& d) { DecodeMeasurementLine(d, 6, "@@Bg,"); }
void DecodeEg(OncoreDecoding& d) { DecodeMeasurementLine(d, 8, "@@Eg,"); }

}  // namespace qor32
