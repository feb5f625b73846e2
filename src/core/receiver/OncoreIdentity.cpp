#include "receiver/OncoreIdentity.h"

#include "protocols/oncore/OncoreModels.h"

namespace qor32 {
namespace {

constexpr OncoreIdChoice kChoices[] = {
    {"VP, XT, PVT6", "up to 6.9", kModelVp, 6.0f, "6.0", 6, false},
    {"VP, XT, PVT6", "7.0 - 7.9", kModelVp, 7.5f, "7.5", 6, false},
    {"VP, XT, PVT6", "8.0 - 8.7", kModelVp, 8.7f, "8.7", 8, true},
    {"VP, XT, PVT6", "8.8 and up", kModelVp, 10.0f, "10.0", 8, false},
    {"UT, UT+", "up to 1.5", kModelUt, 1.3f, "1.3", 8, false},
    {"UT, UT+", "1.6 - 1.9", kModelUt, 1.8f, "1.8", 8, false},
    {"UT, UT+", "2.0 and up", kModelUtPlus, 2.3f, "2.3", 8, true},
    {"GT, GT+, SL", "up to 1.5", kModelGt, 1.3f, "1.3", 8, false},
    {"GT, GT+, SL", "1.6 - 1.9", kModelGt, 1.8f, "1.8", 8, false},
    {"GT, GT+, SL", "2.0 and up", kModelGtPlus, 2.3f, "2.3", 8, false},
    {"M12, M12+, M12M", "1.0 and up", kModelM12, 1.0f, "1.0", 12, false},
};

constexpr OncoreIdChoice kDefaultChoice{"", "", kModelUtPlus, 2.0f, "2.0", 8, false};

}  // namespace

std::span<const OncoreIdChoice> OncoreIdChoices() { return kChoices; }

ReceiverIdentityRecord OncoreIdentityForIndex(int index) {
  const bool inTable = index >= 0 && index < static_cast<int>(std::size(kChoices));
  const OncoreIdChoice& choice = inTable ? kChoices[index] : kDefaultChoice;
  return ReceiverIdentityRecord{choice.receiverModel, choice.firmwareVersion,
                                std::string(choice.firmwareVersionText), choice.channelCount,
                                false, choice.hasTraim};
}

int StoredOncoreIdIndex(IProfile& profile) {
  const int index = profile.GetInt(kOncoreIdSection, kOncoreIdIndexValue, -1);
  if (index >= -1 && index < static_cast<int>(std::size(kChoices))) return index;
  // Out of range: no choice, as on a first start, and stored so.
  profile.WriteInt(kOncoreIdSection, kOncoreIdIndexValue, -1);
  return -1;
}

void StoreOncoreIdIndex(IProfile& profile, int index) {
  profile.WriteInt(kOncoreIdSection, kOncoreIdIndexValue, index);
}

}  // namespace qor32
