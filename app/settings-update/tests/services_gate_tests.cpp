/*
 * Tests ServicesGate, which installs the services through Services and stores its two switches in
 * defaults. GateBench wires a MemoryDefaults and a FakeJobs with hold set, so each install waits
 * in jobs.waiting until answer() releases it with error words or with nullopt for success. The
 * bench records the gate's error lines and counts notification permission asks. The tests walk the
 * shown words, button title and enabled state through fresh, installing, failed and retrying, and
 * check what is stored, and when permission is asked, on success and failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "defaults/defaults.hpp"
#include "settings-update/services_gate.hpp"
#include "settings-update/tests/fake_jobs.hpp"

using namespace servicestest;

namespace {

// A gate over held registrations, counting permission requests and error lines.
struct GateBench {
  MemoryDefaults defaults;
  FakeJobs jobs;
  // defaults and jobs are declared first so they exist before services is built from them.
  Services services{defaults, jobs, false};
  std::vector<std::string> errors;
  int permissionAsks = 0;
  // The bench keeps a reference so a test can drop the page by resetting it while an install is
  // still held.
  std::shared_ptr<ServicesGate> gate;

  GateBench() {
    jobs.hold = true;
    services.setNotifyAsker([this] { ++permissionAsks; });
  }
  // Each call makes a new gate and replaces the previous one. Error lines are head followed by
  // words, e.g. "bramblecot (port): could not install the services: " plus the job's text.
  std::shared_ptr<ServicesGate> open() {
    gate = ServicesGate::make(services, [this](std::string_view head, const std::string& words) {
      errors.push_back(std::string(head) + words);
    });
    return gate;
  }
  // Exactly one held install must be waiting, so an extra or missing install fails here.
  void answer(std::optional<std::string> words) {
    ASSERT_EQ(jobs.waiting.size(), 1u);
    jobs.release(std::move(words));
  }
};

struct Shown {
  const char* words;
  const char* button;
  bool enabled;
};

void expectShown(const ServicesGate& gate, const Shown& shown, const char* when) {
  EXPECT_STREQ(gate.words(), shown.words) << when;
  EXPECT_STREQ(gate.buttonTitle(), shown.button) << when;
  EXPECT_EQ(gate.buttonEnabled(), shown.enabled) << when;
}

// The four states the page can show, as words, button title and enabled flag.
constexpr Shown fresh{ServicesGate::explanation, ServicesGate::installTitle, true};
constexpr Shown installingFirst{ServicesGate::explanation, ServicesGate::installingTitle, false};
constexpr Shown failedShown{ServicesGate::failure, ServicesGate::retryTitle, true};
constexpr Shown retrying{ServicesGate::failure, ServicesGate::installingTitle, false};

TEST(ServicesGateTest, WalksFreshInstallingFailedRetryingThenSucceeds) {
  GateBench bench;
  auto gate = bench.open();
  expectShown(*gate, fresh, "fresh");
  gate->install();
  expectShown(*gate, installingFirst, "installing");
  // Only one install reaches the jobs while one is already in progress.
  gate->install();  // a second press while installing does nothing
  EXPECT_EQ(bench.jobs.installs, 1);
  bench.answer("Access denied\nby policy");
  expectShown(*gate, failedShown, "failed");
  EXPECT_EQ(bench.errors,
            std::vector<std::string>{"bramblecot (port): could not install the services: Access denied\nby policy"});
  // A failure stores neither switch and asks for no permission.
  EXPECT_EQ(bench.defaults.boolean("setupReminders"), std::nullopt) << "nothing stored on failure";
  EXPECT_EQ(bench.defaults.boolean("installCliWhenReady"), std::nullopt);
  EXPECT_EQ(bench.permissionAsks, 0);

  gate->install();
  expectShown(*gate, retrying, "the failure text stays through a retry");
  bench.answer(std::nullopt);
  // After success the explanation returns, but the button stays on its installing title and
  // disabled.
  expectShown(*gate, installingFirst, "success: the explanation back, still installing");
  EXPECT_FALSE(gate->failed());

  // After success presses do nothing.
  gate->install();
  gate->install();
  // The count of 2 is the failed try plus the retry; presses after success start nothing.
  EXPECT_EQ(bench.jobs.installs, 2);
  EXPECT_TRUE(bench.jobs.waiting.empty());
}

TEST(ServicesGateTest, FirstRunOffersBothSwitchesOn) {
  GateBench bench;
  auto gate = bench.open();
  EXPECT_TRUE(gate->reminders());
  EXPECT_TRUE(gate->cli());
}

TEST(ServicesGateTest, SuccessStoresTheSwitchesAsTheyStandAndAsksOnlyForReminders) {
  struct Case {
    std::optional<bool> storedReminders;
    std::optional<bool> turnReminders;  // while installing
    std::optional<bool> turnCli;
    bool reminders, cli;
    int asks;
  };
  // Switches are stored as they stand when success arrives, including changes made while
  // installing, and permission is asked only when reminders end up on. Row five: reminders stored
  // off, turned on while installing, CLI off, so true and false are stored with one ask.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, true, true, 1},
      {false, std::nullopt, std::nullopt, false, true, 0},
      {std::nullopt, std::nullopt, false, true, false, 1},
      {std::nullopt, false, std::nullopt, false, true, 0},
      {false, true, false, true, false, 1},
  };
  for (const Case& c : cases) {
    GateBench bench;
    if (c.storedReminders) bench.defaults.setBoolean("setupReminders", *c.storedReminders);
    auto gate = bench.open();
    // The reminders switch starts from the stored value, or on when nothing is stored.
    EXPECT_EQ(gate->reminders(), c.storedReminders.value_or(true));
    gate->install();
    if (c.turnReminders) gate->setReminders(*c.turnReminders);
    if (c.turnCli) gate->setCli(*c.turnCli);
    bench.answer(std::nullopt);
    EXPECT_EQ(bench.defaults.boolean("setupReminders"), c.reminders);
    EXPECT_EQ(bench.defaults.boolean("installCliWhenReady"), c.cli);
    EXPECT_EQ(bench.permissionAsks, c.asks);
  }
}

// The page is dropped before the answer, yet success still stores both switches and asks once.
TEST(ServicesGateTest, ASuccessAnsweredAfterThePageWentIsStillStored) {
  GateBench bench;
  {
    auto gate = bench.open();
    gate->setCli(false);
    gate->install();
    bench.gate.reset();
  }
  bench.answer(std::nullopt);
  EXPECT_EQ(bench.defaults.boolean("setupReminders"), true);
  EXPECT_EQ(bench.defaults.boolean("installCliWhenReady"), false);
  EXPECT_EQ(bench.permissionAsks, 1);
}

// A failed install stores nothing, so a page opened again shows the fresh state with reminders
// back on.
TEST(ServicesGateTest, APageShownAgainStartsFresh) {
  GateBench bench;
  auto first = bench.open();
  first->setReminders(false);
  first->install();
  bench.answer("no");
  auto again = bench.open();
  expectShown(*again, fresh, "shown again");
  EXPECT_TRUE(again->reminders()) << "nothing was stored";
}

}  // namespace
