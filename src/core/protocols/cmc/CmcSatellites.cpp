// Message 33, the channel status: twelve channel blocks into the channel
// table.
#include <fmt/compile.h>
#include <fmt/format.h>

#include "protocols/TextBuffer.h"
#include "protocols/cmc/CmcDecoding.h"
#include "model/SatelliteRows.h"

namespace qor32 {
namespace {

constexpr int kCmcChannels = 12;
constexpr std::size_t kFirstBlock = 5;
constexpr std::size_t kBlockWidth = 5;
// The grid shows the level above this floor; a signal at or below it is
// not tracked.
constexpr int kSignalFloor = 17;
constexpr std::uint8_t kUsedForFix = 0x80;

}  // namespace

void DecodeCmc33(CmcDecoding& d) {
  const CCmcReader& in = d.in;
  IDecoderHost& host = d.host;
  const bool wanted = d.LinesWanted();

  const unsigned visible = in.U8(4) & 0x0F;
  host.SetSatelliteCell(kCountRow, kVisibleColumn, fmt::format(FMT_COMPILE("{} Visible"), visible));
  // The text is gathered on the stack and kept once it is whole.
  TextBuffer<512> text;
  fmt::format_to(fmt::appender(text), FMT_COMPILE(" {},"), visible);

  ChannelTable& channels = d.state.channels;
  channels.fill(emptyChannel);
  for (int k = 0; k < kCmcChannels; ++k) {
    const std::size_t at = kFirstBlock + kBlockWidth * static_cast<std::size_t>(k);
    const std::uint8_t first = in.U8(at);
    const int svid = (first & 0x1F) + 1;
    const auto status = static_cast<std::uint8_t>(((first >> 5) & 0x03) | kUsedForFix);
    const int elevation = in.U8(at + 1);
    const int azimuth = in.U16(at + 2);
    const int raw = in.U8(at + 4);
    const int signal = raw < kSignalFloor ? 0 : raw - kSignalFloor;
    if (wanted) {
      // "PRN%u, 0x%02x, El %01i, Az %u, SNR %udB, "; the numbers are never
      // negative.
      AppendText(text, "PRN");
      AppendDecimal(text, static_cast<unsigned>(svid));
      AppendText(text, ", 0x");
      AppendHex(text, status, 2);
      AppendText(text, ", El ");
      AppendDecimal(text, elevation);
      AppendText(text, ", Az ");
      AppendDecimal(text, static_cast<unsigned>(azimuth));
      AppendText(text, ", SNR ");
      AppendDecimal(text, static_cast<unsigned>(signal));
      AppendText(text, "dB, ");
    }
    if (signal == 0) continue;
    ChannelRecord& entry = channels[static_cast<std::size_t>(k)];
    entry.svid = svid;
    entry.elevation = elevation;
    entry.azimuth = azimuth;
    entry.signal = signal;
    entry.used = 1;
    entry.mode = 0;
    entry.status = status;
    entry.direction = 0;
  }

  d.workingText.assign(text.data(), text.size());
  if (wanted) d.displayText = "CMC33 " + d.workingText;
  host.UpdateSatelliteTable();
}

}  // namespace qor32
