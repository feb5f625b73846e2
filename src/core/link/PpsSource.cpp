#include <string_view>

#include "model/IPort.h"
#include "model/IPpsSource.h"

namespace qor32 {

std::unique_ptr<IPpsSource> IPortFactory::OpenPpsDevice(const std::string& name, std::string* error) {
  if (error) *error = "no kernel PPS device " + name + " on this link";
  return nullptr;
}

}  // namespace qor32
