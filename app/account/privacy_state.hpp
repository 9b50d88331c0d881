#pragma once
// A purchased tunnel's DNS privacy: private DNS on or off, the filter kinds
// enabled, and the domains always allowed or blocked. Qt-free.
//
// STAND-IN: the fields the tunnels pane reads and the fresh state. The
// purchased-tunnels work adds its validation and storage beside them.

#include <string>
#include <vector>

struct PrivacyState {
  bool privateDns = false;
  std::vector<std::string> dns;
  std::vector<std::string> allow;
  std::vector<std::string> block;

  // What a tunnel has before anything is stored: private DNS on, no filters.
  static PrivacyState fresh() { return PrivacyState{true, {}, {}, {}}; }
  bool operator==(const PrivacyState&) const = default;
};
