#pragma once
// Big-endian fields of one "@@" message as the framer delivers it (from the
// first '@' through the last payload byte).

#include "protocols/FieldReader.h"

namespace qor32 {

using COncoreReader = CFieldReader<std::endian::big>;

}  // namespace qor32
