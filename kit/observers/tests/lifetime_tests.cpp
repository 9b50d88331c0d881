// Callbacks made through weakly(): they run while their owner's lifetime
// lasts and do nothing, answering a default, once it has ended, whether by
// the owner going, by end() or by renew().

#include "observers/weakly.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

// An owner in the house shape: what its callbacks touch, then its lifetime
// last. `tellOnGoing` runs from a member's destructor, after the fields
// declared later are gone, as a worker or a timer a member owns may do.
struct Owner {
  struct Teller {
    std::function<void()> tell;
    ~Teller() {
      if (tell) tell();
    }
  };

  Teller tellOnGoing;
  std::string seen = "nothing";
  Lifetime alive;

  std::function<int(int)> doubler() {
    return weakly(alive, [this](int value) {
      seen = "doubled";
      return value * 2;
    });
  }
};

TEST(LifetimeTest, ACallbackRunsWhileItsOwnerLivesAndAnswersADefaultAfter) {
  auto owner = std::make_unique<Owner>();
  const auto doubler = owner->doubler();
  EXPECT_EQ(doubler(21), 42);
  EXPECT_EQ(owner->seen, "doubled");

  owner.reset();
  EXPECT_EQ(doubler(21), 0) << "a callback after the owner's death neither runs nor answers what it would";
}

TEST(LifetimeTest, ACallbackThatAnswersAnObjectGivesAnEmptyOneAfterTheEnd) {
  Lifetime alive;
  auto named = weakly(alive, [] { return std::optional<std::string>("here"); });
  EXPECT_EQ(named(), "here");
  alive.end();
  EXPECT_EQ(named(), std::nullopt);
}

TEST(LifetimeTest, DeclaredLastItEndsBeforeTheOtherMembersGo) {
  int told = 0;
  {
    Owner owner;
    // Touches `seen`, which is already gone when the teller's destructor
    // runs: only the ended lifetime keeps this from writing into it.
    owner.tellOnGoing.tell = weakly(owner.alive, [&owner, &told] {
      owner.seen = "told while going";
      ++told;
    });
  }
  EXPECT_EQ(told, 0);
}

TEST(LifetimeTest, EndingStopsEveryCallbackMadeSoFar) {
  Lifetime alive;
  int runs = 0;
  auto first = weakly(alive, [&runs] { ++runs; });
  auto second = weakly(alive, [&runs] { ++runs; });
  first();
  alive.end();
  first();
  second();
  EXPECT_EQ(runs, 1);
}

TEST(LifetimeTest, RenewingStopsTheOldCallbacksAndLetsTheNewOnesRun) {
  Lifetime alive;
  int oldRuns = 0;
  int newRuns = 0;
  auto before = weakly(alive, [&oldRuns] { ++oldRuns; });
  alive.renew();
  auto after = weakly(alive, [&newRuns] { ++newRuns; });
  before();
  after();
  EXPECT_EQ(oldRuns, 0);
  EXPECT_EQ(newRuns, 1);
}

TEST(LifetimeTest, ACallbackMayOutliveItsOwnerByBeingCopiedAndMoved) {
  std::function<int(int)> kept;
  {
    Owner owner;
    auto doubler = owner.doubler();
    kept = doubler;
    EXPECT_EQ(kept(2), 4);
  }
  auto moved = std::move(kept);
  EXPECT_EQ(moved(2), 0);
}

}  // namespace
