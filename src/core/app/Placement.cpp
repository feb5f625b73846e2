#include "app/Placement.h"

#include <fmt/printf.h>

#include <charconv>
#include <vector>

namespace qor32 {

std::string FormatRect(const Rect& rect, std::optional<Point> maximisedPosition) {
  std::string text = fmt::sprintf("%04d %04d %04d %04d", rect.left, rect.top, rect.right, rect.bottom);
  if (maximisedPosition)
    text += fmt::sprintf(" %04d %04d", maximisedPosition->x, maximisedPosition->y);
  return text;
}

// The numbers are split at blanks rather than read at fixed places, so that
// coordinates of five characters ("10000", "-1000") read back right too.
std::optional<StoredRect> ParseRect(std::string_view text) {
  std::vector<int> numbers;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const std::size_t end = std::min(text.find(' ', at), text.size());
    int value = 0;
    const char* first = text.data() + at;
    const char* last = text.data() + end;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    numbers.push_back(value);
    at = end;
  }
  if (numbers.size() != 4 && numbers.size() != 6) return std::nullopt;
  StoredRect stored;
  stored.rect = Rect{numbers[0], numbers[1], numbers[2], numbers[3]};
  if (numbers.size() == 6) {
    stored.hasMaximisedPosition = true;
    stored.maximisedPosition = Point{std::max(numbers[4], 0), std::max(numbers[5], 0)};
  }
  return stored;
}

FramePlacement RestoreFramePlacement(std::string_view rectText, bool icon, bool max,
                                     bool keepSize, const Rect& present) {
  FramePlacement placement;
  if (auto stored = ParseRect(rectText)) {
    placement.normal = stored->rect;
    placement.maximisedPosition = stored->maximisedPosition;
  }
  if (keepSize) {
    placement.normal.right = placement.normal.left + present.Width();
    placement.normal.bottom = placement.normal.top + present.Height();
  }
  if (icon) {
    placement.show = ShowState::Minimised;
    placement.activate = false;
    placement.restoreToMaximised = max;
  } else if (max) {
    placement.show = ShowState::Maximised;
    placement.restoreToMaximised = true;
  }
  return placement;
}

FrameSave SaveFramePlacement(const Rect& normal, ShowState show, bool restoreToMaximised,
                             std::optional<Point> maximisedPosition) {
  FrameSave save;
  save.rect = FormatRect(normal, maximisedPosition);
  switch (show) {
    case ShowState::Minimised:
      save.icon = 1;
      save.max = restoreToMaximised ? 1 : 0;
      break;
    case ShowState::Maximised: save.max = 1; break;
    case ShowState::Normal: break;
  }
  return save;
}

std::optional<Rect> RestoreDialogRect(std::string_view rectText, bool fixedSize,
                                      const Rect& present) {
  auto stored = ParseRect(rectText);
  if (!stored) return std::nullopt;
  Rect rect = stored->rect;
  if (fixedSize) {
    rect.right = rect.left + present.Width();
    rect.bottom = rect.top + present.Height();
  }
  return rect;
}

std::string DialogSection(unsigned templateId, std::string_view name) {
  if (!name.empty()) return fmt::sprintf("Dialog %s size", std::string(name));
  return fmt::sprintf("Dialog %u size", templateId);
}

}  // namespace qor32
