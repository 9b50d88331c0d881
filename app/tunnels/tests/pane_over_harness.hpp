#pragma once
// What the pane's tests over the harness daemon share: the real Daemon model
// on a stepped clock, the pane's other parts over in-memory stores, one
// answered poll at a time, and the pane's own requests read from the
// daemon's log.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QLocale>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "link/daemon.hpp"
#include "memory_store.hpp"
#include "support.hpp"
#include "testing/harness_process.hpp"
#include "tunnels/tunnel_order.hpp"
#include "tunnels/tunnels_pane.hpp"

class PaneOverHarnessBase : public linktest::LinkFixture {
 protected:
  using Json = nlohmann::json;

  // Over the demo's tunnels unless given a fixture of its own.
  explicit PaneOverHarnessBase(const std::string& fixture = harness::readFixture("demo.json"))
      : daemon(fixture),
        model(queue.executor(), clock, linkTo(daemon.socketPath()),
              std::make_unique<WiFi>(std::make_unique<linktest::FakeWiFi>(wifi), clock, queue.executor())) {}

  // The parts a pane is made of, in English order.
  TunnelsPane::Parts parts() {
    return TunnelsPane::Parts{
        model,    keys,  plane, doors,
        defaults, clock, true,  Tunnel::titleCollator(QLocale(QLocale::English, QLocale::UnitedStates))};
  }

  // One status poll, answered; the poll's next pass is then the one job
  // waiting (the pane schedules nothing in these tests until its bubble opens).
  void pollOnce() {
    if (model.ticking()) {
      ASSERT_EQ(clock.pending(), 1u);
      clock.runNext();
    } else {
      model.start();
    }
    ASSERT_TRUE(queue.runUntil([&] { return clock.pending() == 1; }));
    ASSERT_TRUE(model.state());
  }

  // The daemon's next report, as one comes every second: the jobs falling
  // due run in turn (the poll's pass among them) until its status is in
  // (told to the watchers unless it is the last one again).
  void beat() {
    const std::uint64_t before = model.polled();
    bool reported = false;
    auto watch = model.watch([&](Daemon::Field field) {
      if (field == Daemon::Field::state) reported = true;
    });
    const auto in = [&] { return reported || model.polled() > before; };
    while (!in()) {
      if (clock.pending() == 0) {
        // A pass already under way (one an act started) ends before the next is due.
        ASSERT_TRUE(queue.runUntil([&] { return in() || clock.pending() > 0; }));
        continue;
      }
      const bool poll = clock.nextDelay() == Daemon::beat;
      clock.runNext();
      if (poll) {
        ASSERT_TRUE(queue.runUntil(in));
      } else {
        queue.drain();
      }
    }
    watch.drop();
  }

  // The requests logged from entry `from` on, without the poll's status and
  // watching and the connection preamble: what the pane itself sent.
  std::vector<Json> paneRequestsFrom(std::size_t from) const {
    std::vector<Json> out;
    const auto log = daemon.log();
    for (std::size_t i = from; i < log.size(); ++i) {
      Json line = Json::parse(log[i]["line"].get<std::string>());
      const std::string command = line.value("command", "");
      if (command == "status" || command == "watching" || command == "set_ssid" || command == "stand_down") continue;
      out.push_back(std::move(line));
    }
    return out;
  }

  harness::HarnessProcess daemon;
  seams::SteppedTimeline clock{0, linktest::wallStart};
  std::shared_ptr<linktest::FakeWiFi::Shared> wifi = std::make_shared<linktest::FakeWiFi::Shared>();
  Daemon model;
  // Tunnels the pane's account store adds go to the harness daemon.
  Keys keys{&model, std::make_unique<MemoryStore>(std::make_shared<MemoryShelf>()), queue.executor(),
            [](std::string_view) {}};
  MemoryDefaults defaults;
  Plane plane{keys, defaults, clock};
  Doors doors;
};
