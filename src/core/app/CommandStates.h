#pragma once
// When a command of the main window is greyed and when it carries a check
// mark: one function of a few values of the program's state, evaluated afresh
// whenever a menu opens, the toolbar is brought up to date, or the interface
// type or the receiver's identity changes.

#include <span>
#include <string_view>

#include "model/CommandIds.h"

namespace qor32 {

struct CommandInputs {
  int interfaceType = 11;  // "Search" until the link is set up
  int receiverModel = 0;   // 0 until the receiver is identified
  bool logOpen = false;
  int navFormat = 0;
  bool tickSound = true;
  bool oolSound = true;
  int clockDisplayMode = 0;
  bool toolbarVisible = true;
  bool statusBarVisible = true;
  friend bool operator==(const CommandInputs&, const CommandInputs&) = default;
};

struct CommandState {
  bool enabled = true;
  bool checked = false;
  friend bool operator==(const CommandState&, const CommandState&) = default;
};

// The state of one command; a number the table does not hold is enabled and
// unchecked.
CommandState CommandStateOf(int id, const CommandInputs& inputs);

// Why the command is greyed, in words for its tooltip; empty while it is
// not greyed, and for the commands that never are.
std::string_view CommandGreyedWhy(int id, const CommandInputs& inputs);

// Every command number the table holds, in menu order.
std::span<const int> CommandsWithRules();

}  // namespace qor32
