#include "link/daemon.hpp"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <mutex>

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using linktest::FakeDaemon;
using linktest::tunnel;
using Answer = FakeDaemon::Answer;
using Trouble = Daemon::Trouble;

const std::string ok = R"({"result":"ok"})";

class DaemonTest : public linktest::LinkFixture {
 protected:
  DaemonTest() : path(dir.path() + "/control.sock") {}

  Daemon& model() {
    if (!model_) {
      auto link = linkTo(path);
      if (!wifiPlatformHere) wifiPlatformHere = std::make_unique<linktest::FakeWiFi>(wifiPlatform);
      auto wifi = std::make_unique<WiFi>(std::move(wifiPlatformHere), clock, queue.executor());
      wifi_ = wifi.get();
      model_ = std::make_unique<Daemon>(queue.executor(), clock, std::move(link), std::move(wifi));
    }
    return *model_;
  }

  FakeDaemon& daemon() {
    if (!daemon_) daemon_ = std::make_unique<FakeDaemon>(path);
    return *daemon_;
  }
  void stopDaemon() { daemon_.reset(); }

  // Runs one whole poll: the first through start, each later one when the
  // pause scheduled by the previous poll is over (the fake clock moves to it).
  void poll() {
    if (!model().ticking()) {
      model().start();
    } else {
      ASSERT_EQ(clock.pending(), 1u);
      ASSERT_EQ(clock.nextDelay(), Daemon::beat);
      clock.runNext();
    }
    queue.runUntil([&] { return clock.pending() == 1; });
  }

  // Lets a Wi-Fi reading that a poll started land.
  void landWiFi() {
    queue.runUntil([&] { return !wifi_->reading(); });
  }

  // Two polls with the Wi-Fi name `ssid`: the first waits for the first
  // reading (the new connection greets the daemon with the name, and the
  // assertion sends it once more), after which the link holds that name.
  void pollsWithName(const std::string& ssid) {
    wifiPlatform->setSsid(ssid);
    daemon();
    poll();
    landWiFi();
    poll();
  }

  // Runs the next poll with the clock at `when` (later than the pause's end).
  void pollAt(seams::Instant when) {
    ASSERT_EQ(clock.pending(), 1u);
    clock.setWall(when);
    clock.runNext(true);
    queue.runUntil([&] { return clock.pending() == 1; });
  }

  static seams::Instant::duration secs(double n) {
    return std::chrono::duration_cast<seams::Instant::duration>(std::chrono::duration<double>(n));
  }

  // Calls a request method and waits for its result.
  template <class T>
  T call(const std::function<void(Daemon::Done<T>)>& method) {
    std::optional<T> result;
    method([&](T value) { result.emplace(std::move(value)); });
    queue.runUntil([&] { return result.has_value(); });
    return std::move(*result);
  }

  // Answers `command` with `reply` (a JSON line, or a hang-up when empty);
  // status from the tunnel list, everything else ok.
  void answer(const std::string& command, const std::string& reply) {
    daemon().script([this, command, reply](const nlohmann::json& request, int) {
      if (request["command"] == command) return reply.empty() ? Answer::hangUp() : Answer::line(reply);
      if (request["command"] == "status") return Answer::line(daemon_->status());
      return Answer::line(ok);
    });
  }

  std::vector<std::string> names(const std::vector<Proto::TunnelState>& tunnels) {
    std::vector<std::string> out;
    for (const auto& t : tunnels) out.push_back(t.name);
    return out;
  }

  std::vector<nlohmann::json> sent(const std::string& command) {
    std::vector<nlohmann::json> out;
    for (const auto& entry : daemon().log()) {
      if (entry.command() == command) out.push_back(entry.request);
    }
    return out;
  }

  linktest::TempDir dir;
  std::string path;
  seams::SteppedTimeline clock{0, linktest::wallStart};
  std::shared_ptr<linktest::FakeWiFi::Shared> wifiPlatform = std::make_shared<linktest::FakeWiFi::Shared>();
  // The model's Wi-Fi platform when a test sets one; else a FakeWiFi over
  // `wifiPlatform`.
  std::unique_ptr<WiFi::Platform> wifiPlatformHere;
  WiFi* wifi_ = nullptr;
  std::unique_ptr<FakeDaemon> daemon_;
  std::unique_ptr<Daemon> model_;
};

// --- The poll and trouble.

TEST_F(DaemonTest, TroubleShowsOnlyAtTheFirstPollTwentySecondsIntoAStreak) {
  const seams::Instant firstFailure = clock.wall();
  poll();
  EXPECT_FALSE(model().state());
  EXPECT_EQ(model().faltering(), Trouble::notRunning());
  EXPECT_EQ(model().troubledSince(), firstFailure);
  EXPECT_FALSE(model().trouble());

  while (clock.wall() - firstFailure < std::chrono::seconds(19)) {
    poll();
    EXPECT_FALSE(model().trouble());
  }
  poll();  // ends exactly 20 s after the first failure
  EXPECT_EQ(model().trouble(), Trouble::notRunning());
  EXPECT_EQ(complaints.size(), 1u);
}

TEST_F(DaemonTest, StreakKeepsItsStartWhenItsKindChanges) {
  const seams::Instant firstFailure = clock.wall();
  poll();
  // The daemon is back 10 s in, but answers status with something else.
  answer("status", ok);
  pollAt(firstFailure + secs(10));
  EXPECT_EQ(model().faltering(), Trouble::silent(Daemon::answeredElse));
  EXPECT_EQ(model().troubledSince(), firstFailure);
  pollAt(firstFailure + secs(19.99));
  EXPECT_FALSE(model().trouble());
  pollAt(firstFailure + secs(20));
  EXPECT_EQ(model().trouble(), Trouble::silent(Daemon::answeredElse));
}

TEST_F(DaemonTest, AnyReplyToARequestEndsTheStreak) {
  answer("status", R"({"result":"error","message":"busy"})");
  poll();
  clock.setWall(clock.wall() + std::chrono::seconds(25));  // no poll runs meanwhile
  poll();
  ASSERT_EQ(model().trouble(), Trouble::silent(Daemon::answeredElse));

  const auto words = call<std::optional<std::string>>([&](auto done) { model().removeCli(done); });
  EXPECT_EQ(words, std::nullopt);
  EXPECT_FALSE(model().faltering());
  EXPECT_FALSE(model().troubledSince());
  EXPECT_TRUE(model().trouble());  // until the end of the next poll

  answer("remove_cli", R"({"result":"error","message":"no"})");
  daemon().tunnels({});
  poll();
  EXPECT_FALSE(model().trouble());
  EXPECT_TRUE(model().state());
}

TEST_F(DaemonTest, StatusAnsweredOtherwiseKeepsThePreviousReport) {
  daemon().tunnels({tunnel("wg0", true, true)});
  poll();
  ASSERT_TRUE(model().state());
  answer("status", ok);
  poll();
  ASSERT_TRUE(model().state());
  EXPECT_EQ(model().state()->tunnels.size(), 1u);
  EXPECT_EQ(model().faltering(), Trouble::silent(Daemon::answeredElse));
}

TEST_F(DaemonTest, SilentDaemonEmptiesTheViewButKeepsTheLastList) {
  daemon().tunnels({tunnel("wg0", true, true), tunnel("wg1", false, false)});
  poll();
  model().expect("wg1", true);
  stopDaemon();
  poll();
  EXPECT_FALSE(model().state());
  EXPECT_TRUE(model().tunnels().empty());
  EXPECT_EQ(names(model().lastShown()), (std::vector<std::string>{"wg0", "wg1"}));
  // Overlays wait for the next good report, however old they are.
  clock.setWall(clock.wall() + std::chrono::seconds(30));  // no poll runs meanwhile
  poll();
  EXPECT_TRUE(model().pending().contains("wg1"));
}

// The status is read once, on the link's thread: from there the model hands
// out the reported list itself while no overlay changes it, and the last
// list shown is that same list, kept when the status goes.
TEST_F(DaemonTest, TheReportedListIsHandedOutUncopied) {
  daemon().tunnels({tunnel("wg0", true, true), tunnel("wg1", false, false)});
  poll();
  ASSERT_TRUE(model().state());
  const Proto::TunnelState* reported = model().state()->tunnels.data();
  EXPECT_EQ(model().tunnels().data(), reported);
  EXPECT_EQ(model().lastShown().data(), reported);

  // An overlay gives a view of its own, and the last list shown stays the
  // report's.
  model().expect("wg1", true);
  EXPECT_NE(model().tunnels().data(), reported);
  EXPECT_TRUE(model().tunnels()[1].desiredUp);
  EXPECT_EQ(model().lastShown().data(), reported);

  // Settled at the next status with an overlay still standing: the last
  // list shown is the view then, overlay and all.
  poll();
  EXPECT_TRUE(model().pending().contains("wg1"));
  EXPECT_EQ(model().lastShown().data(), model().tunnels().data());
  EXPECT_TRUE(model().lastShown()[1].desiredUp);

  // Gone quiet: the view empties and the last list stays as it stood.
  stopDaemon();
  poll();
  EXPECT_TRUE(model().tunnels().empty());
  EXPECT_EQ(names(model().lastShown()), (std::vector<std::string>{"wg0", "wg1"}));
  EXPECT_TRUE(model().lastShown()[1].desiredUp);
}

// A list nothing shows any more goes back to the link, and the status after
// next is read into its records, whatever they held.
TEST_F(DaemonTest, EachListIsReadIntoAgainOnceNothingShowsIt) {
  daemon().tunnels({tunnel("wg0", true, true), tunnel("wg1", false, false), tunnel("wg2", true, true)});
  poll();
  const Proto::TunnelState* first = model().state()->tunnels.data();
  daemon().tunnels({tunnel("wg1", true, false), tunnel("wg3", false, false)});
  poll();
  EXPECT_NE(model().state()->tunnels.data(), first) << "still the last list shown while its status is read";
  daemon().tunnels({tunnel("wg1", true, false), tunnel("wg3", true, false)});
  poll();
  EXPECT_EQ(model().state()->tunnels.data(), first);
  EXPECT_EQ(names(model().tunnels()), (std::vector<std::string>{"wg1", "wg3"}));
  EXPECT_TRUE(model().tunnels()[0].desiredUp);
  EXPECT_FALSE(model().tunnels()[0].actuallyUp);
  EXPECT_TRUE(model().tunnels()[1].desiredUp);
}

// While nothing holds the figures, a report that moved only in them tells
// no watcher and keeps the figures it had, its time still moving; a tunnel
// going down is read and told at once. The first hold brings the latest
// report's figures before it returns; the last let go stops reading them.
TEST_F(DaemonTest, FiguresStandWhileNothingHoldsThemAndTheFirstHoldBringsTheLatest) {
  std::string next;
  const auto line = [](int at, int rx, bool up) {
    return R"({"result":"status","updated_at":)" + std::to_string(at) +
           R"(,"daemon_version":"1.0","network":null,"tunnels":[{"name":"wg0","desired_up":true,"actually_up":)" +
           (up ? "true" : "false") + R"(,"reason":"auto","last_handshake_age_secs":3,"rx_bytes":)" +
           std::to_string(rx) + R"(,"tx_bytes":7}]})";
  };
  daemon().script([&](const nlohmann::json& request, int) {
    if (request.value("command", "") != "status") return Answer::line(R"({"result":"ok"})");
    return Answer::line(next);
  });
  int told = 0;
  auto watch = model().watch([&](DaemonFace::Field field) { told += field == DaemonFace::Field::state; });
  next = line(1, 100, true);
  poll();
  ASSERT_TRUE(model().state());
  EXPECT_EQ(told, 1);
  next = line(2, 200, true);
  poll();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(model().state()->updatedAt, 2u);
  EXPECT_EQ(model().tunnels()[0].rxBytes, 100u);
  next = line(3, 200, false);
  poll();
  EXPECT_EQ(told, 2);
  EXPECT_FALSE(model().tunnels()[0].actuallyUp);
  EXPECT_FALSE(model().sights().switches[0].actuallyUp);

  next = line(4, 300, false);
  poll();
  EXPECT_EQ(model().tunnels()[0].rxBytes, 200u);
  {
    auto hold = model().holdFigures();
    auto second = model().holdFigures();
    EXPECT_EQ(model().tunnels()[0].rxBytes, 300u) << "not the latest figures when the hold returned";
    next = line(5, 400, false);
    poll();
    EXPECT_EQ(model().tunnels()[0].rxBytes, 400u);
    hold.reset();
    next = line(6, 500, false);
    poll();
    EXPECT_EQ(model().tunnels()[0].rxBytes, 500u) << "one hold still stands";
  }
  EXPECT_FALSE(model().figuresHeld());
  next = line(7, 600, false);
  poll();
  EXPECT_EQ(model().tunnels()[0].rxBytes, 500u);
  EXPECT_EQ(model().state()->updatedAt, 7u);
}

TEST_F(DaemonTest, PollReassertsTheWiFiNameOnlyWhenItChanges) {
  pollsWithName("Home");
  poll();
  clock.setWall(clock.wall() + std::chrono::seconds(15));  // no poll runs meanwhile
  wifiPlatform->setSsid("Cafe");
  poll();  // the last known name while the fresh reading is under way
  landWiFi();
  poll();
  std::vector<std::string> ssids;
  for (const auto& request : sent("set_ssid")) ssids.push_back(request["ssid"]);
  EXPECT_EQ(ssids, (std::vector<std::string>{"Home", "Home", "Cafe"}));
  EXPECT_EQ(sent("status").size(), 5u);
}

TEST_F(DaemonTest, AStillNameCostsThePollNoTripToTheLinkAndBack) {
  pollsWithName("Home");
  // From here on the name is the one the link was last given: each poll
  // hands the main thread its status reply and nothing else.
  const std::size_t before = queue.handed();
  poll();
  poll();
  EXPECT_EQ(queue.handed() - before, 2u);
  EXPECT_EQ(sent("status").size(), 4u);

  // A new name is still asserted before the status that follows it.
  wifiPlatform->setSsid("Cafe");
  clock.setWall(clock.wall() + std::chrono::seconds(15));
  poll();
  landWiFi();
  poll();
  const auto log = daemon().commands();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "set_ssid");
  EXPECT_EQ(log.back(), "status");
}

// With a reply still on its way when the poll falls due, the poll waits its
// turn behind it, so what that reply asks for next goes out before status.
TEST_F(DaemonTest, APollDueWhileAReplyIsOnItsWayLetsTheRequestsItMakesGoFirst) {
  pollsWithName("Home");
  poll();
  bool followed = false;
  model().hooks("wg0", [&](auto) { model().config("wg0", false, [&](auto) { followed = true; }); });
  ASSERT_EQ(clock.pending(), 1u);
  clock.runNext();
  queue.runUntil([&] { return followed && clock.pending() == 1; });
  const auto log = daemon().commands();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(log.end() - 3, log.end())),
            (std::vector<std::string>{"read_hooks", "read_config", "status"}));
}

TEST_F(DaemonTest, ThePollGoesOnWhileNmcliHangs) {
  linktest::TempDir nm;
  ::setenv("FAKE_NMCLI_DIR", nm.path().c_str(), 1);
  const auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(nm.path() + "/" + name) << text;
  };
  write("wifi", "yes:Home\n");
  // Far past the test, so only the test ends the hung run.
  wifiPlatformHere = WiFi::networkManager(FAKE_NMCLI, std::chrono::minutes(10));
  daemon();
  poll();
  landWiFi();

  write("hang", "before");
  clock.setWall(clock.wall() + std::chrono::seconds(15));  // no poll runs meanwhile
  for (int i = 0; i < 3; ++i) poll();
  EXPECT_TRUE(wifi_->reading());
  EXPECT_EQ(sent("status").size(), 4u);
  std::vector<std::string> ssids;
  for (const auto& request : sent("set_ssid")) ssids.push_back(request["ssid"]);
  // The greeting and the first assertion; nothing while nmcli hangs.
  EXPECT_EQ(ssids, (std::vector<std::string>{"Home", "Home"}));

  // The hung nmcli and the helper it left, stopped by their ids, so the
  // reader's worker can end.
  const auto id = [&](const std::string& name) {
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      std::ifstream in(nm.path() + "/" + name);
      pid_t pid = 0;
      if (in >> pid && pid > 0) return pid;
      if (std::chrono::steady_clock::now() > guard) return pid_t{0};
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  const pid_t helper = id("helper"), nmcli = id("pid");
  if (helper > 0) ::kill(helper, SIGKILL);
  if (nmcli > 0) ::kill(nmcli, SIGKILL);
  ASSERT_GT(helper, 0);
  ASSERT_GT(nmcli, 0);
  landWiFi();
  EXPECT_EQ(wifi_->name(), std::nullopt);  // a killed run reads as nothing known
}

TEST_F(DaemonTest, WatchingWhileATunnelComesUp) {
  daemon().tunnels({tunnel("wg0", true, true, "auto", std::nullopt)});
  for (int i = 0; i < 3; ++i) poll();
  EXPECT_TRUE(model().watching());
  daemon().tunnels({tunnel("wg0", true, true, "auto", 1)});
  poll();
  poll();
  poll();
  EXPECT_FALSE(model().watching());

  std::vector<bool> on;
  for (const auto& request : sent("watching")) on.push_back(request["on"]);
  EXPECT_EQ(on, (std::vector<bool>{true, true, true, false}));
}

TEST_F(DaemonTest, SecondStartRunsNoSecondLoop) {
  daemon();
  poll();
  model().start();
  queue.drain();
  EXPECT_EQ(clock.pending(), 1u);
  EXPECT_EQ(sent("status").size(), 1u);
}

TEST_F(DaemonTest, NoPollRunsOnceTheModelIsGone) {
  daemon();
  poll();
  model_.reset();
  clock.runNext();
  queue.drain();
  EXPECT_EQ(sent("status").size(), 1u);
}

// --- Overlays.

TEST_F(DaemonTest, SwitchOverlaySettlesWhenConfirmedGoneOrOld) {
  daemon().tunnels({tunnel("wg0", false, false), tunnel("wg1", false, false, "by_hand")});
  poll();

  const seams::Instant expected = clock.wall();
  model().expect("wg0", true);
  model().expect("wg1", true);
  model().expect("ghost", true);
  auto shown = model().tunnels();
  EXPECT_TRUE(shown[0].desiredUp && shown[0].actuallyUp);
  EXPECT_EQ(shown[0].reason, Proto::Reason::override);

  // wg0 catches up at once; wg1 never does; ghost is not listed.
  daemon().tunnels({tunnel("wg0", true, true), tunnel("wg1", false, false, "by_hand")});
  poll();
  EXPECT_FALSE(model().pending().contains("wg0"));
  EXPECT_FALSE(model().pending().contains("ghost"));
  EXPECT_TRUE(model().pending().contains("wg1"));

  pollAt(expected + secs(5.99));
  EXPECT_TRUE(model().tunnels()[1].desiredUp);
  pollAt(expected + secs(6));  // the report wins
  EXPECT_FALSE(model().pending().contains("wg1"));
  EXPECT_FALSE(model().tunnels()[1].desiredUp);
  EXPECT_EQ(model().tunnels()[1].reason, Proto::Reason::byHand);
}

TEST_F(DaemonTest, RemovalHidesTheTunnelUntilItIsGoneOrSixSecondsOld) {
  daemon().tunnels({tunnel("wg0", false, false), tunnel("wg1", false, false)});
  poll();
  const seams::Instant asked = clock.wall();
  EXPECT_EQ(call<std::optional<std::string>>([&](auto done) { model().removeTunnel("wg0", done); }), std::nullopt);
  EXPECT_EQ(names(model().tunnels()), std::vector<std::string>{"wg1"});
  pollAt(asked + secs(5.99));
  EXPECT_EQ(names(model().tunnels()), std::vector<std::string>{"wg1"});
  pollAt(asked + secs(6));  // 6 s old and still listed: it shows again
  EXPECT_EQ(names(model().tunnels()), (std::vector<std::string>{"wg0", "wg1"}));

  EXPECT_EQ(call<std::optional<std::string>>([&](auto done) { model().removeTunnel("wg1", done); }), std::nullopt);
  daemon().tunnels({tunnel("wg0", false, false)});
  poll();
  EXPECT_TRUE(model().removed().empty());
}

TEST_F(DaemonTest, RenameWithSpacesIsNeverConfirmedAndLastsSixSeconds) {
  daemon().tunnels({tunnel("wg0", false, false)});
  poll();
  const seams::Instant asked = clock.wall();
  EXPECT_EQ(call<std::optional<std::string>>([&](auto done) { model().setLabel("wg0", " Office ", done); }),
            std::nullopt);
  daemon().tunnels({tunnel("wg0", false, false, "auto", 3, "Office")});
  pollAt(asked + secs(5.99));
  EXPECT_EQ(model().tunnels()[0].label, " Office ");
  pollAt(asked + secs(6));
  EXPECT_EQ(model().tunnels()[0].label, "Office");

  // A confirmed rename settles with the report that shows it.
  EXPECT_EQ(call<std::optional<std::string>>([&](auto done) { model().setLabel("wg0", "Home", done); }), std::nullopt);
  daemon().tunnels({tunnel("wg0", false, false, "auto", 3, "Home")});
  poll();
  EXPECT_TRUE(model().renamed().empty());
}

// --- Requests.

struct Confirming {
  std::string name;
  std::string command;
  std::function<void(Daemon&, Daemon::Done<std::optional<std::string>>)> call;
};

TEST_F(DaemonTest, ConfirmingMethodsTurnEveryOutcomeIntoWords) {
  const Confirming methods[] = {
      {"removeTunnel", "remove_tunnel", [](Daemon& d, auto done) { d.removeTunnel("wg0", done); }},
      {"setLabel", "set_label", [](Daemon& d, auto done) { d.setLabel("wg0", "Work", done); }},
      {"addTunnel", "add_tunnel", [](Daemon& d, auto done) { d.addTunnel("wg9", "[Interface]", std::nullopt, done); }},
      {"keepIssued", "keep_issued", [](Daemon& d, auto done) { d.keepIssued(Proto::Issued{}, done); }},
      {"installCli", "install_cli", [](Daemon& d, auto done) { d.installCli(done); }},
      {"removeCli", "remove_cli", [](Daemon& d, auto done) { d.removeCli(done); }},
      {"writeConfig", "write_config", [](Daemon& d, auto done) { d.writeConfig("wg0", "[Interface]", false, done); }},
      {"writeConfig remote", "write_remote_config",
       [](Daemon& d, auto done) { d.writeConfig("wg0", "[Interface]", true, done); }},
      {"writeHooks", "write_hooks", [](Daemon& d, auto done) { d.writeHooks("wg0", "#!/bin/sh", done); }},
      {"rememberNetworks", "remember_networks",
       [](Daemon& d, auto done) { d.rememberNetworks({Proto::Place("Home", std::nullopt)}, done); }},
      {"setPolicy", "set_policy",
       [](Daemon& d, auto done) { d.setPolicy("wg0", Proto::TunnelPolicy(true, {}), done); }},
  };
  struct Outcome {
    std::string reply;  // empty: the daemon hangs up
    std::optional<std::string> words;
  };
  const Outcome outcomes[] = {
      {ok, std::nullopt},
      {R"({"result":"error","message":"no such tunnel"})", "no such tunnel"},
      {R"({"result":"hooks","hooks":"x"})", Daemon::answeredElse},
      {"", Daemon::notAnswering},
  };
  daemon().tunnels({tunnel("wg0", false, false)});
  poll();
  for (const auto& method : methods) {
    for (const auto& outcome : outcomes) {
      answer(method.command, outcome.reply);
      daemon().clearLog();
      const auto words = call<std::optional<std::string>>([&](auto done) { method.call(model(), done); });
      EXPECT_EQ(words, outcome.words) << method.name << " / " << outcome.reply;
      EXPECT_FALSE(sent(method.command).empty()) << method.name;
      EXPECT_EQ(model().faltering().has_value(), outcome.reply.empty()) << method.name;
    }
  }
}

TEST_F(DaemonTest, RequestsCarryTheirArguments) {
  daemon();
  call<std::optional<std::string>>([&](auto done) { model().addTunnel("wg9", "[Interface]", std::nullopt, done); });
  call<std::optional<std::string>>([&](auto done) { model().setLabel("wg0", std::nullopt, done); });
  call<bool>([&](auto done) { model().force("wg0", Proto::Force::off, done); });
  call<bool>([&](auto done) { model().force("wg0", std::nullopt, done); });
  EXPECT_EQ(
      sent("add_tunnel")[0],
      (nlohmann::json{{"command", "add_tunnel"}, {"name", "wg9"}, {"config", "[Interface]"}, {"remote", nullptr}}));
  EXPECT_EQ(sent("set_label")[0], (nlohmann::json{{"command", "set_label"}, {"tunnel", "wg0"}, {"label", nullptr}}));
  EXPECT_EQ(sent("set_override")[0],
            (nlohmann::json{{"command", "set_override"}, {"tunnel", "wg0"}, {"force", "off"}}));
  ASSERT_EQ(sent("set_override").size(), 1u);  // no direction never sends set_override
  EXPECT_EQ(sent("clear_override")[0], (nlohmann::json{{"command", "clear_override"}, {"tunnel", "wg0"}}));
}

TEST_F(DaemonTest, RefusedOverlaysFallBackAtOnce) {
  daemon().tunnels({tunnel("wg0", false, false)});
  poll();

  answer("set_override", R"({"result":"error","message":"clash"})");
  model().expect("wg0", true);
  EXPECT_TRUE(model().tunnels()[0].desiredUp) << "shown switched at once";
  EXPECT_FALSE(call<bool>([&](auto done) { model().force("wg0", Proto::Force::on, done); }));
  EXPECT_TRUE(model().pending().empty());
  EXPECT_FALSE(model().tunnels()[0].desiredUp) << "and back as soon as it is refused";

  answer("set_override", ok);
  model().expect("wg0", true);
  EXPECT_TRUE(call<bool>([&](auto done) { model().force("wg0", Proto::Force::on, done); }));
  EXPECT_TRUE(model().pending().contains("wg0"));

  // Label without a label: the overlay shows the tunnel's own name.
  answer("set_label", "");
  std::optional<std::string> title;
  model().setLabel("wg0", std::nullopt, [](auto) {});
  title = model().renamed().at("wg0").title;
  EXPECT_EQ(title, "wg0");
  EXPECT_EQ(model().tunnels()[0].label, "wg0");
  queue.runUntil([&] { return model().renamed().empty(); });
  EXPECT_EQ(model().tunnels()[0].label, model().state()->tunnels[0].label) << "the report's own label again";

  // Removal with the daemon gone: the tunnel shows again, trouble recorded.
  const auto before = model().state();
  answer("remove_tunnel", "");
  const auto words = call<std::optional<std::string>>([&](auto done) {
    model().removeTunnel("wg0", done);
    EXPECT_TRUE(model().tunnels().empty());
  });
  EXPECT_EQ(words, Daemon::notAnswering);
  EXPECT_EQ(names(model().tunnels()), std::vector<std::string>{"wg0"});
  EXPECT_TRUE(model().faltering()->isSilent());
}

TEST_F(DaemonTest, ReadingMethods) {
  using Kind = Daemon::Refused::Kind;
  struct Case {
    std::string command;
    std::string reply;
    std::expected<std::string, Daemon::Refused> result;
  };
  const Case cases[] = {
      {"read_config", R"({"result":"config","config":"[Interface]"})", "[Interface]"},
      {"read_config", R"({"result":"hooks","hooks":"#!"})",
       std::unexpected(Daemon::Refused{Daemon::answeredElse, Kind::otherReply})},
      {"read_config", R"({"result":"error","message":"no"})",
       std::unexpected(Daemon::Refused{"no", Kind::daemonError})},
      {"read_config", "", std::unexpected(Daemon::Refused{Daemon::notAnswering, Kind::noAnswer})},
      {"read_remote_config", R"({"result":"config","config":"far"})", "far"},
      {"read_hooks", R"({"result":"hooks","hooks":"#!"})", "#!"},
      {"read_hooks", R"({"result":"config","config":"x"})",
       std::unexpected(Daemon::Refused{Daemon::answeredElse, Kind::otherReply})},
      {"read_hooks", R"({"result":"error","message":"no tunnel is named wg0"})",
       std::unexpected(Daemon::Refused{"no tunnel is named wg0", Kind::daemonError})},
  };
  for (const auto& c : cases) {
    answer(c.command, c.reply);
    using Text = std::expected<std::string, Daemon::Refused>;
    const Text got = call<Text>([&](auto done) {
      if (c.command == "read_hooks") {
        model().hooks("wg0", done);
      } else {
        model().config("wg0", c.command == "read_remote_config", done);
      }
    });
    EXPECT_EQ(got, c.result) << c.command << " " << c.reply;
  }
}

TEST_F(DaemonTest, ValueMethods) {
  answer("generate_keypair",
         R"({"result":"keypair","material":{"local_private":"lp","local_public":"LP","remote_private":"rp",)"
         R"("remote_public":"RP","local_address":"10.0.0.1/32","remote_address":"10.0.0.2/32","remote_port":51820,)"
         R"("preshared":"ps"}})");
  auto material = call<std::optional<Material>>([&](auto done) { model().material(done); });
  ASSERT_TRUE(material);
  EXPECT_EQ(material->localPrivate(), "lp");
  EXPECT_EQ(material->localPublic(), "LP");
  EXPECT_EQ(material->remotePrivate(), "rp");
  EXPECT_EQ(material->remotePublic(), "RP");
  EXPECT_EQ(material->localAddress(), "10.0.0.1/32");
  EXPECT_EQ(material->remoteAddress(), "10.0.0.2/32");
  EXPECT_EQ(material->remotePort(), 51820);
  EXPECT_EQ(material->preshared(), "ps");

  answer("generate_keypair", R"({"result":"error","message":"no"})");
  EXPECT_FALSE(call<std::optional<Material>>([&](auto done) { model().material(done); }));

  answer("list_policies", R"({"result":"policies","policies":{"policies":{"wg0":{"auto_on":true,"except":[]}}}})");
  auto policies = call<std::optional<Proto::Policies>>([&](auto done) { model().policies(done); });
  ASSERT_TRUE(policies);
  EXPECT_TRUE(policies->policies.at("wg0").autoOn);
  answer("list_policies", "");
  EXPECT_FALSE(call<std::optional<Proto::Policies>>([&](auto done) { model().policies(done); }));
  EXPECT_TRUE(model().faltering());

  answer("list_networks", R"({"result":"networks","networks":[{"ssid":"Home","network":null}]})");
  EXPECT_EQ(call<std::vector<Proto::Place>>([&](auto done) { model().networks(done); }).size(), 1u);
  EXPECT_FALSE(model().faltering());
  answer("list_networks", R"({"result":"ok"})");
  EXPECT_TRUE(call<std::vector<Proto::Place>>([&](auto done) { model().networks(done); }).empty());
}

TEST_F(DaemonTest, InstallIssuedOutcomes) {
  struct Case {
    std::string reply;
    Daemon::Installed::Kind kind;
    std::string words;
  };
  const Case cases[] = {
      {ok, Daemon::Installed::Kind::ok, ""},
      {R"({"result":"clashes","collisions":[]})", Daemon::Installed::Kind::clashes, ""},
      {R"({"result":"error","message":"expired"})", Daemon::Installed::Kind::refused, "expired"},
      {R"({"result":"config","config":"x"})", Daemon::Installed::Kind::refused, Daemon::answeredElse},
      {"", Daemon::Installed::Kind::refused, Daemon::notAnswering},
  };
  for (const auto& c : cases) {
    answer("install_issued", c.reply);
    const auto installed = call<Daemon::Installed>([&](auto done) { model().installIssued("[Interface]", {}, done); });
    EXPECT_EQ(installed.kind, c.kind) << c.reply;
    EXPECT_EQ(installed.words, c.words) << c.reply;
    EXPECT_TRUE(installed.collisions.empty());
  }
  answer("install_issued",
         R"({"result":"clashes","collisions":[{"range":"10.0.0.0/8","against":"wg1","kind":"range_shared"}]})");
  const auto clashing = call<Daemon::Installed>([&](auto done) { model().installIssued("[Interface]", {}, done); });
  ASSERT_EQ(clashing.collisions.size(), 1u);
  EXPECT_EQ(clashing.collisions[0].against, "wg1");
}

TEST_F(DaemonTest, ReadHistoriesReplacesTheMapWithWhatWasAnswered) {
  daemon().script([](const nlohmann::json& request, int) {
    if (request["command"] != "history") return Answer::line(ok);
    if (request["tunnel"] == "wg1") return Answer::line(R"({"result":"error","message":"unknown"})");
    return Answer::line(R"({"result":"history","samples":[{"at":5,"rx_bytes":1,"tx_bytes":2}]})");
  });
  bool done = false;
  const std::uint64_t before = model().historiesGeneration();
  model().readHistories({"wg0", "wg1", "wg2"}, [&] { done = true; });
  EXPECT_EQ(model().historiesGeneration(), before);  // not until every answer is in
  queue.runUntil([&] { return done; });
  const std::uint64_t first = model().historiesGeneration();
  EXPECT_NE(first, before);
  EXPECT_EQ(model().histories().size(), 2u);
  EXPECT_TRUE(model().histories().contains("wg0"));
  EXPECT_FALSE(model().histories().contains("wg1"));
  EXPECT_EQ(model().histories().at("wg2")[0].txBytes, 2u);
  for (const auto& request : sent("history")) EXPECT_EQ(request["window_secs"], Daemon::historyWindowSecs);
  EXPECT_EQ(Daemon::historyWindowSecs, 3600u);

  daemon().clearLog();
  done = false;
  model().readHistories({}, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_TRUE(model().histories().empty());
  EXPECT_NE(model().historiesGeneration(), first);
  EXPECT_TRUE(daemon().log().empty());
}

TEST_F(DaemonTest, StandDownAndKnownWifi) {
  daemon();
  bool done = false;
  model().standDown([&] { done = true; });
  queue.runUntil([&] { return done; });
  const auto log = daemon().log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().request, (nlohmann::json{{"command", "stand_down"}, {"down", true}}));

  wifiPlatform->profiles = std::vector<std::optional<std::string>>{"b", "A", "a"};
  std::optional<std::vector<std::string>> known;
  model().knownWifi([&](std::vector<std::string> names) { known = std::move(names); });
  queue.runUntil([&] { return known.has_value(); });
  EXPECT_EQ(known, (std::vector<std::string>{"A", "a", "b"}));
}

TEST_F(DaemonTest, StandDownStopsThePollAndIsTheLastWord) {
  daemon();
  poll();
  bool done = false;
  model().standDown([&] { done = true; });
  queue.runUntil([&] { return done; });
  EXPECT_FALSE(model().faltering());

  // The pause of the last poll runs out: no further poll, nothing sent.
  ASSERT_EQ(clock.pending(), 1u);
  clock.runNext();
  queue.drain();
  EXPECT_EQ(clock.pending(), 0u);
  // A second stand-down sends nothing either, and still ends.
  done = false;
  model().standDown([&] { done = true; });
  queue.runUntil([&] { return done; });
  EXPECT_EQ(daemon().commands(), (std::vector<std::string>{"stand_down", "status", "stand_down"}));
  EXPECT_EQ(daemon().log().back().request, (nlohmann::json{{"command", "stand_down"}, {"down", true}}));
}

TEST_F(DaemonTest, StandDownWithoutAReplyIsRecordedAsTrouble) {
  daemon();
  poll();
  answer("stand_down", "");
  bool done = false;
  model().standDown([&] { done = true; });
  queue.runUntil([&] { return done; });
  EXPECT_TRUE(model().faltering());
}

// Where the errands look is found as each report is read, and follows the
// overlays: the same as a look over the list shown would find.
TEST_F(DaemonTest, SightsFollowTheReportAndTheOverlays) {
  const nlohmann::json issued = {{"id", "i"}, {"region", "r"}, {"region_label", "l"}, {"term_ends_at", 9}};
  auto failing = tunnel("wg0", true, true, "auto", 3);
  failing["dns_held"] = "failing";
  auto awaiting = tunnel("wg1", true, false, "awaiting_config");
  awaiting["issued"] = issued;
  auto bought = tunnel("wg2", false, false);
  bought["issued"] = issued;
  bought["slot"] = 7;
  daemon().tunnels({failing, awaiting, bought, tunnel("wg3", true, true, "auto", std::nullopt)});
  poll();

  const TunnelSights& reported = model().reportedSights();
  EXPECT_EQ(reported, TunnelSights::of(model().state()->tunnels));
  EXPECT_EQ(reported.switches.size(), 4u);
  EXPECT_EQ(reported.switches[2], (TunnelSights::Switch{7, false, false, Proto::Reason::auto_}));
  EXPECT_TRUE(reported.raising);
  EXPECT_EQ(reported.awaiting, std::vector<std::size_t>{1});
  EXPECT_EQ(reported.purchased, (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(reported.dnsFailing, std::vector<std::size_t>{0});
  EXPECT_EQ(model().sights(), reported);

  model().expect("wg1", false);
  EXPECT_EQ(call<std::optional<std::string>>([&](auto done) { model().removeTunnel("wg0", done); }), std::nullopt);
  const TunnelSights shown = TunnelSights::of(model().tunnels());
  EXPECT_EQ(model().sights(), shown);
  EXPECT_TRUE(shown.awaiting.empty()) << "switched by hand, it awaits nothing";
  EXPECT_EQ(shown.purchased, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(model().reportedSights(), reported) << "the report's own are as they were";

  stopDaemon();
  poll();
  EXPECT_EQ(model().sights(), TunnelSights{});
  EXPECT_EQ(model().reportedSights(), TunnelSights{});
}

// A report that comes again, line for line, is not taken anew: nothing is
// told, yet it still settles the overlays, keeps the watch and ends a streak
// of trouble; after a poll that got no reply it is the report again.
TEST_F(DaemonTest, TheSameReportAgainIsNotTakenAnew) {
  daemon().tunnels({tunnel("wg0", true, true), tunnel("wg1", false, false)});
  poll();
  const Proto::TunnelState* standing = model().state()->tunnels.data();
  std::vector<Daemon::Field> heard;
  const auto watch = model().watch([&](Daemon::Field field) { heard.push_back(field); });
  const seams::Instant expected = clock.wall();
  model().expect("wg1", true);
  heard.clear();

  pollAt(expected + secs(3));
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(model().state()->tunnels.data(), standing);
  pollAt(expected + secs(6));
  EXPECT_EQ(heard, std::vector<Daemon::Field>{Daemon::Field::pending}) << "the old overlay settled";
  EXPECT_FALSE(model().tunnels()[1].desiredUp);

  answer("status", "");
  poll();
  EXPECT_FALSE(model().state());
  ASSERT_TRUE(model().faltering());
  answer("none", "");
  heard.clear();
  poll();
  ASSERT_TRUE(model().state());
  EXPECT_EQ(names(model().tunnels()), (std::vector<std::string>{"wg0", "wg1"}));
  EXPECT_FALSE(model().faltering());
  EXPECT_EQ(heard.front(), Daemon::Field::state);
}

TEST_F(DaemonTest, ObserversHearOfChanges) {
  std::vector<Daemon::Field> heard;
  const auto watch = model().watch([&](Daemon::Field field) { heard.push_back(field); });
  daemon().tunnels({tunnel("wg0", false, false)});
  poll();
  EXPECT_EQ(heard, (std::vector<Daemon::Field>{Daemon::Field::ticking, Daemon::Field::state}));
  heard.clear();
  poll();  // the same report again, nothing else changed: nothing to hear of
  EXPECT_EQ(heard, std::vector<Daemon::Field>{});
  daemon().tunnels({tunnel("wg0", true, false)});
  poll();
  EXPECT_EQ(heard, std::vector<Daemon::Field>{Daemon::Field::state});
  heard.clear();
  model().expect("wg0", true);
  EXPECT_EQ(heard, std::vector<Daemon::Field>{Daemon::Field::pending});
}

}  // namespace
