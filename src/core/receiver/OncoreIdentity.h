#pragma once
// The receiver identity chosen by hand for "Motorola Binary Rx Only", where
// the receiver is never queried: one of eleven firmware generations, stored
// as "Oncore Id Dialog"/"Rx Type Index".

#include <span>
#include <string>
#include <string_view>

#include "model/IProfile.h"

namespace qor32 {

inline constexpr const char* kOncoreIdSection = "Oncore Id Dialog";
inline constexpr const char* kOncoreIdIndexValue = "Rx Type Index";

struct ReceiverIdentityRecord {
  int receiverModel = 0;
  float firmwareVersion = 0;
  std::string firmwareVersionText;
  int channelCount = -1;
  bool hasDgps = false;
  bool hasTraim = false;
};

// One choice of the identification dialog.
struct OncoreIdChoice {
  std::string_view group;   // the group box caption
  std::string_view label;   // the radio button text
  int receiverModel;
  float firmwareVersion;
  std::string_view firmwareVersionText;
  int channelCount;
  bool hasTraim;
};

std::span<const OncoreIdChoice> OncoreIdChoices();
// The identity for a selection index; -1 or any index outside the table
// gives the UT+ 2.0 default.
ReceiverIdentityRecord OncoreIdentityForIndex(int index);
int StoredOncoreIdIndex(IProfile& profile);
void StoreOncoreIdIndex(IProfile& profile, int index);

}  // namespace qor32
