// Placeholders until the NMEA and CMC decoders are in: nothing is decoded,
// NMEA sentences are reported as not accepted. The Oncore decoder lives in
// oncore/.
#include "protocols/Decoders.h"

namespace qor32 {

std::string DecodeCmcMessage(CReceiverEngine&, const std::string&) { return {}; }
bool DecodeNmeaSentence(CReceiverEngine&, const std::string&) { return false; }

}  // namespace qor32
