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

constexpr OncoreDispatchEntry kOncoreDispatch[] = {
    // Time, date, position, masks and the receiver's navigation settings.
    {'A', 'a', DecodeAa}, {'A', 'b', DecodeAb}, {'A', 'c', DecodeAc}, {'A', 'd', DecodeAd},
    {'A', 'e', DecodeAe}, {'A', 'f', DecodeAf}, {'A', 'g', DecodeAg}, {'A', 'h', DecodeAh},
    {'A', 'i', DecodeAi}, {'A', 'j', DecodeAj}, {'A', 'k', DecodeAk}, {'A', 'l', DecodeAl},
    {'A', 'm', DecodeAm}, {'A', 'n', DecodeAn}, {'A', 'p', DecodeAp}, {'A', 'q', DecodeAq},
    {'A', 'r', DecodeAr}, {'A', 's', DecodeAs}, {'A', 't', DecodeAt}, {'A', 'u', DecodeAu},
    {'A', 'v', DecodeAv},
    {'A', 'A', DecodeAA}, {'A', 'B', DecodeAB}, {'A', 'C', DecodeAC}, {'A', 'D', DecodeAD},
    {'A', 'E', DecodeAE}, {'A', 'J', DecodeAJ}, {'A', 'M', DecodeAM}, {'A', 'N', DecodeAN},
    {'A', 'O', DecodeAO}, {'A', 'Q', DecodeAQ}, {'A', 'S', DecodeAS},
    // Time correction, epoch and 1PPS offsets, cable delay, pulse mode.
    {'A', 'w', DecodeAw}, {'A', 'x', DecodeAx}, {'A', 'y', DecodeAy}, {'A', 'z', DecodeAz},
    {'A', 'P', DecodeAP},

    {'B', 'a', DecodeBa},
    {'B', 'b', DecodeBb},
    {'B', 'c', AcceptedOnly},
    {'B', 'd', DecodeBd},
    {'B', 'f', DecodeBf},
    {'B', 'g', DecodeBg},
    {'B', 'j', DecodeBj},
    {'B', 'k', DecodeDops},
    {'B', 'l', AcceptedOnly},
    {'B', 'n', DecodeBn},
    {'B', 'o', DecodeBo},

    {'C', 'a', DecodeCa}, {'C', 'b', DecodeCb}, {'C', 'c', DecodeCc}, {'C', 'e', DecodeCe},
    {'C', 'f', DecodeCf}, {'C', 'g', DecodeCg}, {'C', 'j', DecodeCj},
    {'C', 'k', DecodeCk},
    {'C', 'd', AcceptedOnly}, {'C', 'h', AcceptedOnly}, {'C', 'o', AcceptedOnly},

    {'E', 'a', DecodeEa},
    {'E', 'c', AcceptedOnly},
    {'E', 'g', DecodeEg},
    {'E', 'k', DecodeDops},
    {'E', 'n', DecodeEn},
    {'E', 'q', DecodeEq},

    {'F', 'a', DecodeFa}, {'F', 'd', AcceptedOnly},

    {'G', 'a', DecodeGa}, {'G', 'b', DecodeGb}, {'G', 'd', DecodeGd}, {'G', 'k', DecodeGk},
    {'G', 'c', DecodeGc}, {'G', 'e', DecodeGe}, {'G', 'f', DecodeGf}, {'G', 'j', DecodeGj},
    {'G', 'l', AcceptedOnly},

    {'H', 'a', DecodeHa, OtherLength::Unknown},
    {'H', 'b', DecodeHb, OtherLength::Unknown},
    {'H', 'n', DecodeHn, OtherLength::Unknown},
    {'H', 'r', DecodeHr, OtherLength::Unknown},

    {'I', 'a', DecodeIa}, {'I', 'r', DecodeIr}, {'I', 'p', AcceptedOnly},

    {'S', 'a', DecodeSa},
    {'S', 'c', DecodeSc}, {'S', 'm', DecodeSm}, {'S', 'o', DecodeSo}, {'S', 'x', DecodeSx},
    {'S', 'z', DecodeSz},
    {'S', 'p', DecodeSp}, {'S', 't', DecodeSt},

    {'T', 'k', DecodeTk}, {'T', 'r', DecodeTr}, {'T', 'm', AcceptedOnly}, {'T', 'j', AcceptedOnly},
    {'T', 'f', AcceptedOnly}, {'T', 'i', AcceptedOnly}, {'T', 'n', AcceptedOnly},
    {'T', 'o', AcceptedOnly}, {'T', 'q', AcceptedOnly}, {'T', 's', AcceptedOnly},

    {'W', 'b', DecodeWb}, {'W', 'm', DecodeModuleText}, {'W', 's', DecodeModuleText},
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

std::string DecodeOncoreMessage(IDecoderHost& host, const std::string& message) {
  if (message.size() < 4 || message[0] != '@' || message[1] != '@') return {};
  host.Logs().WriteBinaryMessage(message);

  OncoreDecoding d{host, host.State(), COncoreReader(message), {}, {}};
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
  if (!d.pvtLine.empty()) host.Logs().WritePvtLine(d.pvtLine);
  host.FlushSatelliteCells();
  return std::move(d.responseText);
}

}  // namespace qor32
