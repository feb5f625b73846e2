#pragma once

#include "app/MemoryProfile.h"

namespace qor32::test {

using MemoryProfile = CMemoryProfile;

}  // namespace qor32::test
