#pragma once
// The decoders of received messages. Each takes one framed message, updates
// the receiver state and returns what the raw data window shows.

#include <string>

namespace qor32 {

class IDecoderHost;

// Oncore "@@" messages; an empty text echoes nothing.
std::string DecodeOncoreMessage(IDecoderHost& host, const std::string& message);
// CMC binary frames; an empty text echoes nothing.
std::string DecodeCmcMessage(IDecoderHost& host, const std::string& message);
// NMEA sentences; returns whether the sentence was accepted.
bool DecodeNmeaSentence(IDecoderHost& host, const std::string& sentence);

}  // namespace qor32
