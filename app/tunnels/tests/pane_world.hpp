#pragma once
// What a tunnels pane stands on in the unit tests: a daemon answered by
// hand, an account store whose answers are held (none is needed, so none is
// run), settings in memory, the plane and the doors, and a clock and a
// scheduler stepped by hand. A test fixture takes it as a base, so its tests
// reach the parts by name.

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <QLocale>

#include "daemon_fake.hpp"
#include "memory_store.hpp"
#include "support.hpp"
#include "tunnels/tunnel_order.hpp"
#include "tunnels/tunnels_pane.hpp"

namespace panetest {

struct PaneWorld {
  // The daemon's report lists `tunnels`.
  void report(std::vector<Proto::TunnelState> tunnels) {
    desk.report = Proto::State{};
    desk.report->tunnels = std::move(tunnels);
  }

  // A pane over these parts, active, its titles ordered as in English.
  TunnelsPane::Parts parts() {
    return TunnelsPane::Parts{
        desk,     keys,  plane, doors,
        defaults, clock, true,  Tunnel::titleCollator(QLocale(QLocale::English, QLocale::UnitedStates))};
  }

  DaemonFake desk;
  linktest::ManualQueue accountAnswers;
  Keys keys{nullptr, std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()), accountAnswers.executor(),
            [](std::string_view) {}};
  MemoryDefaults defaults;
  seams::SteppedTimeline clock{0, linktest::wallStart};
  Plane plane{keys, defaults, clock};
  Doors doors;
};

}  // namespace panetest
