// The pane's interruptions apart from their widgets: the trouble notice's
// words and buttons, the one-at-a-time alerts, the shell's requests to open
// or renew a card, and dropped files.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLocale>
#include <QUrl>
#include <gtest/gtest.h>

#include "memory_store.hpp"
#include "pane_world.hpp"
#include "support.hpp"
#include "tunnel_fixtures.hpp"
#include "tunnels/trouble_notice.hpp"
#include "tunnels/tunnel_order.hpp"
#include "tunnels/tunnels_pane.hpp"

namespace {

using fixtures::own;
using fixtures::purchased;
using Engine = Services::Engine;
using Remedy = Services::Remedy;
using Offer = Services::Offer;

// The system side of the services, counting what is asked of it.
struct CountingJobs final : Services::Jobs {
  // state and legacy are set per case. The counters record each call, so a test can check which
  // questions were asked.
  Engine state = Engine::running;
  bool legacy = false;
  int engineAsks = 0, legacyAsks = 0, restarts = 0, loginItemsOpened = 0;
  Engine engine() override {
    ++engineAsks;
    return state;
  }
  bool legacyJob() override {
    ++legacyAsks;
    return legacy;
  }
  // Enrolling answers at once with no error words.
  void enroll(Services::Answer answer) override { answer(std::nullopt); }
  // Withdrawing counts as a restart and answers "could not". The button test reads both back after
  // acting on Offer::restart.
  void withdraw(Services::Answer answer) override {
    ++restarts;
    answer("could not");
  }
  std::optional<std::string> openLoginItems() override {
    ++loginItemsOpened;
    return std::nullopt;
  }
  std::optional<std::string> openAtLogin() override { return std::nullopt; }
  bool opensAtLogin() override { return false; }
};

TEST(TroubleNotice, WordsAndButtonsFollowTheRemedyThenTheTrouble) {
  struct Case {
    DaemonTrouble trouble;
    Engine engine;
    bool legacy;
    std::string text;
    std::vector<TroubleNotice::Act> acts;
  };
  const std::vector<Case> cases = {
      {DaemonTrouble::notRunning(),
       Engine::needsApproval,
       false,
       "Bramblecot needs your permission to run in the background.",
       {{"Open Login Items", Offer::approve}}},
      {DaemonTrouble::silent("timed out"),
       Engine::running,
       false,
       "Bramblecot's daemon is not answering.",
       {{"Restart It", Offer::restart}}},
      // A hung socket with a job that is not running sends the user to the
      // login items by words only.
      {DaemonTrouble::silent("timed out"), Engine::absent, false, "Bramblecot's daemon is not answering.", {}},
      {DaemonTrouble::notPermitted(), Engine::running, false, "This account may not open Bramblecot's daemon.", {}},
      // Installing offers no button here.
      {DaemonTrouble::notRunning(), Engine::absent, false, "Bramblecot's daemon is not running.", {}},
      {DaemonTrouble::notRunning(), Engine::running, false, "Bramblecot's daemon is not running.", {}},
      {DaemonTrouble::notRunning(), Engine::needsApproval, true, "Bramblecot's daemon is not running.", {}},
  };
  // Each case gets fresh defaults, jobs and services, so no counter or engine state carries over
  // to the next case.
  for (const Case& c : cases) {
    MemoryDefaults defaults;
    CountingJobs jobs;
    jobs.state = c.engine;
    jobs.legacy = c.legacy;
    Services services(defaults, jobs, false);
    const TroubleNotice notice = TroubleNotice::of(c.trouble, services);
    EXPECT_EQ(notice.text, c.text) << c.text;
    EXPECT_EQ(notice.acts, c.acts) << c.text;
  }
}

// A notPermitted trouble needs no job question, so both counters stay at 0. With legacy set,
// notRunning yields the installer remedy without the engine being asked.
TEST(TroubleNotice, TheJobIsAskedOnlyWhenTheRemedyNeedsIt) {
  MemoryDefaults defaults;
  CountingJobs jobs;
  Services services(defaults, jobs, false);
  EXPECT_EQ(TroubleNotice::remedy(DaemonTrouble::notPermitted(), services), std::nullopt);
  EXPECT_EQ(jobs.engineAsks + jobs.legacyAsks, 0);
  jobs.legacy = true;
  EXPECT_EQ(TroubleNotice::remedy(DaemonTrouble::notRunning(), services), Remedy::installer);
  EXPECT_EQ(jobs.engineAsks, 0);
}

TEST(TroubleNotice, AButtonActsThroughTheServicesAndItsResultIsNotTheNoticesBusiness) {
  MemoryDefaults defaults;
  CountingJobs jobs;
  Services services(defaults, jobs, false);
  // With the default running engine, a silent trouble carries exactly one act.
  const TroubleNotice notice = TroubleNotice::of(DaemonTrouble::silent("no reply"), services);
  ASSERT_EQ(notice.acts.size(), 1u);
  std::optional<std::string> words;
  // Acting goes to the services, and the answer comes to the caller's closure and not to the
  // notice.
  services.act(notice.acts[0].offer, [&](std::optional<std::string> answer) { words = answer; });
  EXPECT_EQ(words, "could not");
  EXPECT_EQ(jobs.restarts, 1);
}

class Interrupts : public ::testing::Test, protected panetest::PaneWorld {
 protected:
  // The report is set before the pane is built, so the pane starts with these tunnels. made keeps
  // the pane alive to the end of the test.
  TunnelsPane& pane(std::vector<Proto::TunnelState> tunnels) {
    report(std::move(tunnels));
    made = std::make_unique<TunnelsPane>(parts());
    return *made;
  }

  // A file in a fresh folder of its own.
  QUrl file(const std::string& name, const std::string& text) {
    const std::filesystem::path path = folder() / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before anything reads it.
    std::ofstream(path, std::ios::binary) << text;
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
  }
  const std::filesystem::path& folder() {
    // Made on first use and named by process id and test name, so concurrent runs and separate
    // tests never share a folder.
    if (folder_.empty()) {
      folder_ = std::filesystem::temp_directory_path() /
                ("pane-drops-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
      std::filesystem::create_directories(folder_);
    }
    return folder_;
  }
  ~Interrupts() override {
    // Removed only if a test created it.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  std::unique_ptr<TunnelsPane> made;
  std::filesystem::path folder_;
};

// A config with an interface and a peer but no identity field, which the drop test relies on.
constexpr const char* goodConfig =
    "[Interface]\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\nAddress = 10.0.0.2/32\n\n"
    "[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\nAllowedIPs = 10.0.0.0/8\n";

TEST_F(Interrupts, AlertsShowOneAtATimeAndDismissalClearsOnlyTheirOwnField) {
  TunnelsPane& p = pane({own("wg0")});
  EXPECT_EQ(p.alert(), std::nullopt);
  p.setMissing("later");
  p.setRouteHeld(RouteHeldBy{"Office", "Home"});
  p.setRefused("wg0 is busy");
  // With all three set, refused comes first, then routeHeld, then missing. Dismissing one kind
  // clears only that kind, and the next comes up.
  EXPECT_EQ(p.alert(), (PaneAlert{PaneAlert::Kind::refused, "The daemon refused it", "wg0 is busy"}));
  p.dismissAlert(PaneAlert::Kind::refused);
  EXPECT_EQ(p.alert(), (PaneAlert{PaneAlert::Kind::routeHeld, "Office is carrying everything",
                                  "Only one tunnel can carry everything at a time. Turn off Office before turning "
                                  "on Home."}));
  p.dismissAlert(PaneAlert::Kind::routeHeld);
  EXPECT_EQ(p.alert(), (PaneAlert{PaneAlert::Kind::missing, "Not in this window yet", "later"}));
  p.dismissAlert(PaneAlert::Kind::missing);
  EXPECT_EQ(p.alert(), std::nullopt);
}

TEST_F(Interrupts, OpeningPicksAndOpensAListedCardAndClearsTheRequest) {
  TunnelsPane& p = pane({own("wg0"), own("wg1")});
  // An opening request for a listed tunnel picks and opens its card, clears the request and sets
  // no missing alert.
  doors.setOpening("wg1");
  p.followDoors();
  EXPECT_EQ(doors.opening(), std::nullopt);
  EXPECT_EQ(p.picked(), "wg1");
  EXPECT_EQ(p.opened(), "wg1");
  EXPECT_EQ(p.missing(), std::nullopt);
}

TEST_F(Interrupts, RenewingAlsoSaysTheWindowCannotDoItYet) {
  TunnelsPane& p = pane({own("wg0"), purchased("wg2")});
  // A renewal request for a listed tunnel opens its card too, and also raises the missing alert.
  doors.setRenewing("wg2");
  p.followDoors();
  EXPECT_EQ(doors.renewing(), std::nullopt);
  EXPECT_EQ(p.opened(), "wg2");
  EXPECT_EQ(p.alert(), (PaneAlert{PaneAlert::Kind::missing, "Not in this window yet",
                                  "Renewing a term is the next piece of work in this window."}));
}

TEST_F(Interrupts, AnUnknownNameIsClearedAndNothingElseHappens) {
  TunnelsPane& p = pane({own("wg0")});
  doors.setOpening("wg7");
  doors.setRenewing("wg8");
  // Names that are not listed are only cleared: nothing is picked, opened or flagged.
  p.followDoors();
  EXPECT_EQ(doors.opening(), std::nullopt);
  EXPECT_EQ(doors.renewing(), std::nullopt);
  EXPECT_FALSE(p.picked() || p.opened() || p.missing());
}

TEST_F(Interrupts, AGoodAndABadConfigOpenTheImportSheetAndShowTheBadOnesWords) {
  TunnelsPane& p = pane({});
  // drop returns true for local files. One good config is enough to open the import sheet, and the
  // bad file's words still land in refused.
  EXPECT_TRUE(p.drop({file("home.conf", goodConfig), file("notes.txt", "shopping: milk")}));
  EXPECT_TRUE(doors.importing());
  EXPECT_EQ(p.refused(), "notes.txt is not a WireGuard config");
  // The config had no identity: one was added to what is offered, and the
  // file on disk stays as it was.
  ASSERT_TRUE(keys.offeredConfig());
  // The offered copy gains a non-empty id, while the check below reads the file back unchanged.
  EXPECT_FALSE(keys.offeredConfig()->id.empty());
  std::ifstream back(folder() / "home.conf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), goodConfig);
}

TEST_F(Interrupts, TwoBadFilesShowTheLastAndOpenNoSheet) {
  TunnelsPane& p = pane({});
  // gone.conf is never written, so reading it fails.
  const QUrl gone = QUrl::fromLocalFile(QString::fromStdString((folder() / "gone.conf").string()));
  EXPECT_TRUE(p.drop({file("bytes.conf", std::string("\xff\xfe[Interface]", 13)), gone}));
  // With both files bad, refused holds the words for the last one dropped, and a later drop
  // replaces them.
  EXPECT_EQ(p.refused(), "gone.conf could not be read");
  EXPECT_FALSE(doors.importing());
  EXPECT_TRUE(p.drop({file("bytes.conf", std::string("\xff\xfe[Interface]", 13))}));
  EXPECT_EQ(p.refused(), "bytes.conf could not be read");
}

TEST_F(Interrupts, WebLinksAloneAreRefusedAndChangeNothing) {
  TunnelsPane& p = pane({});
  // A web link alone, or an empty list, returns false and leaves the sheet, refused and the
  // offered config untouched.
  EXPECT_FALSE(p.drop({QUrl("https://example.com/home.conf")}));
  EXPECT_FALSE(p.drop({}));
  EXPECT_FALSE(doors.importing());
  EXPECT_EQ(p.refused(), std::nullopt);
  EXPECT_EQ(keys.offeredConfig(), std::nullopt);
}

}  // namespace
