#pragma once
// What the Oncore message decoders share: one message being decoded with its
// working texts, the decoder signature that the dispatch table names, and the
// decoders of each message family (one file per family).

#include <string>
#include <string_view>

#include "app/ReceiverEngine.h"
#include "protocols/oncore/OncoreReader.h"

namespace qor32 {

// One call of DecodeOncoreMessage. The working texts live only as long as the
// call, so a decoder that sends a command (which drains received messages
// through the decoder again) cannot lose the text being built.
struct OncoreDecoding {
  CReceiverEngine& engine;
  ReceiverState& state;
  COncoreReader in;
  std::string responseText;  // the raw data window's text
  std::string pvtLine;       // the PVT log's line, empty for none

  // The decoders build their full lines only when someone reads them.
  bool LinesWanted() const { return state.rawDataShown || state.logSecond; }
  // The message's four id characters ("@@Ha").
  std::string Id() const { return std::string(in.Bytes(0, 4)); }
};

using OncoreDecoder = void (*)(OncoreDecoding&);

// Bytes outside printable ASCII become '.', so receiver text can never put
// control characters into a window or a log line.
std::string PrintableText(std::string_view bytes);
// A fixed-width text field as C reads it: up to the first NUL, printable.
std::string TextField(const COncoreReader& in, std::size_t offset, std::size_t width);

// Position, status and data (OncorePosition.cpp).
void DecodeHa(OncoreDecoding& d);
void DecodeEa(OncoreDecoding& d);
void DecodeBa(OncoreDecoding& d);
void DecodeHb(OncoreDecoding& d);
void DecodeHr(OncoreDecoding& d);
void DecodeEq(OncoreDecoding& d);

// DOPs and DGPS (OncoreDops.cpp): "@@Bk" and "@@Ek" share one layout.
void DecodeDops(OncoreDecoding& d);
void DecodeCk(OncoreDecoding& d);

// Satellites in view and almanac (OncoreSatellites.cpp).
void DecodeBb(OncoreDecoding& d);
void DecodeSa(OncoreDecoding& d);
void DecodeBd(OncoreDecoding& d);

// Measurement lines (OncoreMeasurements.cpp).
void DecodeBg(OncoreDecoding& d);
void DecodeEg(OncoreDecoding& d);

}  // namespace qor32
