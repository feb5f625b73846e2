#include "sim/VirtualReceivers.h"

#include <algorithm>
#include <cctype>

namespace qor32::sim {

const VirtualReceiverModel& DefaultVirtualReceiver() { return kVirtualReceiverModels[0]; }

const VirtualReceiverModel* FindVirtualReceiver(std::string_view name) {
  auto lower = [](unsigned char c) { return std::tolower(c); };
  for (const auto& model : kVirtualReceiverModels) {
    if (std::ranges::equal(model.name, name, {}, lower, lower)) return &model;
  }
  return nullptr;
}

std::string VirtualReceiverNames() {
  std::string names;
  for (const auto& model : kVirtualReceiverModels) {
    if (!names.empty()) names += ", ";
    names += model.name;
  }
  return names;
}

std::unique_ptr<IVirtualReceiver> MakeVirtualReceiver(const VirtualReceiverModel& model) {
  switch (model.family) {
    case VirtualFamily::Oncore12: return std::make_unique<COncoreM12Receiver>(model.variant);
  }
  return nullptr;
}

}  // namespace qor32::sim
