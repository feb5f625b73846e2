// The satellites in view "@@Bb", the GNSS satellite list "@@Sa" and the
// almanac status "@@Bd".
#include <span>

#include <fmt/compile.h>
#include <fmt/format.h>
#include <fmt/printf.h>

#include "protocols/oncore/OncoreDecoding.h"

namespace qor32 {
namespace {

constexpr std::size_t kOncoreTableEntries = 16;

constexpr std::size_t kBbFirstBlock = 5;
constexpr std::size_t kBbBlockWidth = 7;
constexpr int kEmptySvid = 256;

}  // namespace

void DecodeBb(OncoreDecoding& d) {
  const COncoreReader& in = d.in;
  int count = in.S8(4);
  // "@@Bb %u ": the count as the receiver sent it, a negative one as its
  // unsigned value. The text is gathered on the stack and kept once whole,
  // when a window or a log reads it.
  const bool wanted = d.LinesWanted();
  fmt::basic_memory_buffer<char, 512> text;
  if (wanted) fmt::format_to(fmt::appender(text), FMT_COMPILE("@@Bb {} "), static_cast<unsigned>(count));
  // The count is of the satellites the receiver sees; the message lists no
  // more of them than fit (12), and those it lists are read.
  const int fitting =
      in.Size() > kBbFirstBlock ? static_cast<int>((in.Size() - kBbFirstBlock) / kBbBlockWidth) : 0;
  if (count > fitting) count = fitting;

  ChannelTable& channels = d.state.channels;
  for (int k = 0; k < kChannelTableSize; ++k) {
    ChannelRecord& entry = channels[static_cast<std::size_t>(k)];
    if (k >= d.state.channelCount) {
      entry.svid = kEmptySvid;
      entry.signal = 0;
    }
    entry.elevation = entry.azimuth = entry.direction = 0;
  }
  for (int block = 0; block < count; ++block) {
    const std::size_t at = kBbFirstBlock + kBbBlockWidth * static_cast<std::size_t>(block);
    const unsigned svid = in.U8(at);
    const int doppler = in.S16(at + 1);
    const unsigned elevation = in.U8(at + 3);
    const unsigned azimuth = in.U16(at + 4);
    // "%u %d %u %u %u "
    if (wanted)
      fmt::format_to(fmt::appender(text), FMT_COMPILE("{} {} {} {} {} "), svid, doppler, elevation, azimuth,
                     in.U8(at + 6));
    // The Oncore receivers' table has sixteen entries; the rest of the
    // channel table belongs to receivers of several systems.
    for (auto& entry : std::span(channels).first(kOncoreTableEntries)) {
      if (entry.svid != static_cast<int>(svid) && entry.svid != kEmptySvid) continue;
      entry.svid = static_cast<int>(svid);
      entry.elevation = static_cast<int>(elevation);
      entry.azimuth = static_cast<int>(azimuth);
      entry.direction = doppler < 0 ? -1 : 1;
      break;
    }
  }
  if (wanted) d.responseText.assign(text.data(), text.size());
  d.host.UpdateSatelliteTable();
}

void DecodeSa(OncoreDecoding& d) {
  const COncoreReader& in = d.in;
  d.responseText += fmt::sprintf("%0.2u/%0.2u/%0.4u, %0.2u:%0.2u:%0.2u, SV=%u, ST=%u, ", in.U8(4),
                                 in.U8(5), in.U16(6), in.U8(8), in.U8(9), in.U8(10), in.U8(11),
                                 in.U8(12));
  for (std::size_t at = 13; at + 7 <= in.Size(); at += 7)
    d.responseText +=
        fmt::sprintf("[SVID %0.1u, Type %0.1u, C/No=%0.1u, AZ=%0.1u, EL=%0.1u, Used=%0.1u]", in.U8(at),
                     in.U8(at + 1), in.U8(at + 2), in.U16(at + 3), in.U8(at + 5), in.U8(at + 6));
}

void DecodeBd(OncoreDecoding& d) {
  const COncoreReader& in = d.in;
  switch (in.U8(4)) {
    case 0: d.responseText = "@@Bd No almanac in the receiver"; break;
    case 1:
      d.responseText = "@@Bd Valid almanac in the receiver" +
                       fmt::sprintf(", week = %u, time = %u, Sats = %u, SV id mask = 0x%02X ",
                                    in.U8(5), in.U8(6), in.U8(7), in.U32(8));
      break;
    default: d.responseText = "@@Bd  - Message field error"; break;
  }
}

}  // namespace qor32
