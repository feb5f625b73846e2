#pragma once
// What the NMEA sentence decoders share: one sentence being decoded with its
// remaining fields and its validity, the decoder signature that the dispatch
// table names, and the decoders of each sentence family (one file each).

#include <string_view>

#include "protocols/IDecoderHost.h"
#include "protocols/nmea/NmeaFields.h"

namespace qor32 {

struct NmeaDecoding {
  IDecoderHost& host;
  ReceiverState& state;
  std::string_view sentence;   // the whole sentence, address included
  std::string_view remaining;  // the fields not yet taken
  // Cleared by any check that fails; the call's result.
  bool valid = true;

  std::string_view Next(std::string_view fallback) { return NextField(remaining, fallback); }
  // The record and texts that only a reader needs are built only then.
  bool LinesWanted() const { return state.rawDataShown || state.logSecond; }
  // Clears the validity flag unless the scan succeeded, and passes it on.
  template <typename T>
  T Check(T scanned) {
    if (!scanned) valid = false;
    return scanned;
  }
};

using NmeaDecoder = void (*)(NmeaDecoding&);

// Time (NmeaTime.cpp): the preferred ZDA and the fallback RMC.
void DecodeZda(NmeaDecoding& d);
void DecodeRmc(NmeaDecoding& d);

// Position (NmeaPosition.cpp): GGA and GNS with the PVT record; GLL and VTG
// are only accepted.
void DecodeGga(NmeaDecoding& d);
void DecodeGns(NmeaDecoding& d);
void AcceptOnly(NmeaDecoding& d);

// Fix type, DOPs and satellites in view (NmeaSatellites.cpp).
void DecodeGsa(NmeaDecoding& d);
void DecodeGsv(NmeaDecoding& d);

// Garmin's own sentences for the receiver ID window (NmeaGarmin.cpp).
void DecodePgrmt(NmeaDecoding& d);
void DecodePgrmi(NmeaDecoding& d);
void DecodePgrmc(NmeaDecoding& d);
void DecodePgrmo(NmeaDecoding& d);

}  // namespace qor32
