#pragma once
// The bodies of the tunnels pane's sheets, which the shell hands the pane:
// the add-tunnel panel and the account-code view over the app's accounts,
// each showing the account store's presence check while a key is read;
// and the config, privacy and hooks editors its policy rows open.

#include "tunnels/pane_sheets.hpp"
#include "tunnels/policy_views.hpp"
#include "visual/animation.hpp"

class DaemonFace;
class Defaults;
class Keys;

namespace PaneSheetBodies {
PaneSheetMakers over(Keys& keys, Motion::Timeline& timeline = Motion::eventLoop());
// The editors the policy rows open, reading and writing through `daemon`;
// the privacy editors share the cost note's dismissal in `defaults`. The
// config and hooks sheets ease their unsaved wash on `timeline`, the pane's.
PolicyEditorMakers editors(DaemonFace& daemon, Defaults& defaults, Motion::Timeline& timeline = Motion::eventLoop());
}  // namespace PaneSheetBodies
