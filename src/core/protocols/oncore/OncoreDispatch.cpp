// DecodeOncoreMessage: the common part of every "@@" message and the dispatch
// on its two id letters.
#include <array>
#include <cassert>

#include "protocols/Decoders.h"
#include "protocols/oncore/OncoreCatalogue.h"
#include "protocols/oncore/OncoreDecoding.h"

namespace qor32 {
namespace {

// Accepted, shown as its id and "...", and nothing else.
void AcceptedOnly(OncoreDecoding&) {}
// The timing messages and the configuration responses are decoded by the
// next step of the Oncore work; until then they are accepted as above.
void AwaitingTimingDecoder(OncoreDecoding&) {}
void AwaitingConfigurationDecoder(OncoreDecoding&) {}

// What a message of another length than its table length minus 3 shows: the
// position messages of the 12-channel class say "????" at once, every other
// id is accepted without being decoded, so a line framed some other way can
// never be read at offsets it does not have.
enum class OtherLength { NotDecoded, Unknown };

struct OncoreDispatchEntry {
  char classLetter;
  char messageLetter;
  OncoreDecoder decode;
  OtherLength otherLength = OtherLength::NotDecoded;
};

constexpr OncoreDecoder kTiming = AwaitingTimingDecoder;
constexpr OncoreDecoder kConfig = AwaitingConfigurationDecoder;

constexpr OncoreDispatchEntry kOncoreDispatch[] = {
    // Time, date, position, masks and the receiver's navigation settings.
    {'A', 'a', kConfig}, {'A', 'b', kConfig}, {'A', 'c', kConfig}, {'A', 'd', kConfig},
    {'A', 'e', kConfig}, {'A', 'f', kConfig}, {'A', 'g', kConfig}, {'A', 'h', kConfig},
    {'A', 'i', kConfig}, {'A', 'j', kConfig}, {'A', 'k', kConfig}, {'A', 'l', kConfig},
    {'A', 'm', kConfig}, {'A', 'n', kConfig}, {'A', 'p', kConfig}, {'A', 'q', kConfig},
    {'A', 'r', kConfig}, {'A', 's', kConfig}, {'A', 't', kConfig}, {'A', 'u', kConfig},
    {'A', 'v', kConfig},
    {'A', 'A', kConfig}, {'A', 'B', kConfig}, {'A', 'C', kConfig}, {'A', 'D', kConfig},
    {'A', 'E', kConfig}, {'A', 'J', kConfig}, {'A', 'M', kConfig}, {'A', 'N', kConfig},
    {'A', 'O', kConfig}, {'A', 'Q', kConfig}, {'A', 'S', kConfig},
    // Time correction, epoch and 1PPS offsets, cable delay, pulse mode.
    {'A', 'w', kTiming}, {'A', 'x', kTiming}, {'A', 'y', kTiming}, {'A', 'z', kTiming},
    {'A', 'P', kTiming},

    {'B', 'a', DecodeBa},
    {'B', 'b', DecodeBb},
    {'B', 'c', AcceptedOnly},
    {'B', 'd', DecodeBd},
    {'B', 'f', kConfig},
    {'B', 'g', DecodeBg},
    {'B', 'j', kTiming},
    {'B', 'k', DecodeDops},
    {'B', 'l', AcceptedOnly},
    {'B', 'n', kTiming},
    {'B', 'o', kTiming},

    {'C', 'a', kConfig}, {'C', 'b', kConfig}, {'C', 'c', kConfig}, {'C', 'e', kConfig},
    {'C', 'f', kConfig}, {'C', 'g', kConfig}, {'C', 'j', kConfig},
    {'C', 'k', DecodeCk},
    {'C', 'd', AcceptedOnly}, {'C', 'h', AcceptedOnly}, {'C', 'o', AcceptedOnly},

    {'E', 'a', DecodeEa},
    {'E', 'c', AcceptedOnly},
    {'E', 'g', DecodeEg},
    {'E', 'k', DecodeDops},
    {'E', 'n', kTiming},
    {'E', 'q', DecodeEq},

    {'F', 'a', kConfig}, {'F', 'd', AcceptedOnly},

    {'G', 'a', kConfig}, {'G', 'b', kConfig}, {'G', 'd', kConfig}, {'G', 'k', kConfig},
    {'G', 'c', kTiming}, {'G', 'e', kTiming}, {'G', 'f', kTiming}, {'G', 'j', kTiming},
    {'G', 'l', AcceptedOnly},

    {'H', 'a', DecodeHa, OtherLength::Unknown},
    {'H', 'b', DecodeHb, OtherLength::Unknown},
    {'H', 'n', kTiming, OtherLength::Unknown},
    {'H', 'r', DecodeHr, OtherLength::Unknown},

    {'I', 'a', kConfig}, {'I', 'r', kConfig}, {'I', 'p', AcceptedOnly},

    {'S', 'a', DecodeSa},
    {'S', 'c', kConfig}, {'S', 'm', kConfig}, {'S', 'o', kConfig}, {'S', 'x', kConfig},
    {'S', 'z', kConfig},
    {'S', 'p', kTiming}, {'S', 't', kTiming},

    {'T', 'k', kConfig}, {'T', 'r', kConfig}, {'T', 'm', kConfig}, {'T', 'j', kConfig},
    {'T', 'f', AcceptedOnly}, {'T', 'i', AcceptedOnly}, {'T', 'n', AcceptedOnly},
    {'T', 'o', AcceptedOnly}, {'T', 'q', AcceptedOnly}, {'T', 's', AcceptedOnly},

    {'W', 'b', kConfig}, {'W', 'm', kConfig}, {'W', 's', kConfig},
};

constexpr std::size_t kSlots = 26 * oncore_detail::kMessageLetters;

// The table spread into direct slots: a lookup is one load. -1 for no entry.
constexpr std::array<std::int16_t, kSlots> MakeDispatchSlots() {
  std::array<std::int16_t, kSlots> slots{};
  for (auto& slot : slots) slot = -1;
  for (std::size_t i = 0; i < std::size(kOncoreDispatch); ++i) {
    const auto& entry = kOncoreDispatch[i];
    slots[static_cast<std::size_t>(oncore_detail::SlotOf(entry.classLetter, entry.messageLetter))] =
        static_cast<std::int16_t>(i);
  }
  return slots;
}

constexpr auto kDispatchSlots = MakeDispatchSlots();

// Every id the framer can deliver has a decoder, and nothing else has one.
constexpr bool DispatchMatchesLengthTable() {
  if (std::size(kOncoreDispatch) != std::size(kOncoreLengths)) return false;
  for (const auto& entry : kOncoreLengths)
    if (kDispatchSlots[static_cast<std::size_t>(
            oncore_detail::SlotOf(entry.classLetter, entry.messageLetter))] < 0)
      return false;
  return true;
}
static_assert(DispatchMatchesLengthTable());

const OncoreDispatchEntry* FindEntry(char classLetter, char messageLetter) {
  const int slot = oncore_detail::SlotOf(classLetter, messageLetter);
  if (slot < 0) return nullptr;
  const int index = kDispatchSlots[static_cast<std::size_t>(slot)];
  return index < 0 ? nullptr : &kOncoreDispatch[index];
}

}  // namespace

std::string PrintableText(std::string_view bytes) {
  std::string text(bytes);
  for (char& c : text)
    if (c < 0x20 || c > 0x7E) c = '.';
  return text;
}

std::string TextField(const COncoreReader& in, std::size_t offset, std::size_t width) {
  std::string_view field = in.Bytes(offset, width);
  field = field.substr(0, field.find('\0'));
  return PrintableText(field);
}

std::string DecodeOncoreMessage(CReceiverEngine& engine, const std::string& message) {
  if (message.size() < 4 || message[0] != '@' || message[1] != '@') return {};
  engine.Logs().WriteBinaryMessage(message);

  OncoreDecoding d{engine, engine.State(), COncoreReader(message), {}, {}};
  // A line framed some other way may carry anything in its id.
  d.responseText = PrintableText(std::string_view(message).substr(0, 4)) + " ";

  if (const OncoreDispatchEntry* entry = FindEntry(message[2], message[3])) {
    const int frameLength = OncoreMessageLength(entry->classLetter, entry->messageLetter);
    if (message.size() + 3 == static_cast<std::size_t>(frameLength)) {
      entry->decode(d);
      // Decoders run only at their own length, so their offsets always fit.
      assert(!d.in.Overran() && "an Oncore decoder read past its message");
    } else if (entry->otherLength == OtherLength::Unknown) {
      return d.responseText + "????";
    }
  }

  if (d.responseText.size() == 5) d.responseText += "...";
  d.responseText += "\n";
  if (!d.pvtLine.empty()) engine.Logs().WritePvtLine(d.pvtLine);
  engine.FlushSatelliteCells();
  return std::move(d.responseText);
}

}  // namespace qor32
