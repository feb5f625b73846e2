#pragma once
// The virtual receivers a user can choose, by name, with the receiver type
// of the port dialog that frames their messages.

#include <memory>
#include <string>
#include <string_view>

#include "sim/VirtualReceiver.h"

namespace qor32::sim {

struct VirtualReceiverModel {
  std::string_view name;          // what --simulate=MODEL and the port dialog take
  std::string_view description;
  std::string_view receiverType;  // the port dialog's type for it
  std::unique_ptr<IVirtualReceiver> (*make)();
};

extern const VirtualReceiverModel kVirtualReceiverModels[15];

// The first of the table: the 12-channel Oncore timing receiver.
const VirtualReceiverModel& DefaultVirtualReceiver();
// By name, ignoring case; null when there is none.
const VirtualReceiverModel* FindVirtualReceiver(std::string_view name);
// "M12+, M12, ...", for messages.
std::string VirtualReceiverNames();
std::unique_ptr<IVirtualReceiver> MakeVirtualReceiver(const VirtualReceiverModel& model);
// The rate the model's receiver talks at when it powers on.
unsigned ListeningRate(const VirtualReceiverModel& model);

}  // namespace qor32::sim
