#pragma once
// The receiver model index (`receiverModel`) that detection and the receiver
// ID report set, the names shown for it, and the groups of models that the
// decoders branch on.

#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace qor32 {

enum OncoreModel : int {
  kModelUnknown = 0,
  kModelGt = 1,
  kModelGtPlus = 2,
  kModelM12 = 3,
  kModelM12Plus = 4,
  kModelM12M = 5,
  kModelPvt6 = 6,
  kModelSl = 7,
  kModelUt = 8,
  kModelUtPlus = 9,
  kModelVp = 10,
  kModelXt = 11,
  kModelGarmin = 12,        // not an Oncore: a Garmin receiver
  kModelGenericNmea = 14,   // not an Oncore: a generic NMEA receiver
  kModelCmcSuperstar = 15,  // not an Oncore: CMC Superstar
  kModelCmcAllstar = 16,    // not an Oncore: CMC Allstar
  kModelCnxt = 17,
  kModelSignav = 18,
  kModelTxOncore = 20,
  kModelSsr6Tf = 21,
  kModelSsr6Tr = 22,
  kModelSsrM8F = 23,
  kModelSsrM8T = 24,
};

struct OncoreModelName {
  int model;
  std::string_view name;
};

// Indices 12 to 16 and 19 have no name to show.
inline constexpr OncoreModelName kOncoreModelNames[] = {
    {kModelGt, "GT"},           {kModelGtPlus, "GT+"},    {kModelM12, "M12"},
    {kModelM12Plus, "M12+"},    {kModelM12M, "M12M"},     {kModelPvt6, "PVT6"},
    {kModelSl, "SL"},           {kModelUt, "UT"},         {kModelUtPlus, "UT+"},
    {kModelVp, "VP"},           {kModelXt, "XT"},         {kModelCnxt, "CNXT/NVMN"},
    {kModelSignav, "SIGNAV"},   {kModelTxOncore, "TX Oncore"}, {kModelSsr6Tf, "SSR-6Tf"},
    {kModelSsr6Tr, "SSR-6Tr"},  {kModelSsrM8F, "SSR-M8F"}, {kModelSsrM8T, "SSR-M8T"},
};

// The shown name of a model, empty when it has none.
constexpr std::string_view OncoreModelNameOf(int model) {
  for (const auto& entry : kOncoreModelNames)
    if (entry.model == model) return entry.name;
  return {};
}

// A set of model indices (all below 32) as one bit each.
class OncoreModelSet {
 public:
  constexpr OncoreModelSet(std::initializer_list<int> models) {
    for (int model : models) bits_ |= std::uint32_t{1} << model;
  }
  constexpr bool Contains(int model) const {
    return model >= 0 && model < 32 && ((bits_ >> model) & 1u) != 0;
  }

 private:
  std::uint32_t bits_ = 0;
};

// 6- and 8-channel receivers whose channel signal is a raw level that is
// shown on a logarithmic scale.
inline constexpr OncoreModelSet kLogSignalModels{kModelPvt6, kModelVp, kModelXt};
// The 12-channel family that takes the G-class commands.
inline constexpr OncoreModelSet kM12ClassModels{kModelM12,    kModelM12Plus, kModelM12M,
                                                kModelSignav, kModelTxOncore, kModelSsr6Tf,
                                                kModelSsr6Tr, kModelSsrM8F,  kModelSsrM8T};
// GNSS modules whose satellite numbers may reach 255.
inline constexpr OncoreModelSet kGnssModels{kModelSsrM8F, kModelSsrM8T};

// Models that send an MSL height of 0 in the position message, which the
// decoder then fills from the geoid grid, per message.
inline constexpr OncoreModelSet kHaGeoidModels{kModelM12,    kModelM12Plus, kModelM12M,
                                               kModelSignav, kModelTxOncore, kModelSsr6Tf,
                                               kModelSsr6Tr, kModelSsrM8F,  kModelSsrM8T};
inline constexpr OncoreModelSet kBaGeoidModels{
    kModelGt,   kModelGtPlus, kModelM12,      kModelM12Plus, kModelM12M,   kModelSl,   kModelUt,
    kModelUtPlus, kModelCnxt, kModelSignav, kModelTxOncore, kModelSsr6Tf, kModelSsr6Tr, kModelSsrM8F};
// For these the 8-channel message also carries the antenna state.
inline constexpr OncoreModelSet kEaGeoidModels{kModelGt, kModelGtPlus, kModelSl,
                                               kModelUt, kModelUtPlus, kModelCnxt};

}  // namespace qor32
