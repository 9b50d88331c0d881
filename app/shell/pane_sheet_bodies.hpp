#pragma once
// The bodies of the tunnels pane's sheets, which the shell hands the pane:
// the add-tunnel panel and the account-code view over the app's accounts,
// each showing the account store's presence check while a key is read.

#include "tunnels/pane_sheets.hpp"
#include "visual/animation.hpp"

class Keys;

namespace PaneSheetBodies {
PaneSheetMakers over(Keys& keys, Motion::Timeline& timeline = Motion::eventLoop());
}  // namespace PaneSheetBodies
