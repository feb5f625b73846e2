// The DOP messages "@@Bk" (6 channels) and "@@Ek" (8 channels), which also
// carry the age of the DGPS corrections, and the DGPS notice "@@Ck".
#include <fmt/printf.h>

#include "protocols/oncore/OncoreDecoding.h"
#include "model/SatelliteRows.h"

namespace qor32 {

void DecodeDops(OncoreDecoding& d) {
  const COncoreReader& in = d.in;
  const double gdop = in.U16(4) * 0.1;
  const double pdop = in.U16(6) * 0.1;
  const double hdop = in.U16(8) * 0.1;
  const double vdop = in.U16(10) * 0.1;
  const double tdop = in.U16(12) * 0.1;
  d.host.NavSetDops(gdop, pdop, hdop, vdop, tdop);
  d.responseText = d.Id() + fmt::sprintf(
                                " GDOP = %.1f, PDOP =  %.1f, HDOP =  %.1f, VDOP =  %.1f TDOP = %.1f ... ",
                                gdop, pdop, hdop, vdop, tdop);
  const double age = in.U16(22) * 0.1;
  if (d.state.dgpsActive) {
    d.host.SetSatelliteCell(kDgpsRow, kSummaryColumn,
                              fmt::sprintf("Receiving DGPS, Age %3.1f sec", age));
    if (age <= 0) d.state.dgpsActive = false;
  }
}

void DecodeCk(OncoreDecoding& d) {
  d.responseText = "@@Ck: incoming DGPS";
  d.state.dgpsActive = true;
}

}  // namespace qor32
