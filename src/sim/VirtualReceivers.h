#pragma once
// The virtual receivers a user can choose, by the model name that the
// program itself shows for them, and the link each one needs.

#include <memory>
#include <string>
#include <string_view>

#include "sim/OncoreM12Receiver.h"

namespace qor32::sim {

enum class VirtualFamily { Oncore12 };

struct VirtualReceiverModel {
  std::string_view name;          // what --simulate=MODEL takes
  std::string_view description;
  std::string_view receiverType;  // the port dialog's type that frames its messages
  VirtualFamily family;
  M12Variant variant;
};

inline constexpr VirtualReceiverModel kVirtualReceiverModels[] = {
    {"M12+", "12-channel Oncore M12+ timing receiver, T-RAIM", "Motorola Binary", VirtualFamily::Oncore12,
     M12Variant::M12Plus},
    {"M12", "12-channel Oncore M12, no T-RAIM", "Motorola Binary", VirtualFamily::Oncore12, M12Variant::M12},
    {"M12M", "12-channel Oncore M12M timing receiver, T-RAIM", "Motorola Binary", VirtualFamily::Oncore12,
     M12Variant::M12M},
};

// The first of the table.
const VirtualReceiverModel& DefaultVirtualReceiver();
// By name, ignoring case; null when there is none.
const VirtualReceiverModel* FindVirtualReceiver(std::string_view name);
// "M12+, M12, M12M", for messages.
std::string VirtualReceiverNames();
std::unique_ptr<IVirtualReceiver> MakeVirtualReceiver(const VirtualReceiverModel& model);

}  // namespace qor32::sim
