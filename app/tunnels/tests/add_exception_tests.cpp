// The "Except on" picker's offer, menu lines and help texts.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tunnel_fixtures.hpp"
#include "tunnels/add_exception.hpp"

namespace {

using fixtures::wifi;
using fixtures::wired;
using Kind = AddException::Line::Kind;

// Builds a picker whose policy is on, with `except` as its exceptions; the last field keeps its
// default.
AddException picker(std::vector<Proto::Place> except, std::optional<Proto::Place> here,
                    std::vector<Proto::Place> known) {
  return AddException{Proto::TunnelPolicy(true, std::move(except)), std::move(here), std::move(known), {}};
}

// Each line as "item:<title>:<symbol>", "header:<title>" or "-".
std::vector<std::string> shown(const AddException& picker) {
  std::vector<std::string> out;
  // The output order is the order of the lines, so tests check grouping, separators and sorting
  // all at once.
  for (const AddException::Line& line : picker.lines()) {
    switch (line.kind) {
      case Kind::item: out.push_back("item:" + line.title + ":" + line.symbol); break;
      case Kind::header: out.push_back("header:" + line.title); break;
      case Kind::separator: out.push_back("-"); break;
    }
  }
  return out;
}

std::vector<std::string> words(const std::vector<Proto::Place>& places) {
  std::vector<std::string> out;
  for (const Proto::Place& place : places) out.push_back(place.words());
  return out;
}

TEST(AddExceptionOffer, TheCurrentNetworkAloneIsOneItemWithoutHeader) {
  // The title joins the name and "current network" with a middle dot and two spaces on each side.
  // With no known places, no header follows.
  EXPECT_EQ(shown(picker({}, wifi("Cafe"), {})), (std::vector<std::string>{"item:Cafe  \u00b7  current network:wifi"}));
}

TEST(AddExceptionOffer, TheCurrentNetworkExceptedBySameGatewayIsNotOffered) {
  const AddException offered = picker({wifi("Other name", "aa:bb")}, wifi("Cafe", "aa:bb"), {});
  // Exceptions match by gateway, not by name: "Other name" at aa:bb covers Cafe at aa:bb, so
  // nothing is offered and the button is disabled.
  EXPECT_TRUE(offered.offer().current.empty());
  EXPECT_FALSE(offered.enabled());
}

TEST(AddExceptionOffer, AKnownPlaceEqualToHereShowsOnlyAsCurrent) {
  // A known place equal to the current one is dropped from the known list, and a separator parts
  // the current item from the Wi-Fi header.
  EXPECT_EQ(
      shown(picker({}, wifi("Cafe", "aa:bb"), {wifi("Cafe", "aa:bb"), wifi("Home")})),
      (std::vector<std::string>{"item:Cafe  \u00b7  current network:wifi", "-", "header:Wi-Fi", "item:Home:wifi"}));
  // Excepted here: neither as current nor among the known.
  EXPECT_EQ(shown(picker({wired("aa:bb")}, wifi("Cafe", "aa:bb"), {wifi("Cafe", "aa:bb"), wifi("Home")})),
            (std::vector<std::string>{"header:Wi-Fi", "item:Home:wifi"}));
}

TEST(AddExceptionOffer, WifiNamesSortCaseBlindThenAsTheyStandKeepingTies) {
  const AddException offered = picker({}, std::nullopt,
                                      {wifi("beta"), wifi("alpha"), wifi("Alpha"), wifi("\u00c9cole"), wifi("eagle")});
  // The case-blind pass puts both alphas before beta. Their tie is broken by the words as they
  // stand, so "Alpha" comes first. The accented word sorts after "eagle".
  EXPECT_EQ(words(offered.offer().wifi), (std::vector<std::string>{"Alpha", "alpha", "beta", "eagle", "\u00c9cole"}));
  // Equal words keep their order: told apart by their gateways.
  const AddException twins = picker({}, std::nullopt, {wifi("Same", "02"), wifi("Same", "01")});
  ASSERT_EQ(twins.offer().wifi.size(), 2u);
  // Equal words with gateways 02 then 01 keep that order; they are not sorted by gateway.
  EXPECT_EQ(twins.offer().wifi[0].network->gatewayMac, "02");
}

TEST(AddExceptionOffer, CanonicallyEquivalentWordsTieAndKeepTheirOrder) {
  // "é" composed and decomposed: the same words, so the given order stays.
  const AddException offered = picker({}, std::nullopt, {wifi("Caf\u00e9", "01"), wifi("Cafe\u0301", "02")});
  ASSERT_EQ(offered.offer().wifi.size(), 2u);
  // 01 stays first here, and 02 stays first when the order is turned, so neither form ranks above
  // the other.
  EXPECT_EQ(offered.offer().wifi[0].network->gatewayMac, "01");
  const AddException turned = picker({}, std::nullopt, {wifi("Cafe\u0301", "02"), wifi("Caf\u00e9", "01")});
  EXPECT_EQ(turned.offer().wifi[0].network->gatewayMac, "02");
}

TEST(AddExceptionOffer, AnEmptySsidIsWifiAndAPlaceWithNeitherIsNeverOffered) {
  const AddException offered = picker({}, std::nullopt, {wifi("", "cc:dd"), Proto::Place()});
  // An empty SSID is listed under Wi-Fi by its gateway. A default place, with neither an SSID nor
  // a gateway, lands in no list.
  EXPECT_EQ(words(offered.offer().wifi), (std::vector<std::string>{"cc:dd"}));
  EXPECT_TRUE(offered.offer().wired.empty());
  // Only a place with neither: nothing keeps the button enabled.
  EXPECT_FALSE(picker({}, std::nullopt, {Proto::Place()}).enabled());
}

TEST(AddExceptionOffer, AnUnnamedCurrentNetworkIsStillOffered) {
  // A default place as the current network still gives an item, shown with the cable symbol.
  EXPECT_EQ(shown(picker({}, Proto::Place(), {})),
            (std::vector<std::string>{"item:an unnamed network  \u00b7  current network:cable.connector"}));
}

TEST(AddExceptionOffer, OnlyWiredPlacesHaveNoSeparatorBeforeTheirHeader) {
  // Wired places sort by gateway (aa:01 before bb:02). Alone, they start with their header; after
  // Wi-Fi, a separator comes first.
  EXPECT_EQ(shown(picker({}, std::nullopt, {wired("bb:02"), wired("aa:01")})),
            (std::vector<std::string>{"header:Wired", "item:aa:01:cable.connector", "item:bb:02:cable.connector"}));
  EXPECT_EQ(
      shown(picker({}, std::nullopt, {wired("aa:01"), wifi("Home")})),
      (std::vector<std::string>{"header:Wi-Fi", "item:Home:wifi", "-", "header:Wired", "item:aa:01:cable.connector"}));
}

TEST(AddExceptionOffer, ChoosingAnItemHandsThePlaceAsItStands) {
  std::vector<Proto::Place> added;
  const Proto::Place cafe(std::string("Cafe"), Proto::NetworkFingerprint{"aa:bb", "10.0.0.1", "10.0.0.0/24"});
  AddException offered = picker({}, cafe, {});
  offered.add = [&](const Proto::Place& place) { added.push_back(place); };
  // Calls add for every line. The single item hands over the full fingerprint, gateway IP and
  // subnet included, not just the name.
  for (const AddException::Line& line : offered.lines()) offered.add(line.place);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].network->gatewayIp, "10.0.0.1");
  EXPECT_EQ(added[0].network->subnet, "10.0.0.0/24");
}

TEST(AddExceptionOffer, HelpSaysWhyNothingIsOnOffer) {
  struct Case {
    AddException picker;
    std::string help;
  };
  // Each help text goes with the enabled state: only "Add an exception" leaves the button enabled.
  const std::vector<Case> cases = {
      {picker({}, wifi("Cafe"), {}), "Add an exception"},
      {picker({wifi("Home")}, std::nullopt, {wifi("Home")}),
       "Everywhere this Mac has been is already in the exceptions list"},
      // Known and all excepted wins even with a current network excepted too.
      {picker({wifi("Home"), wifi("Cafe")}, wifi("Cafe"), {wifi("Home")}),
       "Everywhere this Mac has been is already in the exceptions list"},
      {picker({}, std::nullopt, {}), "No network here, and no previous networks found on this Mac"},
      {picker({wifi("Cafe")}, wifi("Cafe"), {}),
       "The current network is already excepted, and this Mac has no previous networks"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.picker.help(), c.help);
    // The streamed help text names the case that failed.
    EXPECT_EQ(c.picker.enabled(), c.help == "Add an exception") << c.help;
  }
}

}  // namespace
