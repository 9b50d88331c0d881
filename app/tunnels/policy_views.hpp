#pragma once
// The views the app's policy entries hand their rows: the "Except on" pill,
// an own tunnel's config editor and a purchased tunnel's editor (privacy
// above its hooks).

#include "link/daemon.hpp"
#include "defaults/defaults.hpp"
#include "tunnels/policy_entries.hpp"

struct PolicyViews {
  // Editors read and write through `daemon`; the privacy editors share the
  // cost note's dismissal in `defaults`. No presence prompt yet: the code
  // block shows its sparkling card while a link is drawn.
  static PolicyEntries::Views of(Daemon& daemon, Defaults& defaults);
};
