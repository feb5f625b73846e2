#include "model/StatusBar.h"

namespace qor32 {
namespace {

struct PaneRow {
  int value;
  std::string_view text;
  Rgb background;
  Rgb foreground;
};

constexpr PaneRow kAntennaRows[] = {
    {0, "Ant OK", kGreen, kWhite},
    {1, "Ant OC Short", kRed, kWhite},
    {2, "Ant Open", kYellow, kBlack},
    {3, "Ant No Pwr", kYellow, kBlack},
};

constexpr PaneRow kPositionModeRows[] = {
    {0, "Navigating", kGreen, kWhite},
    {1, "Position Hold", kGreen, kWhite},
    {2, "Surveying", kYellow, kBlack},
};

template <std::size_t N>
PaneLook LookIn(const PaneRow (&rows)[N], int value) {
  for (const auto& row : rows)
    if (row.value == value) return PaneLook{std::string(row.text), row.background, row.foreground};
  return PaneLook{};
}

}  // namespace

PaneLook AntennaLook(int state) { return LookIn(kAntennaRows, state); }
PaneLook PositionModeLook(int mode) { return LookIn(kPositionModeRows, mode); }

std::optional<PaneLook> CColouredPane::Show(int value, PaneLook (*lookOf)(int)) {
  if (value == lastValue_ && value >= 0) return std::nullopt;
  lastValue_ = value;
  return lookOf(value);
}

bool CStatusMessage::Add(std::string_view text) {
  if (text_.find(text) != std::string::npos) return false;
  text_ += text;
  return true;
}

bool CStatusMessage::Remove(std::string_view text) {
  auto at = text_.find(text);
  if (at == std::string::npos) return false;
  text_.erase(at, text.size());
  return true;
}

}  // namespace qor32
