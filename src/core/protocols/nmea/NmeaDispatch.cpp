// DecodeNmeaSentence: the dispatch on the sentence's address, the repeat
// test, and the common end of every sentence.
#include <algorithm>

#include "protocols/Decoders.h"
#include "protocols/nmea/NmeaDecoding.h"
#include "model/NmeaMemory.h"

namespace qor32 {
namespace {

constexpr int kNoRepeatTest = -1;

struct NmeaDispatchEntry {
  std::string_view address;
  NmeaDecoder decode;
  int repeatSlot;
};

constexpr int Slot(NmeaRepeatSlot slot) { return static_cast<int>(slot); }

// Only the GPS talker: "$GN", "$GL" and the other talkers are rejected.
constexpr NmeaDispatchEntry kNmeaDispatch[] = {
    {"$GPZDA", DecodeZda, Slot(NmeaRepeatSlot::Zda)},
    {"$GPGGA", DecodeGga, kNoRepeatTest},
    {"$GPGSA", DecodeGsa, Slot(NmeaRepeatSlot::Gsa)},
    {"$GPGSV", DecodeGsv, Slot(NmeaRepeatSlot::Gsv)},
    {"$GPGLL", AcceptOnly, Slot(NmeaRepeatSlot::Gll)},
    {"$GPRMC", DecodeRmc, Slot(NmeaRepeatSlot::Rmc)},
    {"$GPVTG", AcceptOnly, Slot(NmeaRepeatSlot::Vtg)},
    {"$PGRMT", DecodePgrmt, Slot(NmeaRepeatSlot::Pgrmt)},
    {"$PGRMI", DecodePgrmi, Slot(NmeaRepeatSlot::Pgrmi)},
    {"$PGRMC", DecodePgrmc, Slot(NmeaRepeatSlot::Pgrmc)},
    {"$PGRMO", DecodePgrmo, Slot(NmeaRepeatSlot::Pgrmo)},
};

constexpr std::size_t kAddressLength = 6;

const NmeaDispatchEntry* FindEntry(std::string_view sentence) {
  if (sentence.size() < kAddressLength) return nullptr;
  const std::string_view address = sentence.substr(0, kAddressLength);
  for (const auto& entry : kNmeaDispatch)
    if (entry.address == address) return &entry;
  return nullptr;
}

}  // namespace

bool DecodeNmeaSentence(IDecoderHost& host, const std::string& sentence) {
  const NmeaDispatchEntry* entry = FindEntry(sentence);
  if (entry == nullptr) return false;

  ReceiverState& state = host.State();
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
