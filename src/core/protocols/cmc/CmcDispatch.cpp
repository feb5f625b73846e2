// DecodeCmcMessage: the common part of every CMC frame and the dispatch on
// its message number.
#include <array>
#include <cassert>

#include <fmt/printf.h>

#include "protocols/Decoders.h"
#include "protocols/cmc/CmcDecoding.h"

namespace qor32 {
namespace {

constexpr std::uint8_t kStartByte = 0x01;

enum class Shown { Always, WhenWanted };

struct CmcDispatchEntry {
  std::uint8_t id;
  CmcDecoder decode;      // nullptr: only the short text
  std::size_t bytesRead;  // frame bytes (from SOH) the decoder reads
  const char* shortText;  // the text of a message not decoded
  Shown shown;
};

constexpr CmcDispatchEntry kCmcDispatch[] = {
    {6, nullptr, 0, "CMC6  ", Shown::WhenWanted},
    {7, nullptr, 0, "CMC7  ", Shown::WhenWanted},
    {20, DecodeCmc20, 72, "CMC20 ", Shown::WhenWanted},
    {21, nullptr, 0, "CMC21 ", Shown::Always},
    {22, nullptr, 0, "CMC22 ", Shown::Always},
    {23, nullptr, 0, "CMC23 ", Shown::Always},
    {33, DecodeCmc33, 65, "CMC33 ", Shown::WhenWanted},
    {43, DecodeCmc43, 5, "CMC43 ", Shown::WhenWanted},
    {45, DecodeCmc45, 99, "CMC45", Shown::Always},
    {47, nullptr, 0, "CMC47 ", Shown::WhenWanted},
    {48, nullptr, 0, "CMC48 ", Shown::WhenWanted},
    {49, nullptr, 0, "CMC49 ", Shown::WhenWanted},
    {50, nullptr, 0, "CMC50 ", Shown::WhenWanted},
    {51, nullptr, 0, "CMC51 ", Shown::WhenWanted},
    {63, nullptr, 0, "CMC63 ", Shown::WhenWanted},
    {78, nullptr, 0, "CMC78 ", Shown::WhenWanted},
    {83, nullptr, 0, "CMC83 ", Shown::WhenWanted},
    {85, nullptr, 0, "CMC85 ", Shown::WhenWanted},
    {113, DecodeCmc113, 56, "CMC113", Shown::WhenWanted},
    {125, nullptr, 0, "CMC125", Shown::WhenWanted},
    {126, nullptr, 0, "CMC126", Shown::WhenWanted},
};

// The table spread into direct slots by message number: -1 for no entry.
constexpr std::array<std::int8_t, 256> MakeDispatchSlots() {
  std::array<std::int8_t, 256> slots{};
  for (auto& slot : slots) slot = -1;
  for (std::size_t i = 0; i < std::size(kCmcDispatch); ++i)
    slots[kCmcDispatch[i].id] = static_cast<std::int8_t>(i);
  return slots;
}

constexpr auto kDispatchSlots = MakeDispatchSlots();

// A message's texts end in " ..." when they are no more than its number.
constexpr std::size_t kShortTextLength = 6;

}  // namespace

std::string DecodeCmcMessage(IDecoderHost& host, const std::string& message) {
  if (message.size() < CCmcReader::kHeaderLength || static_cast<std::uint8_t>(message[0]) != kStartByte)
    return {};
  host.Logs().WriteBinaryMessage(message);

  CmcDecoding d{host, host.State(), CCmcReader(message), {}, {}};
  const auto id = static_cast<std::uint8_t>(message[1]);
  const int slot = kDispatchSlots[id];
  if (slot < 0) {
    if (d.LinesWanted()) d.displayText = fmt::sprintf("CMC%u ?~Unknown Message-???", id);
  } else {
    const CmcDispatchEntry& entry = kCmcDispatch[slot];
    // A frame shorter than what its message reads changes nothing: its data
    // would be someone else's bytes.
    if (entry.decode != nullptr && d.in.Size() >= entry.bytesRead) {
      entry.decode(d);
      assert(!d.in.Overran() && "a CMC decoder read past its frame");
    } else if (entry.shown == Shown::Always || d.LinesWanted()) {
      d.displayText = entry.shortText;
    }
  }

  if (!d.displayText.empty()) {
    if (d.displayText.size() <= kShortTextLength) d.displayText += " ...";
    d.displayText += "\n";
  }
  if (!d.workingText.empty()) host.Logs().WritePvtLine(d.workingText);
  host.FlushSatelliteCells();
  return std::move(d.displayText);
}

}  // namespace qor32
