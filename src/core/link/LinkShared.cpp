#include "link/LinkShared.h"

namespace qor32 {

LinkShared::LinkShared()
    : receiveReady(MeteredSection::Create(0, 1)),
      ppsReady(MeteredSection::Create(0, 1)),
      transmitWork(MeteredSection::Create(0, 1)),
      stopThreads(MeteredSection::Create(0, 1)) {}

}  // namespace qor32
