/*
 * Tests the words shown for a presence check and the holder of the pending request, on a stepped
 * clock. The Desk fixture watches the holder and counts its changes. It also records the contexts
 * it reports invalid and the times its evaluate callbacks run, and ask starts a request through
 * it. The cases follow a request through the quarter-second wait, its context attaching or
 * detaching, replacement by a newer request, a watch removed during a notification, and a holder
 * destroyed with its timers still pending.
 */
#include "controls/presence.hpp"


#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Presence::Asking;

TEST(PresenceLine, WordsForEachState) {
  const auto context = std::make_shared<Presence::Context>();
  const struct {
    const char* name;
    std::optional<Asking> asking;
    QString want;
  } cases[] = {
      {"nothing pending", std::nullopt, QStringLiteral("Confirm it\u2019s you to show the code.")},
      {"password check", Asking{context, false, "draw a tunnel's code", true},
       QStringLiteral("Confirm it\u2019s you to show the code.")},
      {"biometric check", Asking{context, true, "draw a tunnel's code", false},
       QStringLiteral("Touch ID to show the code.")},
  };
  // The line is built from the action passed here, not from the request's reason. Only the
  // biometric case changes the words, so no request and a password check read alike.
  for (const auto& c : cases) EXPECT_EQ(Presence::line(c.asking, QStringLiteral("show the code")), c.want) << c.name;
}

struct Desk {
  Motion::SteppedTimeline timeline;
  Presence::Pending pending{&timeline};
  Presence::Pending::Watch watching;
  std::vector<double> evaluatedAt;
  std::vector<std::shared_ptr<Presence::Context>> invalidated;
  int changes = 0;

  Desk() {
    // The watch handle is kept in the desk so the counting callback stays registered.
    watching = pending.watch([this] { ++changes; });
    pending.invalidated = [this](auto context) { invalidated.push_back(context); };
  }
  void advanceTo(double at) { timeline.advance(at - timeline.now()); }
  std::shared_ptr<Presence::Context> ask(const char* reason = "show the code") {
    // Asks without a biometric check and records the clock each time the evaluation runs.
    return pending.ask(reason, false, [this](auto) { evaluatedAt.push_back(timeline.now()); });
  }
};

TEST(PresencePending, UnattachedRequestTurnsUnslottedAfterAQuarterSecond) {
  Desk desk;
  desk.ask("draw a tunnel's code");
  ASSERT_TRUE(desk.pending.asking());
  EXPECT_FALSE(desk.pending.asking()->unslotted);
  EXPECT_FALSE(desk.pending.asking()->biometric);
  desk.advanceTo(0.2499);
  EXPECT_FALSE(desk.pending.asking()->unslotted);
  // The request turns unslotted at exactly 0.25 s, not a moment before.
  desk.advanceTo(0.25);
  EXPECT_TRUE(desk.pending.asking()->unslotted);
  EXPECT_TRUE(desk.evaluatedAt.empty());
  desk.advanceTo(1);
  // With nothing attached, the evaluation runs once, at 0.5 s.
  ASSERT_EQ(desk.evaluatedAt.size(), 1u);
  EXPECT_NEAR(desk.evaluatedAt[0], 0.5, 1e-9);
  EXPECT_TRUE(desk.pending.asking());  // until the check ends
  desk.pending.clear();
  EXPECT_FALSE(desk.pending.asking());
}

TEST(PresencePending, AttachingEndsEitherWaitAtOnce) {
  // 0.1 s is before the quarter-second mark and 0.3 s after it. Either way the evaluation runs at
  // the attach time and not again later.
  for (double attachAt : {0.1, 0.3}) {
    Desk desk;
    const auto context = desk.ask();
    desk.advanceTo(attachAt);
    desk.pending.attached(context);
    ASSERT_EQ(desk.evaluatedAt.size(), 1u) << attachAt;
    EXPECT_NEAR(desk.evaluatedAt[0], attachAt, 1e-9);
    EXPECT_EQ(desk.pending.asking()->unslotted, attachAt > 0.25);
    desk.advanceTo(5);
    EXPECT_EQ(desk.evaluatedAt.size(), 1u) << attachAt;
  }
}

TEST(PresencePending, OnlyTheAskedContextAttachesOrDetaches) {
  Desk desk;
  const auto stranger = std::make_shared<Presence::Context>();
  const auto context = desk.ask();
  // A context that was not asked for is ignored on attach and detach alike.
  desk.pending.attached(stranger);
  desk.pending.detached(stranger);
  EXPECT_TRUE(desk.evaluatedAt.empty());
  EXPECT_TRUE(desk.invalidated.empty());
  EXPECT_FALSE(stranger->invalidated);
  ASSERT_TRUE(desk.pending.asking());

  // Detaching the asked context ends the request, marks it invalid and reports it once, and its
  // waiting evaluation never runs.
  desk.pending.detached(context);
  EXPECT_FALSE(desk.pending.asking());
  EXPECT_TRUE(context->invalidated);
  ASSERT_EQ(desk.invalidated.size(), 1u);
  desk.advanceTo(5);
  EXPECT_TRUE(desk.evaluatedAt.empty());
}

TEST(PresencePending, ANewRequestReplacesTheOldAndItsViewsCannotCancelIt) {
  Desk desk;
  const auto old = desk.ask("show the code");
  desk.advanceTo(0.1);
  const auto fresh = desk.ask("open the code");
  EXPECT_NE(old, fresh);
  // Asking again at 0.1 s invalidates the earlier context at once.
  EXPECT_TRUE(old->invalidated);
  desk.pending.detached(old);  // the old prompt goes away
  ASSERT_TRUE(desk.pending.asking());
  EXPECT_EQ(desk.pending.asking()->reason, "open the code");
  EXPECT_FALSE(fresh->invalidated);
  // The new request's wait runs from its own start.
  desk.advanceTo(0.34);
  EXPECT_FALSE(desk.pending.asking()->unslotted);
  desk.advanceTo(0.35);
  // 0.1 + 0.25 = 0.35 s.
  EXPECT_TRUE(desk.pending.asking()->unslotted);
}

TEST(PresencePending, AViewThatGoesWhileAnotherIsToldIsNotToldAfterwards) {
  Desk desk;
  // The first view's change closes the second (its watch goes with it).
  int secondTold = 0;
  std::unique_ptr<Presence::Pending::Watch> second;
  // Replacing desk.watching drops the counting watch made in the constructor; this one destroys
  // the second watch when told.
  desk.watching = desk.pending.watch([&] { second.reset(); });
  second = std::make_unique<Presence::Pending::Watch>(desk.pending.watch([&] { ++secondTold; }));
  auto third = desk.pending.watch([&] { ++desk.changes; });
  desk.ask();
  EXPECT_EQ(secondTold, 0);
  // The second watch is gone before its turn, while the third is still told exactly once.
  EXPECT_EQ(desk.changes, 1);
}

TEST(PresencePending, WatchesAndWaitsOutliveTheRequestHolder) {
  Motion::SteppedTimeline timeline;
  Presence::Pending::Watch watching;
  int told = 0;
  {
    // The holder lives only in this scope, so it is destroyed while its timers remain on the
    // timeline.
    Presence::Pending pending{&timeline};
    watching = pending.watch([&] { ++told; });
    pending.ask("show the code", false, [&](auto) { ++told; });
  }
  timeline.advance(1);  // the slot waits end with no holder
  watching = {};
  // The count ends at one.
  EXPECT_EQ(told, 1);
}

}  // namespace
