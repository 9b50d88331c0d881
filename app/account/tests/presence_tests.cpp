// Reading account keys behind the presence check: the prompt's waits, the
// reuse window, refusals and cancelling, and reads that overlap, on a fake
// authority, stepped time and the in-memory store.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/keys.hpp"
#include "memory_store.hpp"
#include "support.hpp"

namespace {

using Verdict = PresenceAuthority::Verdict;
using Call = MemoryShelf::Call;

// Holds every check until the test gives its verdict; answers the probe as
// set. Answers always arrive through the model's queue, never inside a call.
class FakeAuthority final : public PresenceAuthority {
 public:
  explicit FakeAuthority(seams::Executor post) : post_(std::move(post)) {}

  // A check held until answer() or cancel() ends it: its context, the reason shown, and the
  // callback for its verdict.
  struct Check {
    std::shared_ptr<Presence::Context> context;
    std::string reason;
    std::function<void(Checked)> done;
  };

  // Counts each probe and answers with the value usable holds at call time, copied into the posted
  // job so later changes do not reach it.
  void probe(std::function<void(Probe)> done) override {
    ++probes;
    post_([done = std::move(done), usable = usable] { done(usable); });
  }
  // Only records the check; nothing answers it until the test calls answer or cancel.
  void evaluate(const std::shared_ptr<Presence::Context>& context, const std::string& reason,
                std::function<void(Checked)> done) override {
    ++evaluations;
    checks.push_back({context, reason, std::move(done)});
  }
  // Records every cancel, even for a context with no held check, and answers only the first held
  // check of that context with cancelled, through the queue.
  void cancel(const std::shared_ptr<Presence::Context>& context) override {
    cancelled.push_back(context);
    for (auto it = checks.begin(); it != checks.end(); ++it)
      if (it->context == context) {
        post_([done = std::move(it->done)] { done({Verdict::cancelled, {}}); });
        checks.erase(it);
        return;
      }
  }
  // Answers the oldest check; `why` goes with a failure.
  void answer(Verdict verdict, std::string why = {}) {
    // ASSERT_FALSE returns from this void method, so nothing is posted when no check waits.
    ASSERT_FALSE(checks.empty()) << "no check is waiting";
    Check check = std::move(checks.front());
    checks.erase(checks.begin());
    post_([done = std::move(check.done), verdict, why = std::move(why)] { done({verdict, why}); });
  }

  // The Probe given to every later probe: true, false, or an error saying why polkit cannot be
  // asked.
  Probe usable = true;
  int probes = 0;
  int evaluations = 0;
  std::vector<Check> checks;
  std::vector<std::shared_ptr<Presence::Context>> cancelled;

 private:
  seams::Executor post_;
};

// Filled by a read's callback; times counts callbacks, so tests can show that each read answers
// once.
struct Answer {
  bool came = false;
  int times = 0;
  std::optional<std::string> key;
};

class PresenceTest : public ::testing::Test {
 protected:
  // Builds Keys over the shared shelf, the queue's executor and the stepped clock, with active and
  // activate reporting and counting app activation. It then runs the queue until accounts are
  // known, so reads start from a settled store.
  void open(bool withAuthority = true) {
    PresenceParts parts;
    if (withAuthority) parts.authority = authority;
    parts.timeline = &clock;
    parts.active = [this] { return active; };
    parts.activate = [this] { ++activated; };
    keys = std::make_unique<Keys>(
        nullptr, std::make_unique<MemoryStore>(shelf), queue.executor(),
        [this](std::string_view line) { errors.emplace_back(line); }, std::move(parts));
    ASSERT_TRUE(queue.runUntil([&] { return keys->accountsKnown(); }));
  }

  // The answer is shared with the callback, so it outlives the test's handle and shows whether the
  // callback ever ran.
  std::shared_ptr<Answer> read(const std::string& id, const std::string& reason = "show the code") {
    auto answer = std::make_shared<Answer>();
    keys->accountKey(id, reason, [answer](std::optional<SecretText> key) {
      answer->came = true;
      ++answer->times;
      if (key) answer->key = std::string(key->view());
    });
    return answer;
  }

  // Runs the model's queue until the answer came or a prompt waits on the
  // slot timer or the authority.
  void settle(const std::shared_ptr<Answer>& answer) {
    ASSERT_TRUE(queue.runUntil([&] { return answer->came || clock.pending() > 0 || !authority->checks.empty(); }));
  }
  // Runs both slot waits; the check is then with the authority.
  void throughSlots() {
    while (clock.runNext()) {
    }
    ASSERT_EQ(authority->checks.size(), 1u);
  }
  // A read that prompts and is granted: its key, or none.
  std::optional<std::string> grantedRead(const std::string& id) {
    auto answer = read(id);
    settle(answer);
    throughSlots();
    authority->answer(Verdict::granted);
    EXPECT_TRUE(queue.runUntil([&] { return answer->came; }));
    return answer->key;
  }
  const std::optional<Presence::Asking>& asking() { return keys->pending().asking(); }

  std::shared_ptr<MemoryShelf> shelf = std::make_shared<MemoryShelf>();
  linktest::ManualQueue queue;
  // The stepped clock starts at zero with its wall time at linktest::wallStart; it holds the slot
  // waits and measures the reuse window.
  seams::SteppedTimeline clock{0, linktest::wallStart};
  std::shared_ptr<FakeAuthority> authority = std::make_shared<FakeAuthority>(queue.executor());
  bool active = true;
  int activated = 0;
  std::vector<std::string> errors;
  std::unique_ptr<Keys> keys;
};

// The 32-byte key stored under account A.
const std::string keyA(32, 'a');

TEST_F(PresenceTest, AMissingKeyAsksFirstEvenWhilePresenceIsHeld) {
  shelf->put(items::key("A"), keyA);
  open();
  EXPECT_EQ(grantedRead("A"), keyA);
  // The first read prompts once.
  EXPECT_EQ(authority->evaluations, 1);

  // The held context reads nothing for B, so B asks again, and the fresh
  // context that read nothing is dropped: A asks once more too.
  EXPECT_EQ(grantedRead("B"), std::nullopt);
  EXPECT_EQ(authority->evaluations, 2);
  EXPECT_EQ(grantedRead("A"), keyA);
  EXPECT_EQ(authority->evaluations, 3);

  // An empty store asks before it answers none.
  EXPECT_EQ(grantedRead("C"), std::nullopt);
  EXPECT_EQ(authority->evaluations, 4);
  EXPECT_EQ(authority->probes, 1) << "protection is worked out once";
}

TEST_F(PresenceTest, AConfirmationIsReusedWhileUsedWithinTheWindow) {
  shelf->put(items::key("A"), keyA);
  open();
  ASSERT_EQ(grantedRead("A"), keyA);
  for (int reuse = 0; reuse < 3; ++reuse) {
    // 1799.9 s is just under the 1800 s window; because each use restarts it, three such gaps run
    // to almost 5400 s without a second prompt.
    clock.advance(1799.9);  // each reuse starts the window again
    auto answer = read("A");
    settle(answer);
    ASSERT_TRUE(queue.runUntil([&] { return answer->came; }));
    EXPECT_EQ(answer->key, keyA);
    EXPECT_EQ(clock.pending(), 0u);
    EXPECT_FALSE(asking());
  }
  EXPECT_EQ(authority->evaluations, 1);

  // Exactly 1800 s with no use in between already falls outside the window.
  clock.advance(1800.0);
  auto late = read("A");
  settle(late);
  EXPECT_FALSE(late->came);
  EXPECT_TRUE(asking()) << "a read 1800 s after the last use prompts";
}

TEST_F(PresenceTest, TheRequestTurnsUnslottedAtAQuarterSecondAndIsCheckedAtHalf) {
  shelf->put(items::key("A"), keyA);
  open();
  const seams::Instant start = clock.wall();
  auto answer = read("A", "draw a tunnel's code");
  settle(answer);
  ASSERT_TRUE(asking());
  EXPECT_EQ(asking()->reason, "draw a tunnel's code");
  EXPECT_FALSE(asking()->unslotted);
  EXPECT_FALSE(asking()->biometric);

  // The first slot wait ends at 0.25 s: the request turns unslotted but nothing is sent yet.
  ASSERT_TRUE(clock.runNext());
  EXPECT_DOUBLE_EQ(std::chrono::duration<double>(clock.wall() - start).count(), 0.25);
  EXPECT_TRUE(asking()->unslotted);
  EXPECT_EQ(authority->evaluations, 0);

  // The second slot wait ends at 0.5 s: the check goes to the authority with the read's reason.
  ASSERT_TRUE(clock.runNext());
  EXPECT_DOUBLE_EQ(std::chrono::duration<double>(clock.wall() - start).count(), 0.5);
  ASSERT_EQ(authority->checks.size(), 1u);
  EXPECT_EQ(authority->checks[0].reason, "draw a tunnel's code");
  EXPECT_TRUE(asking()) << "shown until the check ends";

  authority->answer(Verdict::granted);
  ASSERT_TRUE(queue.runUntil([&] { return answer->came; }));
  EXPECT_FALSE(asking());
  EXPECT_EQ(answer->key, keyA);
}

TEST_F(PresenceTest, AnotherContextNeitherWakesNorCancelsTheRequest) {
  open();
  auto answer = read("A");
  settle(answer);
  const auto stranger = std::make_shared<Presence::Context>();
  // A context that is not the asking one is ignored by attached and detached alike.
  keys->pending().attached(stranger);
  keys->pending().detached(stranger);
  EXPECT_EQ(authority->evaluations, 0);
  EXPECT_TRUE(authority->cancelled.empty());
  ASSERT_TRUE(asking());
  EXPECT_FALSE(asking()->context->invalidated);

  // The asking context itself wakes it at once.
  keys->pending().attached(asking()->context);
  EXPECT_EQ(authority->evaluations, 1);
}

TEST_F(PresenceTest, DetachingWhileAskingGivesNone) {
  // Detaches once during the slot wait and once after the check was sent; only the second has a
  // check to cancel.
  for (const bool checkStarted : {false, true}) {
    SCOPED_TRACE(checkStarted ? "while the authority checks" : "during the slot wait");
    shelf->put(items::key("A"), keyA);
    open();
    auto answer = read("A");
    settle(answer);
    if (checkStarted) throughSlots();
    const auto context = asking()->context;
    keys->pending().detached(context);
    ASSERT_TRUE(queue.runUntil([&] { return answer->came; }));
    EXPECT_EQ(answer->key, std::nullopt);
    EXPECT_FALSE(asking());
    EXPECT_EQ(authority->cancelled.size(), checkStarted ? 1u : 0u);
    EXPECT_EQ(authority->evaluations, checkStarted ? 1 : 0);
    // Running the leftover waits shows that a cancelled slot wait no longer sends a check.
    while (clock.runNext()) {
    }
    EXPECT_EQ(authority->evaluations, checkStarted ? 1 : 0) << "a cancelled wait never reaches the authority";
    // A new authority for the next pass, so its counts start at zero; open() in that pass builds
    // Keys around it.
    authority = std::make_shared<FakeAuthority>(queue.executor());
  }
}

TEST_F(PresenceTest, EveryVerdictButGrantedGivesNoneAndClearsTheRequest) {
  shelf->put(items::key("A"), keyA);
  open();
  // Each verdict other than granted is tried in turn on the same Keys; cancelled adds no line of
  // its own, as the expected list below shows.
  for (const Verdict verdict : {Verdict::refused, Verdict::noAgent, Verdict::cancelled, Verdict::failed}) {
    auto answer = read("A");
    settle(answer);
    throughSlots();
    authority->answer(verdict, "polkit answered org.example.Error");
    ASSERT_TRUE(queue.runUntil([&] { return answer->came; }));
    EXPECT_EQ(answer->key, std::nullopt) << int(verdict);
    EXPECT_FALSE(asking()) << int(verdict);
  }
  // Nothing was granted, so nothing is held: the next read asks again.
  auto answer = read("A");
  settle(answer);
  EXPECT_TRUE(asking());
  EXPECT_EQ(errors, (std::vector<std::string>{
                        Keys::refusedLine,
                        Keys::noAgentLine,
                        "bramblecot: polkit answered org.example.Error, so account keys cannot be read\n",
                    }));
}

// Whoever reads the key retries every few seconds; each refusal is said
// once, however often it comes, and again only after a grant or another
// refusal between.
TEST_F(PresenceTest, EachRefusalIsToldOnceNotOnEveryRetry) {
  shelf->put(items::key("A"), keyA);
  open();
  // Takes one read through to its verdict, or returns early when no prompt appears because a
  // granted presence is still held.
  const auto check = [&](Verdict verdict, std::string why = {}) {
    auto answer = read("A");
    settle(answer);
    if (!asking()) return;  // a granted presence held: no check
    throughSlots();
    authority->answer(verdict, std::move(why));
    ASSERT_TRUE(queue.runUntil([&] { return answer->came; }));
  };
  const std::string failed = "bramblecot: polkit answered org.example.Error, so account keys cannot be read\n";
  // Three refusals in a row write the refused line only once.
  for (int retry = 0; retry < 3; ++retry) check(Verdict::refused);
  EXPECT_EQ(errors, std::vector<std::string>{Keys::refusedLine});
  for (int retry = 0; retry < 3; ++retry) check(Verdict::noAgent);
  for (int retry = 0; retry < 3; ++retry) check(Verdict::failed, "polkit answered org.example.Error");
  // A cancel between two failures does not make the second failure say its line again; only a
  // different verdict or a grant does.
  check(Verdict::cancelled);
  check(Verdict::failed, "polkit answered org.example.Error");
  EXPECT_EQ(errors, (std::vector<std::string>{Keys::refusedLine, Keys::noAgentLine, failed}));
  // A refusal after the failures is told again, and the grant that follows lets a later failure be
  // told again too.
  check(Verdict::refused);
  check(Verdict::granted);
  // Past the window the granted presence is not reused: the next refusal
  // is said again.
  clock.advance(Keys::presenceReuse + 1);
  check(Verdict::failed, "polkit answered org.example.Error");
  EXPECT_EQ(errors,
            (std::vector<std::string>{Keys::refusedLine, Keys::noAgentLine, failed, Keys::refusedLine, failed}));
}

TEST_F(PresenceTest, AGrantedContextWhoseReadFailsIsDropped) {
  shelf->put(items::key("A"), keyA);
  open();
  // The granted read fails in the store, so its context is dropped and the next read must prompt
  // again.
  shelf->failNext(Call::read, keychain::unreadable, items::key("A"));
  EXPECT_EQ(grantedRead("A"), std::nullopt);
  EXPECT_EQ(grantedRead("A"), keyA) << "the next read had to ask again";
  EXPECT_EQ(authority->evaluations, 2);
}

TEST_F(PresenceTest, WithoutProtectionKeysAreReadWithoutAPrompt) {
  for (const bool withAuthority : {false, true}) {
    SCOPED_TRACE(withAuthority ? "the authority does not know the action" : "no authority");
    // usable = false stands for an authority that does not know the action; with no authority at
    // all the reads also go unchecked, but no line is written.
    authority->usable = false;
    shelf->put(items::key("A"), keyA);
    open(withAuthority);
    auto answer = read("A");
    ASSERT_TRUE(queue.runUntil([&] { return answer->came; }));
    EXPECT_EQ(answer->key, keyA);
    EXPECT_EQ(clock.pending(), 0u);
    EXPECT_FALSE(asking());
    EXPECT_EQ(authority->evaluations, 0);
    // One line says why, however many keys are read.
    auto again = read("A");
    ASSERT_TRUE(queue.runUntil([&] { return again->came; }));
    EXPECT_EQ(again->key, keyA);
    EXPECT_EQ(errors, withAuthority ? std::vector<std::string>{Keys::uncheckedLine} : std::vector<std::string>{});
    errors.clear();
  }
}

// An authority that cannot be asked is no answer: the reads waiting on it
// fail with a line and touch no key, and the next read asks again.
TEST_F(PresenceTest, AnAuthorityThatCannotBeAskedKeepsTheCheckOn) {
  shelf->put(items::key("A"), keyA);
  open();
  // An error Probe: polkit cannot be asked, and this reason becomes the error line.
  authority->usable = std::unexpected(std::string("nobody owns org.freedesktop.PolicyKit1 on the system bus"));
  auto first = read("A");
  auto second = read("A");
  // Both reads wait on the one probe, and each is answered once with none.
  ASSERT_TRUE(queue.runUntil([&] { return first->came && second->came; }));
  EXPECT_EQ(first->key, std::nullopt);
  EXPECT_EQ(second->key, std::nullopt);
  EXPECT_EQ(first->times, 1);
  EXPECT_EQ(authority->probes, 1) << "both reads waited on one probe";
  EXPECT_EQ(errors, std::vector<std::string>{
                        "bramblecot: nobody owns org.freedesktop.PolicyKit1 on the system bus, so account keys "
                        "cannot be read\n"});
  for (const auto& call : shelf->calls()) EXPECT_NE(call.call, Call::read) << "no key is read unchecked";

  // A later read probes again, since an unusable answer is not kept.
  authority->usable = true;
  EXPECT_EQ(grantedRead("A"), keyA);
  EXPECT_EQ(authority->probes, 2);
  EXPECT_EQ(authority->evaluations, 1);
}

TEST_F(PresenceTest, TwoReadsThatNeedAPromptShareOne) {
  shelf->put(items::key("A"), keyA);
  shelf->put(items::key("B"), std::string(32, 'b'));
  open();
  auto first = read("A");
  auto second = read("B");
  settle(first);
  throughSlots();
  authority->answer(Verdict::granted);
  // One granted check answers both reads, even for different accounts, and each callback runs
  // once.
  ASSERT_TRUE(queue.runUntil([&] { return first->came && second->came; }));
  EXPECT_EQ(first->key, keyA);
  EXPECT_EQ(second->key, std::string(32, 'b'));
  EXPECT_EQ(authority->evaluations, 1);
  EXPECT_EQ(first->times + second->times, 2);
}

TEST_F(PresenceTest, AQueuedReadAfterARefusalAsksItself) {
  shelf->put(items::key("A"), keyA);
  open();
  auto first = read("A");
  auto second = read("A");
  settle(first);
  throughSlots();
  // The refusal answers only the first read; the queued second read then starts its own prompt and
  // check.
  authority->answer(Verdict::refused);
  ASSERT_TRUE(queue.runUntil([&] { return first->came; }));
  EXPECT_EQ(first->key, std::nullopt);
  settle(second);
  EXPECT_FALSE(second->came);
  throughSlots();
  EXPECT_EQ(authority->evaluations, 2);
  authority->answer(Verdict::granted);
  ASSERT_TRUE(queue.runUntil([&] { return second->came; }));
  EXPECT_EQ(second->key, keyA);
  EXPECT_EQ(first->times, 1);
  EXPECT_EQ(second->times, 1);
}

TEST_F(PresenceTest, DestroyingTheStoreWithReadsPendingAnswersNothingLater) {
  shelf->put(items::key("A"), keyA);
  open();
  auto first = read("A");
  auto second = read("A");
  settle(first);
  throughSlots();
  ASSERT_EQ(authority->checks.size(), 1u);
  // Destroying Keys cancels the held check; callbacks posted after that must reach neither read.
  keys.reset();
  EXPECT_EQ(authority->cancelled.size(), 1u) << "the check under way is cancelled";
  // The cancelled verdict and any stray wait arrive after the store is gone.
  queue.drain();
  while (clock.runNext()) {
  }
  EXPECT_FALSE(first->came);
  EXPECT_FALSE(second->came);
}

TEST_F(PresenceTest, TheAppIsActivatedAgainWhenTheDialogTookItAway) {
  const struct {
    bool before, after;
    int activations;
  } cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}};
  shelf->put(items::key("A"), keyA);
  open();
  for (const auto& c : cases) {
    activated = 0;
    active = c.before;
    auto answer = read("A");
    settle(answer);
    throughSlots();
    active = c.after;
    authority->answer(Verdict::refused);
    ASSERT_TRUE(queue.runUntil([&] { return answer->came; }));
    EXPECT_EQ(activated, c.activations) << c.before << c.after;
  }
}

}  // namespace
