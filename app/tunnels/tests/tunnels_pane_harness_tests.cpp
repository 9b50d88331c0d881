// The pane over the real Daemon model and the harness daemon: what switching,
// removing and the history poll send, read from the daemon's request log.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pane_over_harness.hpp"
#include "tunnels/tunnels_pane.hpp"

namespace {

using Json = nlohmann::json;

class PaneOverHarness : public PaneOverHarnessBase {
 protected:
  PaneOverHarness() : pane(parts()) {
    poll();
    mark();
  }

  void poll() { pollOnce(); }
  // The pane's requests since the last mark.
  std::vector<Json> sent() const { return paneRequestsFrom(from); }
  void mark() { from = daemon.log().size(); }
  // Runs the model's completions until `count` requests have been sent.
  void awaitSent(std::size_t count) {
    ASSERT_TRUE(queue.runUntil([&] { return sent().size() >= count; }));
  }

  Proto::TunnelState listed(const std::string& name) const {
    for (Proto::TunnelState& tunnel : pane.tunnels()) {
      if (tunnel.name == name) return tunnel;
    }
    throw std::runtime_error("not listed: " + name);
  }
  bool lists(const std::string& name) const {
    for (const Proto::TunnelState& tunnel : pane.tunnels()) {
      if (tunnel.name == name) return true;
    }
    return false;
  }

  TunnelsPane pane;
  std::size_t from = 0;
};

TEST_F(PaneOverHarness, SwitchingOnSendsAnOverride) {
  pane.switchTo(listed("wg1"), true);
  awaitSent(1);
  EXPECT_EQ(sent(), (std::vector<Json>{Json::parse(R"({"command":"set_override","tunnel":"wg1","force":"on"})")}));
}

TEST_F(PaneOverHarness, OffThenOnAgainClearsTheOverride) {
  pane.switchTo(listed("wg0"), false);
  awaitSent(1);
  pane.switchTo(listed("wg0"), true);
  awaitSent(2);
  EXPECT_EQ(sent(), (std::vector<Json>{Json::parse(R"({"command":"set_override","tunnel":"wg0","force":"off"})"),
                                       Json::parse(R"({"command":"clear_override","tunnel":"wg0"})")}));
}

TEST_F(PaneOverHarness, AnOwnFullRouteTunnelIsHeldWhileAPurchasedOneIsUp) {
  pane.switchTo(listed("wg2"), true);
  awaitSent(1);
  poll();
  ASSERT_TRUE(listed("wg2").actuallyUp);
  std::optional<std::optional<std::string>> added;
  model.addTunnel("wg9",
                  "[Interface]\nPrivateKey = 0PnjkYdvzBDsvCAAyATDmbHlT1FSfIE8IYZ6GJBNKWY=\nAddress = 10.90.0.2/32\n\n"
                  "[Peer]\nPublicKey = WWmH2/9KYbLrNSo5i821bs9BWJzYBzl+GEK5OLGEwvY=\nAllowedIPs = 0.0.0.0/0\n"
                  "Endpoint = full.example.net:51820\n",
                  std::nullopt, [&](std::optional<std::string> words) { added = words; });
  ASSERT_TRUE(queue.runUntil([&] { return added.has_value(); }));
  ASSERT_EQ(*added, std::nullopt);
  poll();
  mark();

  const Proto::TunnelState full = listed("wg9");
  ASSERT_TRUE(full.defaultRoute);
  pane.switchTo(full, true);
  EXPECT_EQ(pane.routeHeld(), (RouteHeldBy{"Amsterdam", full.title()}));
  poll();  // anything the switch had sent would be logged by now
  EXPECT_TRUE(sent().empty());
}

TEST_F(PaneOverHarness, ARemovalIsSentAndTheTunnelLeavesAtOnce) {
  pane.switchTo(listed("wg4"), true);  // any request first, so the removal is not the first
  awaitSent(1);
  mark();
  pane.remove(listed("wg4"));
  EXPECT_FALSE(lists("wg4"));
  awaitSent(1);
  EXPECT_EQ(sent(), (std::vector<Json>{Json::parse(R"({"command":"remove_tunnel","tunnel":"wg4"})")}));
  poll();
  EXPECT_FALSE(lists("wg4"));
  EXPECT_EQ(pane.refused(), std::nullopt);
}

TEST_F(PaneOverHarness, OpeningTheStatusBubbleAsksHistoryOfTheTunnelsWantedOrUp) {
  pane.setShowingStatus(true);
  awaitSent(2);
  // In the pane's order: wg3's title sorts before wg0's "Office".
  EXPECT_EQ(sent(), (std::vector<Json>{Json::parse(R"({"command":"history","tunnel":"wg3","window_secs":3600})"),
                                       Json::parse(R"({"command":"history","tunnel":"wg0","window_secs":3600})")}));
  pane.setShowingStatus(false);
}

}  // namespace
