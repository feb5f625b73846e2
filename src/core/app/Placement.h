#pragma once
// Where windows come back: the "Rect" text of the settings store and the
// decisions of the frame's and the dialogs' restore, apart from any window
// system.

#include <optional>
#include <string>
#include <string_view>

namespace qor32 {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Point {
  int x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

inline constexpr Rect kDefaultFrameRect{10, 10, 660, 500};
inline constexpr const char* kFrameSection = "Window size";

// "%04d %04d %04d %04d", and two more numbers with the maximised position.
std::string FormatRect(const Rect& rect, std::optional<Point> maximisedPosition = std::nullopt);

struct StoredRect {
  Rect rect;
  Point maximisedPosition;  // negative values read as 0
  bool hasMaximisedPosition = false;
};
// Reads the numbers between the blanks; anything but four or six integers
// gives nothing.
std::optional<StoredRect> ParseRect(std::string_view text);

enum class ShowState { Normal, Maximised, Minimised };

struct FramePlacement {
  Rect normal = kDefaultFrameRect;
  Point maximisedPosition;
  ShowState show = ShowState::Normal;
  bool restoreToMaximised = false;  // leaving the minimised state maximises
  bool activate = true;             // a minimised frame comes back not activated
};

// The frame's first activation: the stored text, "icon" and "max"; with
// keepSize the present size is kept and only the position is taken.
FramePlacement RestoreFramePlacement(std::string_view rectText, bool icon, bool max,
                                     bool keepSize, const Rect& present);

struct FrameSave {
  std::string rect;
  int icon = 0;
  int max = 0;
};
// What the frame writes when it is destroyed.
FrameSave SaveFramePlacement(const Rect& normal, ShowState show, bool restoreToMaximised,
                             std::optional<Point> maximisedPosition);

// A dialog's restore: a dialog of fixed size keeps its size and only moves.
// Nothing when the stored text gives no rectangle.
std::optional<Rect> RestoreDialogRect(std::string_view rectText, bool fixedSize,
                                      const Rect& present);

// "Dialog %u size" of the dialog's number, or "Dialog %s size" of its name.
std::string DialogSection(unsigned templateId, std::string_view name = {});

}  // namespace qor32
