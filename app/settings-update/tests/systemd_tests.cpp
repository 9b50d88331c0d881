// The systemd service manager against the stand-in manager
// (bramblecot-dbus-stub's systemd role), on a private bus that the program
// starts as its session bus. Each test starts its stand-in and stops it by
// its pid.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "settings-update/systemd_manager.hpp"
#include "testing/child_process.hpp"
#include "testing/private_bus.hpp"
#include "visual/testing/event_loop_waits.hpp"

namespace {

namespace fs = std::filesystem;
using Engine = Services::Engine;

using looptest::spinUntil;

// The program's session bus, started before anything connects to it.
harness::PrivateBus* sessionBus = nullptr;

// The stand-in manager, and a bundle carrying a unit whose program lies beside it.
class StandIn {
 public:
  // dir_ is built before stub_ because members start in declaration order, and the stub's log lies
  // inside it; 0755 keeps the bundle root unwritable by others, which the manager refuses.
  explicit StandIn(std::vector<std::string> options)
      : dir_(harness::makeRunDirectory("systemd")),
        stub_(*sessionBus, "session", std::move(options), (dir_ / "calls.log").string()) {
    ::chmod(dir_.c_str(), 0755);
  }
  // The stub is stopped by its pid before the directory holding its log is removed.
  ~StandIn() {
    stub_.stop();
    fs::remove_all(dir_);
  }
  // Carries a unit file in the bundle, its ExecStart naming a program beside it.
  fs::path carry() {
    const fs::path unit = dir_ / SystemdManager::carriedPath;
    fs::create_directories(unit.parent_path());
    // create_directories follows the umask, so each directory between the unit and dir_ (dir_
    // itself excluded) is set to 0755 by hand.
    for (fs::path at = unit.parent_path(); at != dir_; at = at.parent_path()) ::chmod(at.c_str(), 0755);
    // Only the file is needed: the manager inspects the program's owner and mode, as the last
    // test's spoil cases show.
    std::ofstream(program()) << "#!/bin/sh\n";
    ::chmod(program().c_str(), 0755);
    // The leading '-' is systemd's ignore-failure prefix and an argument follows the path, so the
    // manager must pick the program's path out of the line.
    std::ofstream(unit) << "[Service]\nExecStart=-" << program().string() << " --daemon\n";
    ::chmod(unit.c_str(), 0644);
    return unit;
  }
  fs::path program() const { return dir_ / "bramblecotd"; }
  std::string bundle() const { return dir_.string(); }
  // The methods called from the `from`th on, each with its interactive
  // flag; the subscription to systemd's signals is left out.
  std::vector<std::string> calls(std::size_t from = 0) const {
    std::vector<std::string> out;
    for (const auto& call : stub_.log()) {
      const std::string member = call.at("member").get<std::string>();
      if (member != "Subscribe") out.push_back(member + "\t" + (call.at("interactive").get<bool>() ? "1" : "0"));
    }
    // from counts the kept calls, matching a size taken earlier from calls(); clamping turns from
    // 7 over 5 calls into an empty list, not an erase past the end.
    out.erase(out.begin(), out.begin() + std::ptrdiff_t(std::min(from, out.size())));
    return out;
  }
  void release() { standIn("Release"); }
  // The unit's state changed by someone else, as systemd then signals it.
  void setState(const char* state) { standIn("SetState", {QString::fromLatin1(state)}); }

 private:
  // Sent to systemd's bus name on the stub's own control interface; QDBusConnection::call blocks
  // for the reply, so the stub has acted when this returns.
  static void standIn(const char* method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall("org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                                                          "io.quillfern.StandIn", method);
    message.setArguments(arguments);
    QDBusConnection::sessionBus().call(message);
  }

 private:
  fs::path dir_;
  harness::BusStub stub_;
};

// Gives start a callback that records the answer, then turns the event loop until it comes;
// nullopt means success, text the failure. The callback refers to these locals, so it must be
// called before this returns; on a timeout the expectation fails and nullopt is returned.
std::optional<std::string> await(const std::function<void(Services::Answer)>& start) {
  bool answered = false;
  std::optional<std::string> words;
  start([&](std::optional<std::string> answer) {
    answered = true;
    words = std::move(answer);
  });
  EXPECT_TRUE(spinUntil([&] { return answered; }));
  return words;
}

TEST(SystemdManager, StatusOfTheUnitFileState) {
  struct Case {
    const char* state;
    bool carried;
    std::vector<std::string> more;
    Engine engine;
  };
  // Traced: enabled is running even with nothing carried; missing is absent when the unit is
  // carried and notCarried when not; a refused GetUnitFileState reads as absent.
  const Case cases[] = {
      {"enabled", false, {}, Engine::running},
      {"disabled", true, {}, Engine::absent},
      {"missing", true, {}, Engine::absent},
      {"missing", false, {}, Engine::notCarried},
      {"enabled", true, {"--fail", "GetUnitFileState"}, Engine::absent},
  };
  for (const Case& c : cases) {
    std::vector<std::string> options{"--systemd", c.state};
    options.insert(options.end(), c.more.begin(), c.more.end());
    // Each case starts its own stub, stopped when standIn goes at the end of the iteration.
    StandIn standIn(options);
    if (c.carried) standIn.carry();
    SystemdManager manager(QDBusConnection::sessionBus(), standIn.bundle(), ::getuid());
    // The manager asks the state on construction; known() turns true once it is answered.
    ASSERT_TRUE(spinUntil([&] { return manager.known(); })) << c.state;
    EXPECT_EQ(manager.status(), c.engine) << c.state << (c.carried ? " carried" : "");
  }
}

TEST(SystemdManager, RegisteringLinksEnablesReloadsAndStartsAllowingAPassword) {
  struct Case {
    const char* state;
    std::vector<std::string> calls;
  };
  // A missing unit is linked first, a disabled one only enabled; each call carries the interactive
  // flag, so systemd may ask for a password.
  const Case cases[] = {
      {"missing",
       {"GetUnitFileState\t1", "LinkUnitFiles\t1", "EnableUnitFiles\t1", "Reload\t1", "StartUnit\t1",
        "GetUnitFileState\t1"}},
      {"disabled", {"GetUnitFileState\t1", "EnableUnitFiles\t1", "Reload\t1", "StartUnit\t1", "GetUnitFileState\t1"}},
  };
  for (const Case& c : cases) {
    StandIn standIn({"--systemd", c.state});
    standIn.carry();
    SystemdManager manager(QDBusConnection::sessionBus(), standIn.bundle(), ::getuid());
    ASSERT_TRUE(spinUntil([&] { return manager.known(); }));
    EXPECT_EQ(manager.status(), Engine::absent);
    // Counted after the first state's answer, so each expected list begins with registering's own
    // look.
    const std::size_t before = standIn.calls().size();
    EXPECT_EQ(await([&](Services::Answer answer) { manager.enroll(std::move(answer)); }), std::nullopt);
    // The state is asked again once registering is done.
    EXPECT_TRUE(spinUntil([&] { return manager.status() == Engine::running; }));
    EXPECT_EQ(standIn.calls(before), c.calls) << c.state;
  }
}

TEST(SystemdManager, AFailedUnregisteringGivesItsWordsAndNoRegistering) {
  // With the unit enabled, restart stops it first; --fail makes StopUnit answer with an
  // access-denied error, and the answer's words include Access denied.
  StandIn standIn({"--systemd", "enabled", "--fail", "StopUnit"});
  standIn.carry();
  MemoryDefaults defaults;
  DesktopJobs jobs("/nonexistent/autostart/bramblecot.desktop", "bramblecot",
                   std::make_unique<SystemdManager>(QDBusConnection::sessionBus(), standIn.bundle(), ::getuid()));
  Services services(defaults, jobs, false);
  ASSERT_TRUE(spinUntil([&] { return jobs.engineKnown(); }));
  const std::size_t before = standIn.calls().size();
  const auto words = await([&](Services::Answer answer) { services.restart(std::move(answer)); });
  ASSERT_TRUE(words.has_value());
  EXPECT_NE(words->find("Access denied"), std::string::npos) << *words;
  // Nothing is registered; the state is only asked again.
  EXPECT_TRUE(spinUntil([&] { return standIn.calls(before).size() >= 2; }));
  EXPECT_EQ(standIn.calls(before), (std::vector<std::string>{"StopUnit\t1", "GetUnitFileState\t1"}));
}

TEST(SystemdManager, TheMainThreadTurnsWhileAnAnswerIsHeld) {
  // --hold keeps StartUnit unanswered until release(); the timer, ticking every millisecond,
  // counts event-loop turns meanwhile.
  StandIn standIn({"--systemd", "disabled", "--hold", "StartUnit"});
  standIn.carry();
  SystemdManager manager(QDBusConnection::sessionBus(), standIn.bundle(), ::getuid());
  bool answered = false;
  manager.enroll([&](std::optional<std::string>) { answered = true; });
  int turns = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++turns; });
  tick.start(1);
  // The state asked at start, registering's own look, and three steps.
  ASSERT_TRUE(spinUntil([&] { return turns >= 20 && standIn.calls().size() == 5; }));
  EXPECT_FALSE(answered) << "the start's answer is still held";
  standIn.release();
  EXPECT_TRUE(spinUntil([&] { return answered; }));
}

// A systemd that never answers the state holds no getter: the services
// answer at once, as not knowing, and nothing asks for set-up or a restart.
TEST(SystemdManager, AStateNeverAnsweredHoldsNoGetter) {
  // The state's answer is held, so the manager cannot know it until release().
  StandIn standIn({"--systemd", "enabled", "--hold", "GetUnitFileState"});
  standIn.carry();
  MemoryDefaults defaults;
  DesktopJobs jobs("/nonexistent/autostart/bramblecot.desktop", "bramblecot",
                   std::make_unique<SystemdManager>(QDBusConnection::sessionBus(), standIn.bundle(), ::getuid()));
  Services services(defaults, jobs, false);
  int told = 0;
  auto watch = services.watchEngine([&] { ++told; });
  const auto notRunning = std::optional<DaemonTrouble>(DaemonTrouble::notRunning());
  int turns = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++turns;
    // Checked on every turn: while the state is unknown, neither set-up nor a self-start is
    // claimed.
    EXPECT_FALSE(services.wantsSetup(notRunning));
    EXPECT_FALSE(services.startsItself(notRunning));
  });
  tick.start(1);
  // A logged call shows the held GetUnitFileState has reached the stub.
  ASSERT_TRUE(spinUntil([&] { return turns >= 20 && !standIn.calls().empty(); }));
  tick.stop();
  EXPECT_FALSE(jobs.engineKnown());
  EXPECT_EQ(told, 0);

  standIn.release();
  ASSERT_TRUE(spinUntil([&] { return jobs.engineKnown(); }));
  EXPECT_EQ(services.engine(), Engine::running);
  EXPECT_TRUE(services.startsItself(notRunning));
  // The watcher is told once, when the state becomes known.
  EXPECT_EQ(told, 1);
}

TEST(SystemdManager, TheStateFollowsSystemdsSignals) {
  StandIn standIn({"--systemd", "enabled"});
  standIn.carry();
  SystemdManager manager(QDBusConnection::sessionBus(), standIn.bundle(), ::getuid());
  int told = 0;
  auto watch = manager.changes.watch([&] { ++told; });
  ASSERT_TRUE(spinUntil([&] { return manager.known(); }));
  EXPECT_EQ(manager.status(), Engine::running);
  standIn.setState("disabled");
  EXPECT_TRUE(spinUntil([&] { return manager.status() == Engine::absent; }));
  // Two: once for the first state, watched from before it came, and once for the signalled change.
  EXPECT_EQ(told, 2);
}

// systemd sends its signals only to those who subscribed: a refused
// subscription is said in one line, as is a signal the bus will not pass
// on; a bus without systemd says nothing.
TEST(SystemdManager, ARefusedSubscriptionIsSaidInOneLine) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"subscribed", {"--systemd", "enabled"}, {}},
      {"refused",
       {"--systemd", "enabled", "--fail", "Subscribe"},
       {"bramblecot (bus): changes to the daemon's unit go unseen: org.freedesktop.systemd1 refused "
        "org.freedesktop.systemd1.Manager.Subscribe: org.freedesktop.DBus.Error.AccessDenied\n"}},
      {"no systemd", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Left empty in the no-systemd case, so nothing owns systemd's name on the bus and the bundle
    // is an empty string.
    std::optional<StandIn> standIn;
    if (!c.options.empty()) standIn.emplace(c.options);
    std::vector<std::string> said;
    // The last argument receives each line the manager says.
    SystemdManager manager(QDBusConnection::sessionBus(), standIn ? standIn->bundle() : std::string(), ::getuid(),
                           [&](std::string_view line) { said.emplace_back(line); });
    // Subscribe is asked before the state, on the same connection, so its
    // answer has come once the state's has.
    ASSERT_TRUE(spinUntil([&] { return manager.known() && said.size() >= c.said.size(); }));
    EXPECT_EQ(said, c.said);
  }
}

TEST(SystemdManager, WhatAnotherUserMayWriteIsRefusedBeforeAnyCall) {
  // Each entry loosens one thing: unit writable by all, its directory writable by all, program
  // writable by others, or program handed to another owner, the chown result discarded.
  const std::vector<std::function<void(StandIn&, const fs::path&)>> spoil{
      [](StandIn&, const fs::path& unit) { ::chmod(unit.c_str(), 0666); },
      [](StandIn&, const fs::path& unit) { ::chmod(unit.parent_path().c_str(), 0777); },
      [](StandIn& standIn, const fs::path&) { ::chmod(standIn.program().c_str(), 0757); },
      [](StandIn& standIn, const fs::path&) { (void)!::chown(standIn.program().c_str(), 4242, 4242); },
  };
  for (std::size_t i = 0; i < spoil.size(); ++i) {
    StandIn standIn({"--systemd", "missing"});
    const fs::path unit = standIn.carry();
    spoil[i](standIn, unit);
    SystemdManager manager(QDBusConnection::sessionBus(), standIn.bundle(), ::getuid());
    ASSERT_TRUE(spinUntil([&] { return manager.known(); }));
    const std::size_t before = standIn.calls().size();
    const auto words = await([&](Services::Answer answer) { manager.enroll(std::move(answer)); });
    ASSERT_TRUE(words.has_value()) << i;
    EXPECT_NE(words->find("refused"), std::string::npos) << *words;
    // The refusal comes from the file checks alone: no call reaches the stub after the first
    // state's.
    EXPECT_TRUE(standIn.calls(before).empty()) << i;
  }
  // A path that cannot be examined is reported as untrusted too.
  EXPECT_TRUE(SystemdManager::untrusted("/nonexistent/unit.service", 0).has_value());
}

}  // namespace

// The bus is started and set as the session bus before QCoreApplication, so
// QDBusConnection::sessionBus() reaches it; first in main, it outlives the application and every
// test.
int main(int argc, char** argv) {
  harness::PrivateBus bus;
  sessionBus = &bus;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
