#pragma once
// What the CMC message decoders share: one frame being decoded with its two
// texts, the decoder signature that the dispatch table names, the time
// fields of messages 20 and 113, and the decoders of each message family
// (one file per family).

#include <cstdint>
#include <optional>
#include <string>

#include "protocols/IDecoderHost.h"
#include "protocols/cmc/CmcReader.h"

namespace qor32 {

// One call of DecodeCmcMessage.
struct CmcDecoding {
  IDecoderHost& host;
  ReceiverState& state;
  CCmcReader in;
  std::string displayText;  // the raw data window's text
  std::string workingText;  // the PVT log's line, empty for none

  // Lines that only a reader needs are built only then.
  bool LinesWanted() const { return state.rawDataShown || state.logSecond; }
};

using CmcDecoder = void (*)(CmcDecoding&);

// The date and time of messages 20 and 113 as the receiver sent them, the
// seconds rounded with the message's own offset (0.5 or 0.4).
struct CmcClock {
  unsigned year, month, day, hours, minutes;
  double seconds;
};

// The same fields made plausible for the display text (a year before 1970
// shows as 2000, a month or day of 0 or beyond as 1, hours beyond 24,
// minutes beyond 59 and seconds outside 0..60 as 0), and the UTC second
// they name, which a message may take as the label only when no field
// needed a correction.
struct CmcTime {
  CmcClock shown;
  std::optional<UtcSeconds> utc;
  // Second 60 of 23:59: the inserted leap second, whose utc holds second 59.
  bool leapSecond = false;
};

CmcTime PlausibleTime(const CmcClock& sent, double roundingOffset);

// " %u:%u:%11.9f %u/%u/%u" of the shown fields, the seconds with the
// rounding offset added.
std::string CmcTimeText(const CmcTime& time, double roundingOffset);

// Navigation solution and DGPS status (CmcNavigation.cpp).
void DecodeCmc20(CmcDecoding& d);
void DecodeCmc43(CmcDecoding& d);

// Channel status (CmcSatellites.cpp).
void DecodeCmc33(CmcDecoding& d);

// Timing status (CmcTiming.cpp).
void DecodeCmc113(CmcDecoding& d);

// Receiver identification (CmcIdentification.cpp).
void DecodeCmc45(CmcDecoding& d);

}  // namespace qor32
