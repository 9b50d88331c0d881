/*
 * Checks the English the tunnels core writes about a tunnel: the card note and detail rows,
 * footnote lines, badges, and sentences about collisions, warnings, DNS and a held default route.
 * Sentence builders take a titling function that turns an interface name into what views show. The
 * tests pass either a fixed two-name table or Tunnel::titled built from a tunnel list. Term notes
 * read the time from a stepped timeline set once to a fixed second, so day counts come out the
 * same on every run. A name the daemon gives is cut to what views show, and names carrying
 * right-to-left text are set off with Unicode isolates.
 */
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tunnel_fixtures.hpp"
#include "tunnels/tunnel_words.hpp"

namespace {

using fixtures::own;
using fixtures::purchased;
using Proto::CollisionKind;
using Proto::Reason;
using Proto::WarningKind;

// A fixed wall-clock second, counted in seconds. Term end times below are set relative to it.
constexpr std::uint64_t now = 1'760'000'000;
// An immediately invoked lambda sets up a function-local static timeline once and binds the
// namespace-scope reference to it, so every test reads the same wall time.
const seams::SteppedTimeline& clock = []() -> const seams::SteppedTimeline& {
  static seams::SteppedTimeline held;
  held.setWall(seams::Instant(std::chrono::seconds(now)));
  return held;
}();

// Titles by name for the sentence tables: wg0 is "Home", wg1 is "Office".
std::string titledForTest(const std::string& name) {
  // Any other name comes back as itself, which lets the tables check the untitled form too.
  if (name == "wg0") return "Home";
  if (name == "wg1") return "Office";
  return name;
}

// The term takes priority over carriage: a purchased fixture has a default route, yet it shows its
// term. Three days plus ten seconds reads as 3 days. An end time equal to now reads as ended.
// Several addresses are joined with a comma and space, and a tunnel with no default route and no
// addresses gets an empty note.
TEST(TunnelNote, TermCarriageOrAddresses) {
  Proto::TunnelState bought = purchased("wg9");
  bought.issued->termEndsAt = now + 3 * 86400 + 10;
  Proto::TunnelState ended = purchased("wg8");
  ended.issued->termEndsAt = now;
  Proto::TunnelState everything = own("wg0");
  everything.defaultRoute = true;
  everything.allowedIps = {"0.0.0.0/0"};
  Proto::TunnelState some = own("wg1");
  some.allowedIps = {"10.0.0.0/8", "192.168.7.0/24"};
  const Proto::TunnelState nothing = own("wg2");

  EXPECT_EQ(Tunnel::note(bought, clock), "Term ends in 3 days");
  EXPECT_EQ(Tunnel::note(ended, clock), "Term ended");
  EXPECT_EQ(Tunnel::note(everything, clock), "Everything, via its peer");
  EXPECT_EQ(Tunnel::note(some, clock), "10.0.0.0/8, 192.168.7.0/24");
  EXPECT_EQ(Tunnel::note(nothing, clock), "");
}

// Only the reason counts; the purchased fixture alone does not count as ended.
TEST(TunnelNote, TermEndedGoesByReasonOnly) {
  Proto::TunnelState tunnel = purchased("wg9");
  EXPECT_FALSE(Tunnel::termEnded(tunnel));
  tunnel.reason = Reason::termEnded;
  EXPECT_TRUE(Tunnel::termEnded(tunnel));
}

// An Interface row appears only when the title differs from the name. A label that is blank, or
// equal to the name, adds no row. The default route flag alone, with no addresses, reads as
// carrying everything. A purchased tunnel shows its region label as egress instead of an
// interface.
TEST(TunnelDetails, RowsByKindAndTitle) {
  using Rows = std::vector<Tunnel::Detail>;
  Proto::TunnelState labelled = own("wg0", "Office");
  labelled.allowedIps = {"10.1.0.0/16", "10.2.0.0/16"};
  Proto::TunnelState everything = own("wg1");
  everything.defaultRoute = true;
  const Proto::TunnelState spaces = own("wg2", "   \t ");
  const Proto::TunnelState sameAsName = own("wg3", "wg3");
  const Proto::TunnelState bought = purchased("wg4", "Holiday");

  EXPECT_EQ(Tunnel::details(labelled), (Rows{{"Carries", "10.1.0.0/16, 10.2.0.0/16"}, {"Interface", "wg0"}}));
  EXPECT_EQ(Tunnel::details(everything), (Rows{{"Carries", "Everything not claimed elsewhere"}}));
  EXPECT_EQ(Tunnel::details(spaces), (Rows{{"Carries", ""}}));
  EXPECT_EQ(Tunnel::details(sameAsName), (Rows{{"Carries", ""}}));
  // A purchased tunnel names its egress, never its interface.
  EXPECT_EQ(Tunnel::details(bought),
            (Rows{{"Carries", "Everything not claimed elsewhere"}, {"Egress location", "Amsterdam"}}));
}

// The list passed holds only the tunnel itself. Reasons that describe normal control (automatic,
// by hand, override) add no line.
TEST(TunnelFootnote, OneLinePerReason) {
  struct Case {
    Reason reason;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {Reason::auto_, std::nullopt},
      {Reason::byHand, std::nullopt},
      {Reason::override, std::nullopt},
      {Reason::excepted, "Excepted on this network."},
      {Reason::stoodDown, "Stood down when Bramblecot was last quit."},
      {Reason::termEnded, "Its term has ended."},
      {Reason::awaitingConfig, "Waiting for its config."},
      {Reason::defaultRouteHeld, "Everything is already carried by another tunnel."},
  };
  for (const Case& c : cases) {
    Proto::TunnelState tunnel = own("wg0");
    tunnel.reason = c.reason;
    EXPECT_EQ(Tunnel::footnote(tunnel, {tunnel}), c.line) << Proto::wireName(c.reason);
  }
}

// The route holder is named by its title when it is in the list, and by the raw name given
// otherwise.
TEST(TunnelFootnote, RouteHolderByTitleOrAsNamed) {
  Proto::TunnelState held = own("wg0");
  held.reason = Reason::defaultRouteHeld;
  held.defaultRouteHeldBy = "wg1";
  const std::vector<Proto::TunnelState> listed = {held, own("wg1", "Office")};
  EXPECT_EQ(Tunnel::footnote(held, listed), "Everything is already carried by Office.");
  EXPECT_EQ(Tunnel::footnote(held, {held}), "Everything is already carried by wg1.");
}

// Footnote lines end with a full stop; the sentences tested under DnsWords below do not. The
// overriding tunnel is titled from the list given.
TEST(TunnelFootnote, DnsLinesTakeAFullStop) {
  struct Case {
    Proto::DnsHeld held;
    const char* line;
  };
  const Case cases[] = {
      {Proto::DnsHeld::handshake, "Home's DNS waits for its first handshake."},
      {Proto::DnsHeld::unanswering, "Home's DNS servers aren't answering, so this Mac is using its own."},
      {Proto::DnsHeld::failing, "Home's DNS servers answer but can't resolve names, so this Mac is using its own."},
  };
  for (const Case& c : cases) {
    Proto::TunnelState tunnel = own("wg0", "Home");
    tunnel.dnsHeld = c.held;
    EXPECT_EQ(Tunnel::footnote(tunnel, {tunnel}), c.line);
  }
  Proto::TunnelState overridden = own("wg0", "Home");
  overridden.dnsOverriddenBy = Proto::DnsOverride::ofTunnel("wg1");
  EXPECT_EQ(Tunnel::footnote(overridden, {overridden, own("wg1", "Office")}),
            "Office's DNS is in effect instead of Home's.");
  overridden.dnsOverriddenBy = Proto::DnsOverride::system();
  EXPECT_EQ(Tunnel::footnote(overridden, {overridden}),
            "Home's DNS is not in effect; this Mac is using DNS set outside Bramblecot.");
}

// Lines come in a fixed order: hook failure, reason, DNS wait, DNS override. One line feed joins
// each pair, with no newline at the end.
TEST(TunnelFootnote, LinesInOrderJoinedByOneLineFeed) {
  Proto::TunnelState tunnel = own("wg0", "Home");
  tunnel.preUpFailed = "exit status 2";
  tunnel.reason = Reason::excepted;
  tunnel.dnsHeld = Proto::DnsHeld::handshake;
  tunnel.dnsOverriddenBy = Proto::DnsOverride::system();
  EXPECT_EQ(Tunnel::footnote(tunnel, {tunnel}),
            "Its pre-up hook failed: exit status 2\n"
            "Excepted on this network.\n"
            "Home's DNS waits for its first handshake.\n"
            "Home's DNS is not in effect; this Mac is using DNS set outside Bramblecot.");
}

// Badges come in order: new, starts on its own, private DNS, filtering. An ended term drops the
// starts badge. Privacy badges appear only for purchased tunnels that have a privacy state. Any
// block, allow or filter-kind entry adds Filtering. Turning private DNS off hides both privacy
// badges, even with a block list set.
TEST(TunnelBadges, ByFlagsReasonAndPrivacy) {
  // Field order is symbol, description, word. "New" has a word and no symbol.
  const CardBadge fresh{"", "New, not switched on yet", "New"};
  const CardBadge starts{"autostartstop", "Starts on its own", std::nullopt};
  const CardBadge privateDns{"lock.shield", "Private DNS on", std::nullopt};
  const CardBadge filtering{"line.3.horizontal.decrease.circle", "Filtering on", std::nullopt};
  // The plain state shows the private DNS badge in the cases below, so fresh() has private DNS on
  // and no lists.
  PrivacyState plain = PrivacyState::fresh();
  PrivacyState filtered = plain;
  filtered.block = {"ads.example"};
  PrivacyState allowOnly = plain;
  allowOnly.allow = {"example.org"};
  PrivacyState kinds = plain;
  kinds.dns = {"malware"};
  PrivacyState off = filtered;
  off.privateDns = false;
  Proto::TunnelState ended = purchased("wg9");
  ended.reason = Reason::termEnded;

  struct Case {
    const char* what;
    Proto::TunnelState tunnel;
    bool autoOn, isNew;
    std::optional<PrivacyState> privacy;
    std::vector<CardBadge> badges;
  };
  const Case cases[] = {
      {"none", own("wg0"), false, false, std::nullopt, {}},
      {"new and automatic", own("wg0"), true, true, std::nullopt, {fresh, starts}},
      {"automatic but ended", ended, true, false, std::nullopt, {}},
      {"own tunnel never shows privacy", own("wg0"), false, false, filtered, {}},
      {"purchased without privacy", purchased("wg9"), false, false, std::nullopt, {}},
      {"private DNS, no lists", purchased("wg9"), false, false, plain, {privateDns}},
      {"blocking", purchased("wg9"), false, false, filtered, {privateDns, filtering}},
      {"allowing", purchased("wg9"), false, false, allowOnly, {privateDns, filtering}},
      {"filter kinds", purchased("wg9"), false, false, kinds, {privateDns, filtering}},
      {"private DNS off hides both", purchased("wg9"), false, false, off, {}},
      {"all of them", purchased("wg9"), true, true, filtered, {fresh, starts, privateDns, filtering}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tunnel::badges(c.tunnel, c.autoOn, c.isNew, c.privacy), c.badges) << c.what;
  }
}

// The id is the word when there is one, else the symbol. Equality also compares the description,
// so two badges with one symbol still differ.
TEST(CardBadgeIdentity, WordElseSymbol) {
  EXPECT_EQ((CardBadge{"", "New, not switched on yet", "New"}.id()), "New");
  EXPECT_EQ((CardBadge{"lock.shield", "Private DNS on", std::nullopt}.id()), "lock.shield");
  EXPECT_NE((CardBadge{"a", "one", std::nullopt}), (CardBadge{"a", "two", std::nullopt}));
}

// Only the two kinds measured against the local network are about here. The other four are between
// tunnels.
TEST(CollisionWords, AboutHereOnlyForNetworkKinds) {
  const std::pair<CollisionKind, bool> cases[] = {
      {CollisionKind::carriesNetwork, true},  {CollisionKind::addressOnNetwork, true},
      {CollisionKind::addressShared, false},  {CollisionKind::rangeShared, false},
      {CollisionKind::identityShared, false}, {CollisionKind::subnetShared, false},
  };
  for (const auto& [kind, here] : cases) {
    EXPECT_EQ(Tunnel::isAboutHere(Proto::Collision{"10.0.0.0/24", "lan", kind}), here) << Proto::wireName(kind);
  }
}

// The card and the reporter are both wg0 here. A known network name replaces "the network this Mac
// is on". The range is placed into the sentence as given.
TEST(CollisionWords, EveryKindOnTheReportersCard) {
  struct Case {
    CollisionKind kind;
    std::string against;
    std::optional<std::string> here;
    const char* sentence;
  };
  const Case cases[] = {
      {CollisionKind::carriesNetwork, "192.168.1.0/24", "Cafe",
       "Home carries R in AllowedIPs, which covers Cafe (192.168.1.0/24)"},
      {CollisionKind::carriesNetwork, "192.168.1.0/24", std::nullopt,
       "Home carries R in AllowedIPs, which covers the network this Mac is on (192.168.1.0/24)"},
      {CollisionKind::addressOnNetwork, "192.168.1.0/24", "Cafe",
       "Home's tunnel interface address R is part of Cafe (192.168.1.0/24)"},
      // Bracketed, `against` stays untitled even when it names a tunnel.
      {CollisionKind::addressOnNetwork, "wg1", std::nullopt,
       "Home's tunnel interface address R is part of the network this Mac is on (wg1)"},
      {CollisionKind::addressShared, "wg1", std::nullopt, "Home's tunnel interface address R is the same as Office's"},
      {CollisionKind::rangeShared, "wg1", std::nullopt, "Home carries R in AllowedIPs, and so does Office"},
      {CollisionKind::identityShared, "wg1", std::nullopt,
       "Home and Office have the same PrivateKey and the same peer, so that peer sees one client and only one of "
       "them carries traffic"},
      {CollisionKind::subnetShared, "wg1", std::nullopt,
       "Home's tunnel interface address R puts that whole range on-link, and so does Office's"},
  };
  for (const Case& c : cases) {
    const Proto::Collision collision{"R", c.against, c.kind};
    EXPECT_EQ(Tunnel::says(collision, "wg0", "wg0", c.here, titledForTest), c.sentence) << Proto::wireName(c.kind);
  }
}

// When the card belongs to the tunnel the collision is against, that tunnel's title leads and the
// reporter comes second.
TEST(CollisionWords, OnTheCardOfTheTunnelItIsAgainstThatTunnelComesFirst) {
  const Proto::Collision shared{"10.9.0.2/32", "wg1", CollisionKind::addressShared};
  EXPECT_EQ(Tunnel::says(shared, "wg0", "wg1", std::nullopt, titledForTest),
            "Office's tunnel interface address 10.9.0.2/32 is the same as Home's");
  const Proto::Collision range{"10.9.0.0/24", "wg1", CollisionKind::rangeShared};
  EXPECT_EQ(Tunnel::says(range, "wg0", "wg1", std::nullopt, titledForTest),
            "Office carries 10.9.0.0/24 in AllowedIPs, and so does Home");
}

// An absent figure reads as 0. Keepalive switches wording between 60 and 61 seconds, and the
// largest 32-bit value prints in full. A figure turns the shared-identity and DNS rows into count
// forms, and the count form drops the other tunnel's title.
TEST(WarningWords, EveryRow) {
  using U = std::optional<std::uint32_t>;
  using S = std::optional<std::string>;
  struct Case {
    WarningKind kind;
    S other;
    U figure, instead;
    const char* sentence;
  };
  const Case cases[] = {
      {WarningKind::peerShared, "wg1", {}, {}, "Home and Office are configured to the same peer"},
      {WarningKind::peerShared, {}, {}, {}, "Home and another tunnel are configured to the same peer"},
      {WarningKind::presharedShared,
       "wg1",
       {},
       {},
       "Home and Office share a preshared key; each tunnel should have a unique preshared key"},
      {WarningKind::peerIsSelf, {}, {}, {}, "Home is configured to talk to itself"},
      {WarningKind::identityShared,
       "wg1",
       {},
       {},
       "Home and Office are built on the same PrivateKey; while this works, it is against recommended security "
       "best practices"},
      {WarningKind::identityShared,
       "wg1",
       3u,
       {},
       "Home is built on the same PrivateKey as 3 other tunnels; while this works, it is against recommended "
       "security best practices"},
      {WarningKind::keepalive, {}, 25u, {}, "Home sends a keepalive every 25s, which spends radio on nothing"},
      {WarningKind::keepalive, {}, 60u, {}, "Home sends a keepalive every 60s, which spends radio on nothing"},
      {WarningKind::keepalive,
       {},
       61u,
       {},
       "Home sends a keepalive every 61s, and NAT mappings commonly expire between 30 and 60"},
      {WarningKind::keepalive, {}, {}, {}, "Home sends a keepalive every 0s, which spends radio on nothing"},
      {WarningKind::keepalive,
       {},
       4294967295u,
       {},
       "Home sends a keepalive every 4294967295s, and NAT mappings commonly expire between 30 and 60"},
      {WarningKind::mtu,
       {},
       1500u,
       1420u,
       "Home sets MTU 1500, which is larger than this link carries \xE2\x80\x94 this will reduce performance (MTU "
       "1420 recommended)"},
      {WarningKind::mtu,
       {},
       {},
       {},
       "Home sets MTU 0, which is larger than this link carries \xE2\x80\x94 this will reduce performance (MTU 0 "
       "recommended)"},
      {WarningKind::dnsShared, "wg1", {}, {}, "Office's DNS config conflicts with this tunnel's"},
      {WarningKind::dnsShared, "wg1", 2u, {}, "2 other tunnels' DNS configs conflict with this tunnel's"},
  };
  for (const Case& c : cases) {
    const Proto::Warning warning{c.kind, c.other, c.figure, c.instead};
    EXPECT_EQ(Tunnel::says(warning, "wg0", titledForTest), c.sentence) << Proto::wireName(c.kind);
  }
}

TEST(WarningWords, NamesOfNoTunnelAtHandStandAsThemselves) {
  const Proto::Warning warning{WarningKind::peerShared, "wg1", {}, {}};
  // A titling built from no tunnels leaves every name as it is.
  EXPECT_EQ(Tunnel::says(warning, "wg0", Tunnel::titled({})), "wg0 and wg1 are configured to the same peer");
}

// Only DNS conflicts get help. A name that matches no tunnel stands as given. A count, or no other
// tunnel at all, points to the other tunnels' configs, and a count outranks a named tunnel.
TEST(WarningWords, HelpOnlyForDnsConflicts) {
  using U = std::optional<std::uint32_t>;
  using S = std::optional<std::string>;
  const std::string head =
      "If you want this tunnel's config to provide the DNS servers, remove or comment out the DNS = line in ";
  struct Case {
    WarningKind kind;
    S other;
    U figure;
    S help;
  };
  const Case cases[] = {
      {WarningKind::dnsShared, "wg1", {}, head + "Office's config."},
      {WarningKind::dnsShared, "Work", {}, head + "Work's config."},  // a name no tunnel has
      {WarningKind::dnsShared, "wg1", 3u, head + "the other tunnels' configs."},
      {WarningKind::dnsShared, {}, {}, head + "the other tunnels' configs."},
      {WarningKind::peerShared, "wg1", {}, {}},
      {WarningKind::keepalive, {}, 25u, {}},
      {WarningKind::mtu, {}, 1500u, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Tunnel::help(Proto::Warning{c.kind, c.other, c.figure, {}}, titledForTest), c.help)
        << Proto::wireName(c.kind);
  }
}

// These sentences carry no full stop; the footnote adds one when it uses them.
TEST(DnsWords, PhrasesWithoutFullStop) {
  EXPECT_EQ(Tunnel::says(Proto::DnsOverride::ofTunnel("wg1"), "Home", titledForTest),
            "Office's DNS is in effect instead of Home's");
  EXPECT_EQ(Tunnel::says(Proto::DnsOverride::ofTunnel("wg1"), "Home", Tunnel::titled({})),
            "wg1's DNS is in effect instead of Home's");
  // The system case reads the same whatever the titling.
  EXPECT_EQ(Tunnel::says(Proto::DnsOverride::system(), "Home", titledForTest),
            Tunnel::says(Proto::DnsOverride::system(), "Home", Tunnel::titled({})));
  EXPECT_EQ(Tunnel::says(Proto::DnsHeld::handshake, "Home"), "Home's DNS waits for its first handshake");
}

TEST(RouteHeldWords, TitleAndMessage) {
  EXPECT_EQ(RouteHeld::title("Amsterdam"), "Amsterdam is carrying everything");
  EXPECT_EQ(RouteHeld::says("Amsterdam", "Office"),
            "Only one tunnel can carry everything at a time. Turn off Amsterdam before turning on Office.");
}

// A name the daemon gave stands isolated in a sentence: a right-to-left
// name or an override in it cannot reorder the words around it.
TEST(NamesInSentences, StandIsolated) {
  const std::string hebrew = "\u05d1\u05d9\u05ea";
  const std::string override = "Router \u202egnp.exe";
  EXPECT_EQ(RouteHeld::title(override), "\u2068" + override + "\u2069 is carrying everything");
  EXPECT_EQ(RouteHeld::says(hebrew, "Office"), "Only one tunnel can carry everything at a time. Turn off \u2068" +
                                                   hebrew + "\u2069 before turning on Office.");
  Proto::TunnelState held = own("wg0");
  held.reason = Reason::defaultRouteHeld;
  held.defaultRouteHeldBy = "wg1";
  EXPECT_EQ(Tunnel::footnote(held, {held, own("wg1", hebrew)}),
            "Everything is already carried by \u2068" + hebrew + "\u2069.");
}

// Sentences name a tunnel by what views show of it: the start of a long
// title or name, never all of it.
TEST(NamesInSentences, ALongTitleOrNameShowsItsStart) {
  const std::string shown = fixtures::shownMillion();
  const std::string longName(200, 'n');
  const std::string shownName = std::string(127, 'n') + "\u2026";
  const Proto::TunnelState holder = own("wg1", fixtures::millionLetters());

  Proto::TunnelState held = own("wg0");
  held.reason = Reason::defaultRouteHeld;
  held.defaultRouteHeldBy = "wg1";
  EXPECT_EQ(Tunnel::footnote(held, {held, holder}), "Everything is already carried by " + shown + ".");
  held.defaultRouteHeldBy = longName;
  EXPECT_EQ(Tunnel::footnote(held, {held}), "Everything is already carried by " + shownName + ".");

  Proto::TunnelState waiting = own("wg1", fixtures::millionLetters());
  waiting.dnsHeld = Proto::DnsHeld::handshake;
  EXPECT_EQ(Tunnel::footnote(waiting, {waiting}), shown + "'s DNS waits for its first handshake.");

  const Proto::Collision shared{"10.0.0.0/24", "wg1", CollisionKind::rangeShared};
  EXPECT_EQ(Tunnel::says(shared, "wg0", "wg1", std::nullopt, Tunnel::titled({holder})),
            shown + " carries 10.0.0.0/24 in AllowedIPs, and so does wg0");
  const Proto::Collision here{"192.168.1.0/24", longName, CollisionKind::carriesNetwork};
  EXPECT_EQ(Tunnel::says(here, "wg1", "wg1", "Cafe", Tunnel::titled({holder})),
            shown + " carries 192.168.1.0/24 in AllowedIPs, which covers Cafe (" + shownName + ")");
  EXPECT_EQ(Tunnel::says(Proto::Warning{WarningKind::peerShared, longName, {}, {}}, "wg0", Tunnel::titled({})),
            "wg0 and " + shownName + " are configured to the same peer");
}

}  // namespace
