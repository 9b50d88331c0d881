// The policy entries over the real Daemon model and the harness daemon:
// what a write sends, a write met by a fault, and the places the daemon
// remembers reaching the picker.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pane_over_harness.hpp"
#include "tunnels/policy_entries.hpp"

namespace {

using Json = nlohmann::json;

class PolicyOverHarness : public PaneOverHarnessBase {
 protected:
  PolicyOverHarness() : pane(parts()), share(keys) {
    PolicyEntries::Views views;
    views.adding = [this](AddException picker) {
      lastPicker = std::move(picker);
      return ViewMaker([] { return nullptr; });
    };
    entries = std::make_unique<PolicyEntries>(PolicyEntries::Parts{pane, share, plane, clock, views});
    pollOnce();
    from = daemon.log().size();
  }

  PolicyEntry entry(const std::string& name) {
    for (PolicyEntry& one : entries->entries()) {
      if (one.id == name) return one;
    }
    throw std::runtime_error("no entry for " + name);
  }
  std::vector<Json> sent() const { return paneRequestsFrom(from); }
  void awaitSent(std::size_t count) {
    ASSERT_TRUE(queue.runUntil([&] { return sent().size() >= count; }));
  }
  // Runs completions until the refresh after a write has filled `known`.
  void awaitRefresh() {
    awaitSent(3);
    ASSERT_TRUE(queue.runUntil([&] { return !pane.known().empty(); }));
  }

  TunnelsPane pane;
  KeysShareSource share;
  std::unique_ptr<PolicyEntries> entries;
  std::optional<AddException> lastPicker;
  std::size_t from = 0;
};

TEST_F(PolicyOverHarness, SwitchingToAutomaticSendsThePolicyThenReadsTheCacheAgain) {
  ASSERT_EQ(entry("wg4").setAutoOn(true), std::nullopt);
  // Shown before the daemon answers.
  EXPECT_EQ(entry("wg4").autoOn, std::optional<bool>(true));
  awaitRefresh();
  EXPECT_EQ(sent(), (std::vector<Json>{
                        Json::parse(R"({"command":"set_policy","tunnel":"wg4","policy":{"auto_on":true,"except":[]}})"),
                        Json::parse(R"({"command":"list_policies"})"),
                        Json::parse(R"({"command":"list_networks"})"),
                    }));
  EXPECT_EQ(pane.refused(), std::nullopt);
  ASSERT_TRUE(pane.policies().contains("wg4"));
  EXPECT_TRUE(pane.policies().at("wg4").autoOn);
}

TEST_F(PolicyOverHarness, AWriteMetByUnknownResultsEndsInTheAlertWithTheDaemonsPolicy) {
  // An unreadable reply makes the link ask once more on a fresh
  // connection; both meet the fault, so the write is never carried out.
  daemon.control("fault unknown_result 2 set_policy");
  ASSERT_EQ(entry("wg4").setAutoOn(true), std::nullopt);
  awaitSent(4);
  ASSERT_TRUE(queue.runUntil([&] { return !pane.known().empty(); }));
  EXPECT_EQ(pane.refused(), std::optional<std::string>(Daemon::notAnswering));
  EXPECT_FALSE(pane.policies().at("wg4").autoOn);
  EXPECT_EQ(entry("wg4").autoOn, std::optional<bool>(false));
}

TEST_F(PolicyOverHarness, RememberedPlacesReachThePicker) {
  std::optional<std::optional<std::string>> remembered;
  model.rememberNetworks(
      {Proto::Place(std::string("Library"), std::nullopt),
       Proto::Place(std::nullopt, Proto::NetworkFingerprint{"de:ad:be:ef:00:01", std::nullopt, std::nullopt})},
      [&](std::optional<std::string> words) { remembered = words; });
  ASSERT_TRUE(queue.runUntil([&] { return remembered.has_value(); }));
  ASSERT_EQ(*remembered, std::nullopt);

  pane.setShowingPolicy(true);
  ASSERT_TRUE(queue.runUntil([&] { return pane.known().size() >= 4; }));
  entry("wg4");
  ASSERT_TRUE(lastPicker);
  std::vector<std::string> titles;
  for (const AddException::Line& line : lastPicker->lines()) titles.push_back(line.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Lumen Cafe  \u00b7  current network", "", "Wi-Fi", "Home", "Library", "",
                                              "Wired", "de:ad:be:ef:00:01"}));
}

}  // namespace
