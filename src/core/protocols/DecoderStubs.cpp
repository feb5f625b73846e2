// Placeholders until the decoders of each family are in: nothing is decoded,
// NMEA sentences are reported as not accepted.
#include "protocols/Decoders.h"

namespace qor32 {

std::string DecodeOncoreMessage(CReceiverEngine&, const std::string&) { return {}; }
std::string DecodeCmcMessage(CReceiverEngine&, const std::string&) { return {}; }
bool DecodeNmeaSentence(CReceiverEngine&, const std::string&) { return false; }

}  // namespace qor32
