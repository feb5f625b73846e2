#pragma once
// The decoders of received messages. Each takes one framed message, updates
// the receiver state and returns what the raw data window shows.

#include <string>

namespace qor32 {

class CReceiverEngine;

// Oncore "@@" messages; an empty text echoes nothing.
std::string DecodeOncoreMessage(CReceiverEngine& engine, const std::string& message);
// CMC binary frames; an empty text echoes nothing.
std::string DecodeCmcMessage(CReceiverEngine& engine, const std::string& message);
// NMEA sentences; returns whether the sentence was accepted.
bool DecodeNmeaSentence(CReceiverEngine& engine, const std::string& sentence);

}  // namespace qor32
