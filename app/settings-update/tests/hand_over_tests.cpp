#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include "install_fixture.hpp"
#include "settings-update/app_bundle.hpp"
#include "settings-update/bundle_signature.hpp"
#include "settings-update/install.hpp"

extern char** environ;

namespace {

using namespace installtest;

TEST(HandOverScript, BytesArePinned) {
  const std::string& script = Install::script;
  EXPECT_EQ(script.size(), 495u);
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 17);
  EXPECT_NE(script.back(), '\n');
  EXPECT_EQ(BundleSignature::sha256(script), "2c1ba0a8df80939658d40d43885a587c92a8513b5c30c8fee415c3a838c5ba1e");
}

TEST(HandOver, StartsTheScriptWithThePathsAsArguments) {
  // Only the count of tries may differ from the shipped script, so the
  // tests that make the app stay run what ships, sooner.
  std::string shipped = Install::script;
  const auto count = shipped.find("-gt 600 ]");
  ASSERT_NE(count, std::string::npos);
  EXPECT_EQ(Install::swapScript(3), shipped.replace(count, 9, "-gt 3 ]"));

  std::vector<std::string> started;
  Install::Steps steps;
  steps.start = [&](const std::vector<std::string>& argv) {
    started = argv;
    return 7;
  };
  struct Case {
    const char* what;
    Install install;
    std::string script;
  };
  const Install::Prepared prepared{"/A b/.Bramblecot.app.incoming", "/A b/Bramblecot.app", "2.0"};
  for (const auto& c : {Case{"as shipped", Install(steps), Install::script},
                        Case{"fewer tries", Install(steps, 3), Install::swapScript(3)}}) {
    started.clear();
    EXPECT_EQ(c.install.handOver(prepared, 42), 7) << c.what;
    const std::vector<std::string> expected = {
        "/bin/sh", "-c", c.script, "bramblecot-install", "42", prepared.target, prepared.incoming, "Bramblecot"};
    EXPECT_EQ(started, expected) << c.what;
  }
}

// Sets an environment variable for the scripts this test starts, and puts
// it back after.
class Environment {
 public:
  Environment(const char* name, const std::string& value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was;
    ::setenv(name, value.c_str(), 1);
  }
  ~Environment() {
    if (was_) {
      ::setenv(name_, was_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> was_;
};

std::optional<std::string> versionAt(const fs::path& app) {
  const auto info = AppBundle::read(app.string());
  return info ? info->version : std::nullopt;
}

// An installed copy (1.0) and a prepared one (2.0) in `folder`.
struct Swap {
  explicit Swap(const fs::path& folder) {
    AppSpec old;
    old.version = "1.0";
    target = makeApp(folder, old);
    AppSpec fresh;
    fresh.name = ".Bramblecot.app.incoming";
    incoming = makeApp(folder, fresh);
  }
  Install::Prepared prepared() const { return {incoming.string(), target.string(), "2.0"}; }
  fs::path target;
  fs::path incoming;
};

// A folder of stand-in tools put before the system's on PATH: `mv` that
// fails when its first argument is $FAIL_MV, and `sleep` that returns at
// once, noting its argument in $SLEEP_LOG when that is set.
fs::path tools(const Scratch& scratch) {
  const fs::path bin = scratch / "bin";
  writeFile(bin / "mv", "#!/bin/sh\nif [ \"$1\" = \"$FAIL_MV\" ]; then exit 1; fi\nexec /bin/mv \"$@\"\n",
            fs::perms(0755));
  writeFile(bin / "sleep", "#!/bin/sh\nif [ -n \"$SLEEP_LOG\" ]; then echo \"$1\" >>\"$SLEEP_LOG\"; fi\n",
            fs::perms(0755));
  return bin;
}

TEST(HandOverScript, SwapsOnceTheAppHasGone) {
  for (const char* folder : {"Apps", "with spaces/App Folder"}) {
    for (const bool goneFirst : {false, true}) {
      Scratch scratch;
      const Swap swap(scratch / folder);
      const pid_t app = startStandIn();
      if (goneFirst) endStandIn(app);
      const pid_t script = Install().handOver(swap.prepared(), app);
      ASSERT_GT(script, 0);
      if (!goneFirst) endStandIn(app);
      EXPECT_EQ(reap(script), 0) << folder;
      EXPECT_EQ(versionAt(swap.target), "2.0") << folder;
      EXPECT_TRUE(appears(swap.target / "Contents/started")) << folder << ": the new copy was started";
      EXPECT_EQ(names(scratch / folder), std::vector<std::string>{"Bramblecot.app"}) << folder;
    }
  }
}

TEST(HandOverScript, KeepsTheOldCopyWhenAMoveFails) {
  struct Case {
    const char* what;
    bool failAside;  // else moving the new copy in fails
  };
  for (const Case c : {Case{"moving the new copy in fails", false}, Case{"moving the old copy aside fails", true}}) {
    Scratch scratch;
    const Swap swap(scratch / "Apps");
    const Environment path("PATH", tools(scratch).string() + ":/usr/bin:/bin");
    const Environment fail("FAIL_MV", c.failAside ? swap.target.string() : swap.incoming.string());
    const pid_t app = startStandIn();
    endStandIn(app);
    EXPECT_EQ(reap(Install().handOver(swap.prepared(), app)), 0) << c.what;
    EXPECT_EQ(versionAt(swap.target), "1.0") << c.what;
    EXPECT_TRUE(appears(swap.target / "Contents/started")) << c.what << ": the old copy was started";
    EXPECT_EQ(names(scratch / "Apps"), std::vector<std::string>{"Bramblecot.app"}) << c.what;
  }
}

TEST(HandOverScript, GivesUpWhenTheAppStays) {
  Scratch scratch;
  const Swap swap(scratch / "Apps");
  // Pauses that take no time, and fewer of them than ship: the script is
  // the shipped one but for that count.
  const Environment path("PATH", tools(scratch).string() + ":/usr/bin:/bin");
  const Environment log("SLEEP_LOG", (scratch / "pauses").string());
  const pid_t app = startStandIn();
  const pid_t script = Install(Install::system(), 3).handOver(swap.prepared(), app);
  EXPECT_EQ(reap(script), 1);
  endStandIn(app);
  EXPECT_EQ(readFile(scratch / "pauses"), "0.2\n0.2\n0.2\n0.2\n") << "it gives up after its fourth pause";
  EXPECT_EQ(versionAt(swap.target), "1.0");
  EXPECT_FALSE(fs::exists(swap.target / "Contents/started")) << "nothing was started";
  EXPECT_EQ(names(scratch / "Apps"), std::vector<std::string>{"Bramblecot.app"});
}

TEST(HandOver, AnInterruptToTheAppsGroupLeavesTheScriptRunning) {
  Scratch scratch;
  const Swap swap(scratch / "Apps");
  // The app: a process in a group of its own that hands over for itself and
  // tells us the script's id.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  // A test run started in the background by a shell inherits SIGINT
  // ignored, and the app would outlive the interrupt and hang the test in
  // reap(): the app takes it as an app a user runs does.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  posix_spawnattr_setsigdefault(&attributes, &interrupt);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> args = {INSTALL_PROBE, "handover", swap.target.string(), swap.incoming.string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t app = -1;
  ASSERT_EQ(::posix_spawn(&app, argv[0], &actions, &attributes, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  const pid_t script = static_cast<pid_t>(std::atoi(line.c_str()));
  ASSERT_GT(script, 0) << line;
  EXPECT_NE(::getpgid(script), app) << "the script stands outside the app's group";

  ASSERT_EQ(::kill(-app, SIGINT), 0);
  EXPECT_EQ(reap(app), -1) << "the app ended by the interrupt";
  EXPECT_TRUE(appears(swap.target / "Contents/started")) << "the script went on to start the new copy";
  EXPECT_EQ(versionAt(swap.target), "2.0");
}

}  // namespace
