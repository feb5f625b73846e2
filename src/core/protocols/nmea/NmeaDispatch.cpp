// DecodeNmeaSentence: the dispatch on the sentence's address, the repeat
// test, and the common end of every sentence.
#include <algorithm>
#include <iterator>

#include "protocols/Decoders.h"
#include "protocols/nmea/NmeaDecoding.h"
#include "model/NmeaMemory.h"

namespace qor32 {
namespace {

constexpr int kNoRepeatTest = -1;

struct NmeaDispatchEntry {
  std::string_view address;  // the sentence formatter after the talker ("GGA"), or a whole proprietary address
  NmeaDecoder decode;
  int repeatSlot;
};

constexpr int Slot(NmeaRepeatSlot slot) { return static_cast<int>(slot); }

// The talkers of the satellite systems (NMEA 0183 4.11, table 7): GPS "GP",
// a solution of several systems "GN", GLONASS "GL", Galileo "GA", BeiDou
// "GB" (and "BD", as receivers sent it before 4.11), QZSS "GQ" (and "QZ"),
// NavIC "GI". Any of them sends every sentence below; a talker never heard
// of is not decoded.
constexpr std::string_view kTalkers[] = {"GP", "GN", "GL", "GA", "GB", "BD", "GQ", "QZ", "GI"};

// Sentences of any talker, by formatter. GNS is GGA's sibling for several
// systems: the same position, with a mode letter per system for the fix
// quality.
constexpr NmeaDispatchEntry kTalkerDispatch[] = {
    {"ZDA", DecodeZda, Slot(NmeaRepeatSlot::Zda)},
    {"GGA", DecodeGga, kNoRepeatTest},
    {"GNS", DecodeGns, kNoRepeatTest},
    {"GSA", DecodeGsa, Slot(NmeaRepeatSlot::Gsa)},
    {"GSV", DecodeGsv, Slot(NmeaRepeatSlot::Gsv)},
    {"GLL", AcceptOnly, Slot(NmeaRepeatSlot::Gll)},
    {"RMC", DecodeRmc, Slot(NmeaRepeatSlot::Rmc)},
    {"VTG", AcceptOnly, Slot(NmeaRepeatSlot::Vtg)},
    // Pseudorange errors, fault detection and the receiver's text notes:
    // known sentences that the program has no use for.
    {"GST", AcceptOnly, kNoRepeatTest},
    {"GBS", AcceptOnly, kNoRepeatTest},
    {"TXT", AcceptOnly, kNoRepeatTest},
};

// Garmin's own sentences, by their whole address.
constexpr NmeaDispatchEntry kProprietaryDispatch[] = {
    {"$PGRMT", DecodePgrmt, Slot(NmeaRepeatSlot::Pgrmt)},
    {"$PGRMI", DecodePgrmi, Slot(NmeaRepeatSlot::Pgrmi)},
    {"$PGRMC", DecodePgrmc, Slot(NmeaRepeatSlot::Pgrmc)},
    {"$PGRMO", DecodePgrmo, Slot(NmeaRepeatSlot::Pgrmo)},
};

constexpr std::size_t kAddressLength = 6;

const NmeaDispatchEntry* FindEntry(std::string_view sentence) {
  if (sentence.size() < kAddressLength || sentence[0] != '$') return nullptr;
  const std::string_view address = sentence.substr(0, kAddressLength);
  if (address[1] == 'P') {
    for (const auto& entry : kProprietaryDispatch)
      if (entry.address == address) return &entry;
    return nullptr;
  }
  const std::string_view talker = address.substr(1, 2);
  if (std::find(std::begin(kTalkers), std::end(kTalkers), talker) == std::end(kTalkers)) return nullptr;
  const std::string_view formatter = address.substr(3);
  for (const auto& entry : kTalkerDispatch)
    if (entry.address == formatter) return &entry;
  return nullptr;
}

}  // namespace

bool DecodeNmeaSentence(IDecoderHost& host, const std::string& sentence) {
  const NmeaDispatchEntry* entry = FindEntry(sentence);
  if (entry == nullptr) return false;

  ReceiverState& state = host.State();
  // A run of GSV sentences (of one talker or several) and a run of GSA
  // sentences end with the first other sentence.
  if (entry->decode != DecodeGsv) state.nmea.gsvRunOpen = false;
  if (entry->decode != DecodeGsa) state.nmea.gsaRunOpen = false;
  if (entry->repeatSlot != kNoRepeatTest) {
    std::string& last = state.nmea.lastSentence[static_cast<std::size_t>(entry->repeatSlot)];
    if (last == sentence) return true;
    last = sentence;
  }

  // The address and the comma after it.
  const std::string_view whole(sentence);
  NmeaDecoding d{host, state, whole, whole.substr(std::min(whole.size(), kAddressLength + 1))};
  entry->decode(d);
  host.FlushSatelliteCells();
  return d.valid;
}

}  // namespace qor32
