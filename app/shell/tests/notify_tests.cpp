/*
 * Tests the notifier that turns tunnel reports, update checks and setup reminders into notices,
 * using a fake centre that records each start, permission ask and posted notice instead of showing
 * them. The fixture builds a CentreNotify over shared fake state and an in-memory defaults store,
 * and collects its open, renew and download callbacks in vectors. Unless a test says otherwise, it
 * reports permission as already granted. Each test then feeds reports built from tunnel states and
 * checks three things: which notices are posted, which ids are remembered in defaults, and how the
 * centre's responses and refusals are routed back.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/notify.hpp"

namespace {

using Said = Centre::Said;
using Notice = Centre::Notice;

// A centre whose answers the test gives by hand.
struct FakeCentre final : Centre {
  // Kept in the fixture rather than in the fake, so the test still sees hooks, asks and posts
  // after the notifier has taken ownership of the FakeCentre.
  struct Shared {
    Hooks hooks;
    int starts = 0;
    // Each ask's completion is stored, not called; a test answers it later by calling it with
    // (granted, failed).
    std::vector<std::function<void(bool, bool)>> asks;
    std::vector<Notice> posted;
  };
  explicit FakeCentre(Shared& shared) : s(shared) {}
  void start(Hooks hooks) override {
    ++s.starts;
    // Holding the hooks lets a test act as the centre, calling learnt, responded or refused as if
    // the system had.
    s.hooks = std::move(hooks);
  }
  void ask(std::function<void(bool, bool)> done) override { s.asks.push_back(std::move(done)); }
  void post(const Notice& notice) override { s.posted.push_back(notice); }
  Shared& s;
};

// A fixed clock: report() stamps every state with it, so the term ends below are measured from
// this value.
constexpr std::uint64_t now = 1'800'000'000;
constexpr std::uint64_t day = 86400;

// A tunnel with an issued term ending at termEndsAt; every other field keeps its default.
Proto::TunnelState purchased(std::string name, std::uint64_t termEndsAt) {
  Proto::TunnelState tunnel;
  tunnel.name = std::move(name);
  tunnel.issued = Proto::Issued{};
  tunnel.issued->termEndsAt = termEndsAt;
  return tunnel;
}

// The default upSince of 1000 shows up at the end of DNS notice ids, as in "dns:wg1:failing:1000";
// with no upSince the id ends in 0.
Proto::TunnelState dnsTrouble(std::string name, bool up, std::optional<Proto::DnsHeld> held,
                              std::optional<std::uint64_t> upSince = 1000) {
  Proto::TunnelState tunnel;
  tunnel.name = std::move(name);
  tunnel.actuallyUp = up;
  tunnel.dnsHeld = held;
  tunnel.upSince = upSince;
  return tunnel;
}

Proto::State report(std::vector<Proto::TunnelState> tunnels) {
  Proto::State state;
  state.updatedAt = now;
  state.tunnels = std::move(tunnels);
  return state;
}

// As the delegate hands them over: with the sights found in the report.
void renewals(Notify& notify, const Proto::State& state) {
  // The sights are derived from the same tunnels, so both arguments describe one report.
  notify.announceRenewals(state, TunnelSights::of(state.tunnels));
}
void dns(Notify& notify, const Proto::State& state) { notify.announceDns(state, TunnelSights::of(state.tunnels)); }

class Notices : public ::testing::Test {
 protected:
  // With the default of granted, notices post at once; passing nullopt leaves permission unknown,
  // so the notifier has to ask first.
  void make(std::optional<Said> learnt = Said::granted) {
    notify = std::make_unique<CentreNotify>(std::make_unique<FakeCentre>(centre), defaults,
                                            [this](std::string_view line) { errors.emplace_back(line); });
    // A call with no tunnel is recorded as "(none)", so expectations compare plain strings.
    notify->openOn = [this](std::optional<std::string> tunnel) { opened.push_back(tunnel.value_or("(none)")); };
    notify->renewOn = [this](std::string tunnel) { renewed.push_back(tunnel); };
    notify->downloadOn = [this] { ++downloads; };
    if (learnt) centre.hooks.learnt(*learnt);
  }
  std::vector<std::string> postedIds() const {
    std::vector<std::string> out;
    for (const auto& notice : centre.posted) out.push_back(notice.id);
    return out;
  }

  FakeCentre::Shared centre;
  MemoryDefaults defaults;
  std::vector<std::string> errors;
  std::vector<std::string> opened;
  std::vector<std::string> renewed;
  int downloads = 0;
  std::unique_ptr<CentreNotify> notify;
};

TEST_F(Notices, TermsEndingWithinThirtyDaysAreAnnouncedWithTheirDaysLeft) {
  struct Case {
    std::int64_t left;  // seconds from now to the term's end
    std::optional<std::string> title;
  };
  // Exactly 30 days posts and one second more does not; a term ending now or in the past posts
  // nothing; 36 hours reads as tomorrow, 20 hours as today, and 5 days plus an hour as 5 days.
  const Case cases[] = {
      {std::int64_t(30 * day), "wg0's term ends in 30 days"},
      {std::int64_t(30 * day + 1), std::nullopt},
      {0, std::nullopt},
      {-std::int64_t(day), std::nullopt},
      {36 * 3600, "wg0's term ends tomorrow"},
      {20 * 3600, "wg0's term ends today"},
      {std::int64_t(5 * day + 3600), "wg0's term ends in 5 days"},
  };
  for (const auto& c : cases) {
    // Both stores are reset per case, so an id told in one case cannot suppress the next.
    centre = {};
    defaults = MemoryDefaults{};
    make();
    // The offset is signed so a past term wraps correctly: for -day, end is now - 86400.
    const std::uint64_t end = std::uint64_t(std::int64_t(now) + c.left);
    renewals(*notify, report({purchased("wg0", end)}));
    if (!c.title) {
      EXPECT_TRUE(centre.posted.empty()) << c.left;
      continue;
    }
    ASSERT_EQ(centre.posted.size(), 1u) << c.left;
    // The id joins name and term end, for example "renewal:wg0:<end>", so a new term end is a new
    // id and is announced again.
    EXPECT_EQ(centre.posted[0], (Notice{"renewal:wg0:" + std::to_string(end), *c.title,
                                        "Renew it to keep this tunnel carrying traffic.", "renewal", "wg0"}));
  }
}

TEST_F(Notices, RenewalsToldKeepsOnlyCurrentIdsAndIsWrittenOnlyWhenSomethingWasPosted) {
  make();
  const auto state = report({purchased("wg0", now + 2 * day), purchased("wg1", now + 3 * day)});
  const std::string first = CentreNotify::renewalId("wg0", now + 2 * day);
  const std::string second = CentreNotify::renewalId("wg1", now + 3 * day);
  // The told list holds a stale id and wg0's id, so only wg1 is posted; the rewritten list drops
  // the stale id and keeps the current ids in report order.
  defaults.setTexts(CentreNotify::toldKey, {"renewal:gone:1", first});
  renewals(*notify, state);
  EXPECT_EQ(postedIds(), std::vector<std::string>{second});
  EXPECT_EQ(defaults.texts(CentreNotify::toldKey), (std::vector<std::string>{first, second}));

  // All told: the stale id stays, as nothing is written.
  defaults.setTexts(CentreNotify::toldKey, {"renewal:gone:1", first, second});
  // Nothing new is posted here, so the told list is not rewritten and the stale id survives.
  renewals(*notify, state);
  EXPECT_EQ(centre.posted.size(), 1u);
  EXPECT_EQ(defaults.texts(CentreNotify::toldKey), (std::vector<std::string>{"renewal:gone:1", first, second}));
}

TEST_F(Notices, AnUpdateIsAnnouncedOnceAcrossRestarts) {
  make();
  // With no version nothing is posted; the same version twice posts once.
  notify->announceUpdate(std::nullopt);
  notify->announceUpdate("2.0");
  notify->announceUpdate("2.0");
  ASSERT_EQ(centre.posted.size(), 1u);
  EXPECT_EQ(centre.posted[0],
            (Notice{"update:2.0", "Bramblecot 2.0 is available",
                    "Download it, then drag it into Applications to update.", "update", std::nullopt}));
  // Only the centre is reset; the defaults are kept, so the new notifier acts like a restart that
  // remembers 2.0.
  centre = {};
  make();
  notify->announceUpdate("2.0");
  EXPECT_TRUE(centre.posted.empty());
  notify->announceUpdate("2.1");
  EXPECT_EQ(postedIds(), std::vector<std::string>{"update:2.1"});
}

TEST_F(Notices, DnsFaultsOfUpTunnelsAreAnnouncedOncePerFaultAndStart) {
  using Held = Proto::DnsHeld;
  make();
  dns(*notify, report({dnsTrouble("wg0", false, Held::failing), dnsTrouble("wg1", true, Held::handshake),
                       dnsTrouble("wg2", true, std::nullopt)}));
  // Neither a down tunnel, nor a handshake hold, nor no hold counts as a DNS fault.
  EXPECT_TRUE(centre.posted.empty()) << "down, handshake and none are no DNS fault";

  const auto faulty = report(
      {dnsTrouble("wg0", true, Held::unanswering, std::nullopt), dnsTrouble("wg1", true, Held::failing)});
  dns(*notify, faulty);
  // The second identical report posts nothing, since each fault id is told only once.
  dns(*notify, faulty);
  ASSERT_EQ(centre.posted.size(), 2u);
  EXPECT_EQ(centre.posted[0], (Notice{"dns:wg0:unanswering:0", "wg0's DNS servers aren't answering",
                                      "This Mac is using its own DNS instead.", "", "wg0"}));
  EXPECT_EQ(centre.posted[1],
            (Notice{"dns:wg1:failing:1000", "wg1's DNS servers can't resolve names",
                    "They answer, but every lookup fails. This Mac is using its own DNS instead.", "", "wg1"}));

  // wg0 clears and returns; wg1 restarts with the fault.
  dns(*notify, report({dnsTrouble("wg1", true, Held::failing)}));
  dns(*notify,
      report({dnsTrouble("wg0", true, Held::unanswering, std::nullopt), dnsTrouble("wg1", true, Held::failing, 2000)}));
  EXPECT_EQ(postedIds(), (std::vector<std::string>{"dns:wg0:unanswering:0", "dns:wg1:failing:1000",
                                                   "dns:wg0:unanswering:0", "dns:wg1:failing:2000"}));
}

TEST_F(Notices, TheSetupReminderHasOneAttemptPerRun) {
  struct Case {
    const char* what;
    bool reminders;
    Said said;
    bool posted;
  };
  // Asking follows the reminder setting alone: a reminder is asked for even when permission is
  // already granted, and it posts only when granted.
  const Case cases[] = {
      {"reminders on, allowed", true, Said::granted, true},
      {"reminders off", false, Said::granted, false},
      {"not allowed yet", true, Said::unknown, false},
  };
  for (const auto& c : cases) {
    centre = {};
    defaults = MemoryDefaults{};
    defaults.setBoolean("setupReminders", c.reminders);
    make(c.said);
    EXPECT_EQ(notify->nudgeSetup(), c.posted) << c.what;
    EXPECT_EQ(centre.asks.size(), c.reminders ? 1u : 0u) << c.what;
    // Granting after the attempt does not earn a second one in the same run.
    if (!centre.asks.empty()) centre.asks[0](true, false);
    EXPECT_FALSE(notify->nudgeSetup()) << c.what << ": one attempt per run";
    EXPECT_EQ(centre.posted.size(), c.posted ? 1u : 0u) << c.what;
  }
}

TEST_F(Notices, NothingIsPostedOrRecordedUntilPermissionIsKnown) {
  // Permission is unknown, so the three announcements below must neither post nor write their ids.
  make(std::nullopt);
  notify->announceUpdate("2.0");
  renewals(*notify, report({purchased("wg0", now + day)}));
  dns(*notify, report({dnsTrouble("wg0", true, Proto::DnsHeld::failing)}));
  EXPECT_TRUE(centre.posted.empty());
  EXPECT_EQ(defaults.text(CentreNotify::toldUpdateKey), std::nullopt);
  EXPECT_EQ(defaults.texts(CentreNotify::toldKey), std::nullopt);
  ASSERT_EQ(centre.asks.size(), 1u) << "asked once, when something was new";

  // Once granted, repeating the announcements posts all three without asking again.
  centre.asks[0](true, false);
  notify->announceUpdate("2.0");
  renewals(*notify, report({purchased("wg0", now + day)}));
  dns(*notify, report({dnsTrouble("wg0", true, Proto::DnsHeld::failing)}));
  EXPECT_EQ(centre.posted.size(), 3u);
  EXPECT_EQ(centre.asks.size(), 1u);
}

TEST_F(Notices, AnswersToTheAskAreToldOnStandardError) {
  struct Case {
    bool granted;
    bool failed;
    std::vector<std::string> errors;
    Said said;
  };
  // A refusal writes one line to standard error; a failed ask writes that line plus a second one;
  // a grant writes nothing.
  const Case cases[] = {
      {true, false, {}, Said::granted},
      {false, false, {"bramblecot (port): notifications are not allowed\n"}, Said::refused},
      {false,
       true,
       {"bramblecot (port): notifications are not allowed\n", "bramblecot (port): asking to notify failed\n"},
       Said::refused},
  };
  for (const auto& c : cases) {
    centre = {};
    errors.clear();
    make(std::nullopt);
    notify->ask();
    // A second ask while the first is pending does not reach the centre again.
    notify->ask();
    ASSERT_EQ(centre.asks.size(), 1u);
    centre.asks[0](c.granted, c.failed);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(notify->said(), c.said);
  }
}

// A notice's title names the tunnel by the start of a long name; what it
// carries back, and so what opening or renewing it acts on, is the whole.
TEST_F(Notices, ALongNameShowsItsStartAndTheNoticeCarriesItWhole) {
  const std::string name(1'000, 'n');
  // The title keeps the first 127 characters plus an ellipsis, while the notice's tunnel field
  // keeps the full 1,000.
  const std::string shown = std::string(127, 'n') + "\u2026";
  make();
  renewals(*notify, report({purchased(name, now + 36 * 3600)}));
  dns(*notify, report({dnsTrouble(name, true, Proto::DnsHeld::unanswering)}));
  ASSERT_EQ(centre.posted.size(), 2u);
  EXPECT_EQ(centre.posted[0].title, shown + "'s term ends tomorrow");
  EXPECT_EQ(centre.posted[0].tunnel, name);
  EXPECT_EQ(centre.posted[1].title, shown + "'s DNS servers aren't answering");
  EXPECT_EQ(centre.posted[1].tunnel, name);
  // Responses act on the name carried in the notice, so renewing and opening both get the full
  // name.
  centre.hooks.responded("renew", *centre.posted[0].tunnel);
  centre.hooks.responded("default", *centre.posted[1].tunnel);
  EXPECT_EQ(renewed, std::vector<std::string>{name});
  EXPECT_EQ(opened, std::vector<std::string>{name});
}

TEST_F(Notices, ResponsesRouteByAction) {
  make();
  centre.hooks.responded("default", "wg0");
  centre.hooks.responded("default", std::nullopt);
  centre.hooks.responded("default", "");
  centre.hooks.responded("renew", "wg2");
  centre.hooks.responded("renew", std::nullopt);
  centre.hooks.responded("download", std::nullopt);
  // Four opens: wg0, no tunnel, an empty name (treated as none), and a renew with no tunnel, which
  // opens the window instead of renewing.
  EXPECT_EQ(opened, (std::vector<std::string>{"wg0", "(none)", "(none)", "(none)"}));
  EXPECT_EQ(renewed, std::vector<std::string>{"wg2"});
  EXPECT_EQ(downloads, 1);
}

TEST_F(Notices, ARefusedSetupReminderRaisesTheWindowInstead) {
  make();
  // Refusals of anything but the setup reminder are ignored.
  centre.hooks.refused("update:2.0");
  EXPECT_TRUE(opened.empty());
  centre.hooks.refused("setup");
  EXPECT_EQ(opened, std::vector<std::string>{"(none)"});
}

TEST_F(Notices, NoCentreNeitherAsksNorPosts) {
  // A null centre with an empty error sink; nothing may be asked, posted or written through it.
  CentreNotify quiet(nullptr, defaults, {});
  EXPECT_FALSE(quiet.reachable());
  defaults.setBoolean("setupReminders", true);
  quiet.announceUpdate("2.0");
  EXPECT_FALSE(quiet.nudgeSetup());
  EXPECT_EQ(defaults.text(CentreNotify::toldUpdateKey), std::nullopt);
}

}  // namespace
