#pragma once
// The status bar as the engine drives it: the position-mode and antenna
// panes with their colour tables, and the message pane that several parts of
// the program add texts to and remove them from. The window only paints what
// this model hands it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor32 {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kGreen{0, 128, 0};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kYellow{255, 255, 0};

// What one coloured pane shows. No background means the system's button face.
struct PaneLook {
  std::string text;
  std::optional<Rgb> background;
  Rgb foreground = kBlack;
  friend bool operator==(const PaneLook&, const PaneLook&) = default;
};

enum class StatusPane { PositionMode = 145, Antenna = 144 };

PaneLook AntennaLook(int state);
PaneLook PositionModeLook(int mode);

// A coloured pane that repaints only when its value changes; a negative value
// always repaints (and blanks the pane).
class CColouredPane {
 public:
  // The look to paint, or nothing when the pane already shows this value.
  std::optional<PaneLook> Show(int value, PaneLook (*lookOf)(int));
  int LastValue() const { return lastValue_; }

 private:
  int lastValue_ = -1;
};

// The message pane: status texts joined together. Callers bring their own
// separators.
class CStatusMessage {
 public:
  void Set(std::string text) { text_ = std::move(text); }
  const std::string& Get() const { return text_; }
  // Appends text unless the pane already contains it.
  bool Add(std::string_view text);
  // Removes the first occurrence of text.
  bool Remove(std::string_view text);

 private:
  std::string text_;
};

}  // namespace qor32
