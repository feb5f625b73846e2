#pragma once
// The program's help: HTML pages shown by the desktop's browser.

#include <QString>

namespace qor32 {

// The first help page: installed beside the program, or in the source tree
// for a build that was not installed. Empty when there is none.
QString HelpPagePath();

// Opens the first help page. Without help pages nothing happens.
bool OpenHelpTopics();

}  // namespace qor32
