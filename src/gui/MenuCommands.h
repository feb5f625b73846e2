#pragma once
// The command set of the main window: the menu tree, the toolbar and the
// prompt of each command, as data. Each action carries its command number.

#include <span>
#include <string_view>

#include "model/CommandIds.h"

namespace qor32 {

enum class MenuKind { Popup, Item, Separator, End };

// The menu tree flattened: a Popup opens a submenu, End closes it.
struct MenuEntry {
  MenuKind kind;
  int id = 0;
  std::string_view text = {};
};

std::span<const MenuEntry> MainMenu();

// The toolbar from left to right; 0 is a gap.
std::span<const int> ToolbarCommands();

// The stored prompt text of a command: the status-bar prompt, then "\n" and the
// tooltip. Empty when the command has none.
std::string_view CommandPromptText(int id);
std::string_view StatusPromptOf(std::string_view promptText);
std::string_view TooltipOf(std::string_view promptText);

// The resource path of a command's toolbar icon, or empty.
std::string_view CommandIconPath(int id);

// Commands shown with a check mark.
bool CommandCheckable(int id);

}  // namespace qor32
