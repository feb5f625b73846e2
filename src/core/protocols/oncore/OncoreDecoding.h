#pragma once
// What the Oncore message decoders share: one message being decoded with its
// working texts, the decoder signature that the dispatch table names, and the
// decoders of each message family (one file per family).

#include <string>
#include <string_view>

#include "protocols/IDecoderHost.h"
#include "protocols/oncore/OncoreReader.h"

namespace qor32 {

// One call of DecodeOncoreMessage. The working texts live only as long as the
// call, so a decoder that sends a command (which drains received messages
// through the decoder again) cannot lose the text being built.
struct OncoreDecoding {
  IDecoderHost& host;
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

// Timing (OncoreTiming.cpp): offsets, pulse mode, UTC offset, leap second,
// T-RAIM settings and status.
void DecodeAw(OncoreDecoding& d);
void DecodeAx(OncoreDecoding& d);
void DecodeAy(OncoreDecoding& d);
void DecodeAz(OncoreDecoding& d);
void DecodeAP(OncoreDecoding& d);
void DecodeBo(OncoreDecoding& d);
void DecodeBj(OncoreDecoding& d);
void DecodeGj(OncoreDecoding& d);
void DecodeSp(OncoreDecoding& d);
void DecodeSt(OncoreDecoding& d);
void DecodeGc(OncoreDecoding& d);
void DecodeGe(OncoreDecoding& d);
void DecodeGf(OncoreDecoding& d);
void DecodeBn(OncoreDecoding& d);
void DecodeEn(OncoreDecoding& d);
void DecodeHn(OncoreDecoding& d);
// Shows the response text as it stands in the receiver ID window, as the
// settings answers do.
void AppendToReceiverId(OncoreDecoding& d);

// Configuration answers, self tests, identification and module texts
// (OncoreResponses.cpp).
void DecodeAa(OncoreDecoding& d);
void DecodeAb(OncoreDecoding& d);
void DecodeAc(OncoreDecoding& d);
void DecodeAd(OncoreDecoding& d);
void DecodeAe(OncoreDecoding& d);
void DecodeAf(OncoreDecoding& d);
void DecodeAg(OncoreDecoding& d);
void DecodeAh(OncoreDecoding& d);
void DecodeAi(OncoreDecoding& d);
void DecodeAj(OncoreDecoding& d);
void DecodeAk(OncoreDecoding& d);
void DecodeAl(OncoreDecoding& d);
void DecodeAm(OncoreDecoding& d);
void DecodeAn(OncoreDecoding& d);
void DecodeAp(OncoreDecoding& d);
void DecodeAq(OncoreDecoding& d);
void DecodeAr(OncoreDecoding& d);
void DecodeAs(OncoreDecoding& d);
void DecodeAt(OncoreDecoding& d);
void DecodeAu(OncoreDecoding& d);
void DecodeAv(OncoreDecoding& d);
void DecodeAA(OncoreDecoding& d);
void DecodeAB(OncoreDecoding& d);
void DecodeAC(OncoreDecoding& d);
void DecodeAD(OncoreDecoding& d);
void DecodeAE(OncoreDecoding& d);
void DecodeAJ(OncoreDecoding& d);
void DecodeAM(OncoreDecoding& d);
void DecodeAN(OncoreDecoding& d);
void DecodeAO(OncoreDecoding& d);
void DecodeAQ(OncoreDecoding& d);
void DecodeAS(OncoreDecoding& d);
void DecodeBf(OncoreDecoding& d);
void DecodeCb(OncoreDecoding& d);
void DecodeCc(OncoreDecoding& d);
void DecodeCe(OncoreDecoding& d);
void DecodeCf(OncoreDecoding& d);
void DecodeCg(OncoreDecoding& d);
void DecodeGa(OncoreDecoding& d);
void DecodeGb(OncoreDecoding& d);
void DecodeGd(OncoreDecoding& d);
void DecodeGk(OncoreDecoding& d);
void DecodeIr(OncoreDecoding& d);
void DecodeSc(OncoreDecoding& d);
void DecodeSx(OncoreDecoding& d);
void DecodeSm(OncoreDecoding& d);
void DecodeSo(OncoreDecoding& d);
void DecodeSz(OncoreDecoding& d);
void DecodeTk(OncoreDecoding& d);
void DecodeTr(OncoreDecoding& d);
void DecodeWb(OncoreDecoding& d);
// "@@Wm" and "@@Ws": the module's own text, made printable.
void DecodeModuleText(OncoreDecoding& d);
void DecodeCa(OncoreDecoding& d);
void DecodeFa(OncoreDecoding& d);
void DecodeIa(OncoreDecoding& d);
// Decoded from 123 characters on; shorter identifications change nothing.
void DecodeCj(OncoreDecoding& d);

}  // namespace qor32
