// The polkit backend against the stand-in authority (bramblecot-polkit) on
// a private bus that the program starts as its session bus. Each test
// starts the stand-in itself and stops it by its pid.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QMetaObject>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "account/keys.hpp"
#include "account/polkit_authority.hpp"
#include "memory_store.hpp"
#include "testing/child_process.hpp"
#include "testing/private_bus.hpp"
#include "visual/testing/event_loop_waits.hpp"

namespace {

namespace fs = std::filesystem;
using Verdict = PresenceAuthority::Verdict;

// Splits one log line at tabs; the first field is the member name that StandIn::call matches on.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

using looptest::spinUntil;

// Runs BRAMBLECOT_POLKIT_PROGRAM for one test in its own run directory, with a mode and the
// actions it should report, and reads back the calls it logged. Destroying it stops the process
// and removes the directory, so each case starts with an empty log.
class StandIn {
 public:
  StandIn(const std::string& mode, const std::vector<std::string>& actions)
      : dir_(harness::makeRunDirectory("polkit")), log_((dir_ / "calls.log").string()) {
    std::vector<std::string> args{BRAMBLECOT_POLKIT_PROGRAM, "--mode", mode, "--log", log_};
    for (const auto& action : actions) {
      args.push_back("--action");
      args.push_back(action);
    }
    // The stand-in says "ready" once it owns the authority's name.
    const harness::StartedChild started = harness::startUntilFirstLine(args, 10'000, "bramblecot-polkit");
    pid_ = started.pid;
    // Any first line other than "ready" leaves ready_ false, which is why every test asserts
    // ready() before using the bus.
    ready_ = started.firstLine == "ready";
  }
  ~StandIn() {
    harness::stopChild(pid_, 10'000);
    fs::remove_all(dir_);
  }
  bool ready() const { return ready_; }
  // Reads the whole log again on every call, so tests can poll it while the program is still
  // writing.
  std::vector<std::vector<std::string>> calls() const {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(split(line));
    return lines;
  }
  // Returns the first logged call to the member, or none; later calls to the same member are not
  // seen.
  std::optional<std::vector<std::string>> call(const std::string& member) const {
    for (auto& line : calls())
      if (!line.empty() && line[0] == member) return line;
    return std::nullopt;
  }

 private:
  fs::path dir_;
  std::string log_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// main exports the private bus as the session bus before any test runs, so every authority built
// from this address talks to that bus.
QString busAddress() { return QString::fromLocal8Bit(std::getenv("DBUS_SESSION_BUS_ADDRESS")); }

// Starts the probe and spins the event loop until its callback runs; if the spin gives up, a
// failure is recorded and none is returned.
std::optional<PresenceAuthority::Probe> probe(PolkitAuthority& authority) {
  std::optional<PresenceAuthority::Probe> answer;
  authority.probe([&](PresenceAuthority::Probe probe) { answer = std::move(probe); });
  EXPECT_TRUE(spinUntil([&] { return answer.has_value(); }));
  return answer;
}

TEST(PolkitAuthority, TheProbeNeedsTheActionRegistered) {
  const struct {
    const char* name;
    std::vector<std::string> actions;
    bool usable;
  } cases[] = {
      {"registered", {"org.example.other", PolkitAuthority::action}, true},
      {"policy file not installed", {"org.example.other"}, false},
  };
  // The probe enumerates actions and is usable only when PolkitAuthority::action is among those
  // reported; another action alone is not enough.
  for (const auto& c : cases) {
    StandIn standIn("grant", c.actions);
    ASSERT_TRUE(standIn.ready()) << c.name;
    PolkitAuthority authority(busAddress());
    EXPECT_EQ(probe(authority), PresenceAuthority::Probe(c.usable)) << c.name;
    EXPECT_TRUE(standIn.call("EnumerateActions")) << c.name;
  }
}

// The code's own waits, run when the test says.
struct HeldWaits {
  // Holds the waits Keys schedules, so a test decides when they pass.
  seams::SteppedTimeline timeline;
  // Runs queued waits one at a time until runNext finds none left, including any scheduled by a
  // wait that just ran.
  void runAll() {
    while (timeline.runNext()) {
    }
  }
};

// Reading a key over a polkit that cannot be asked, and over one that does
// not know the action, through the whole store.
class PolkitKeys {
 public:
  // Stores a 32-byte key under account A, then builds Keys over a PolkitAuthority whose probe wait
  // is held on probes, while its other waits are held by the caller's HeldWaits. Jobs Keys posts
  // are queued on the Qt event loop, so they run only while a test spins it.
  PolkitKeys(const QString& address, HeldWaits& waits) {
    shelf->put(items::key("A"), std::string(32, 'a'));
    PresenceParts parts;
    parts.authority = std::make_shared<PolkitAuthority>(address, &probes);
    parts.timeline = &waits.timeline;
    const seams::Executor post = [](seams::Job job) {
      QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
    };
    // Every error line Keys writes is kept, so tests can check that each is said only once.
    keys = std::make_unique<Keys>(
        nullptr, std::make_unique<MemoryStore>(shelf), post,
        [this](std::string_view line) { errors.emplace_back(line); }, std::move(parts));
  }
  void read() {
    // The callback sets answered even when no key comes, and sets key only when one does; callers
    // reset answered between reads.
    keys->accountKey("A", "show the code", [this](std::optional<SecretText> read) {
      answered = true;
      if (read) key = std::string(read->view());
    });
  }
  // True if the store was ever asked to read, which is how tests show that a refused or unusable
  // check never reached the key.
  bool keyWasRead() const {
    for (const auto& call : shelf->calls())
      if (call.call == MemoryShelf::Call::read) return true;
    return false;
  }

  std::shared_ptr<MemoryShelf> shelf = std::make_shared<MemoryShelf>();
  std::vector<std::string> errors;
  bool answered = false;
  std::optional<std::string> key;
  // Holds the probe's wait until the test runs it.
  seams::SteppedTimeline probes;
  std::unique_ptr<Keys> keys;
};

TEST(PolkitAuthority, APolkitThatCannotBeAskedReadsNoKey) {
  const struct {
    const char* name;
    bool bus;
    const char* standIn;  // its mode, or none
    const char* line;
  } cases[] = {
      {"no system bus", false, nullptr,
       "bramblecot: the system bus cannot be reached, so account keys cannot be read\n"},
      {"polkit absent", true, nullptr,
       "bramblecot: nobody owns org.freedesktop.PolicyKit1 on the system bus, so account keys cannot be read\n"},
      {"polkit hung", true, "hang", "bramblecot: polkit did not answer, so account keys cannot be read\n"},
  };
  // Each case makes polkit unusable in its own way: a bus address in a fresh directory where
  // nothing listens, the private bus with nobody owning the authority's name, or a program that
  // never answers. Each must answer the read with no key, never read the store, and write its own
  // line once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<StandIn> standIn;
    if (c.standIn) {
      standIn.emplace(c.standIn, std::vector<std::string>{PolkitAuthority::action});
      ASSERT_TRUE(standIn->ready());
    }
    HeldWaits waits;
    const fs::path nowhere = harness::makeRunDirectory("no-bus");
    PolkitKeys keys(c.bus ? busAddress() : QString::fromStdString("unix:path=" + (nowhere / "bus").string()), waits);
    keys.read();
    if (c.standIn) {
      // Polkit got the question and sits on it until the probe's wait ends.
      ASSERT_TRUE(spinUntil([&] { return standIn->call("EnumerateActions").has_value(); }));
      // The probe's wait sits on probes, so the read cannot finish until the test runs it; its
      // delay is PolkitAuthority::probeWait.
      ASSERT_EQ(keys.probes.pending(), 1u);
      EXPECT_EQ(keys.probes.nextDelay(), PolkitAuthority::probeWait.count());
      EXPECT_FALSE(keys.answered);
      // Running the probe wait ends the probe unanswered; runAll then lets any waits that follow
      // pass.
      ASSERT_TRUE(keys.probes.runNext());
      waits.runAll();
    }
    ASSERT_TRUE(spinUntil([&] { return keys.answered; }));
    EXPECT_EQ(keys.key, std::nullopt);
    EXPECT_FALSE(keys.keyWasRead());
    EXPECT_EQ(keys.errors, std::vector<std::string>{c.line});
    fs::remove_all(nowhere);
  }
}

TEST(PolkitAuthority, APolkitWithoutTheActionLetsKeysBeReadAndSaysSoOnce) {
  StandIn standIn("grant", {"org.example.other"});
  ASSERT_TRUE(standIn.ready());
  HeldWaits waits;
  PolkitKeys keys(busAddress(), waits);
  // Two reads: with the action unknown to polkit both get the key without any check, and the
  // unchecked line is written only once.
  for (int read = 0; read < 2; ++read) {
    keys.answered = false;
    keys.read();
    ASSERT_TRUE(spinUntil([&] { return keys.answered; }));
    EXPECT_EQ(keys.key, std::string(32, 'a'));
  }
  EXPECT_EQ(keys.errors, std::vector<std::string>{Keys::uncheckedLine});
  EXPECT_FALSE(standIn.call("CheckAuthorization"));
}

TEST(PolkitAuthority, NoAuthorityOnTheBusIsNoAnswer) {
  // No StandIn runs in this test, so nobody owns the authority's name; the probe still calls back,
  // but with an error instead of a value.
  PolkitAuthority authority(busAddress());
  const auto answer = probe(authority);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->has_value());
}

TEST(PolkitAuthority, ChecksThisConnectionForTheActionWithInteractionAllowed) {
  const struct {
    const char* mode;
    Verdict verdict;
  } cases[] = {{"grant", Verdict::granted}, {"refuse", Verdict::refused}, {"no-agent", Verdict::noAgent}};
  // For each mode the verdict must match, and the logged CheckAuthorization fields must show the
  // subject is this connection's own bus name, the action, interaction allowed and a non-empty
  // cancellation id.
  for (const auto& c : cases) {
    StandIn standIn(c.mode, {PolkitAuthority::action});
    ASSERT_TRUE(standIn.ready()) << c.mode;
    PolkitAuthority authority(busAddress());
    std::optional<Verdict> verdict;
    authority.evaluate(std::make_shared<Presence::Context>(), "show the code",
                       [&](PresenceAuthority::Checked checked) { verdict = checked.verdict; });
    ASSERT_TRUE(spinUntil([&] { return verdict.has_value(); })) << c.mode;
    EXPECT_EQ(*verdict, c.verdict) << c.mode;

    const auto line = standIn.call("CheckAuthorization");
    ASSERT_TRUE(line) << c.mode;
    ASSERT_EQ(line->size(), 7u);
    const std::string& sender = (*line)[1];
    EXPECT_EQ((*line)[2], "system-bus-name");
    EXPECT_EQ((*line)[3], sender) << "the subject is the caller's own connection";
    EXPECT_EQ((*line)[4], PolkitAuthority::action);
    EXPECT_EQ((*line)[5], "1") << "user interaction allowed";
    EXPECT_FALSE((*line)[6].empty()) << "each check can be cancelled";
  }
}

TEST(PolkitAuthority, EachContextHasItsOwnCancellationId) {
  // hold mode keeps both checks open, so their cancellation ids can be compared and one cancelled
  // while the other still waits.
  StandIn standIn("hold", {PolkitAuthority::action});
  ASSERT_TRUE(standIn.ready());
  PolkitAuthority authority(busAddress());
  const auto first = std::make_shared<Presence::Context>();
  const auto second = std::make_shared<Presence::Context>();
  std::optional<Verdict> firstVerdict, secondVerdict;
  authority.evaluate(first, "show the code", [&](PresenceAuthority::Checked c) { firstVerdict = c.verdict; });
  authority.evaluate(second, "show the code", [&](PresenceAuthority::Checked c) { secondVerdict = c.verdict; });
  ASSERT_TRUE(spinUntil([&] { return standIn.calls().size() == 2; }));
  const auto calls = standIn.calls();
  EXPECT_NE(calls[0][6], calls[1][6]);

  authority.cancel(second);
  ASSERT_TRUE(spinUntil([&] { return secondVerdict.has_value(); }));
  EXPECT_EQ(*secondVerdict, Verdict::cancelled);
  EXPECT_FALSE(firstVerdict) << "cancelling one check leaves the other";
  const auto cancel = standIn.call("CancelCheckAuthorization");
  ASSERT_TRUE(cancel);
  // The cancel names the id the second check was sent with: field 2 of the cancel line and field 6
  // of the check line.
  EXPECT_EQ((*cancel)[2], calls[1][6]);
  // The first check is cancelled too, so its verdict arrives before the test ends.
  authority.cancel(first);
  ASSERT_TRUE(spinUntil([&] { return firstVerdict.has_value(); }));
}

// A check polkit refuses, or fails with an error, says why on standard
// error: once, however often the key is asked for again.
TEST(PolkitAuthority, ARefusedOrFailedCheckSaysWhyOnce) {
  const struct {
    const char* mode;
    std::string line;
  } cases[] = {
      {"refuse", Keys::refusedLine},
      {"fail", "bramblecot: polkit answered org.freedesktop.PolicyKit1.Error.Failed, so account keys cannot be read\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    StandIn standIn(c.mode, {PolkitAuthority::action});
    ASSERT_TRUE(standIn.ready());
    HeldWaits waits;
    PolkitKeys keys(busAddress(), waits);
    // Each of the three reads reaches CheckAuthorization again, since a refusal or failure is not
    // kept, yet the error line appears only once.
    for (int retry = 0; retry < 3; ++retry) {
      keys.answered = false;
      keys.read();
      // Waits until a prompt is asking, then runs the slot waits so the check is sent to polkit.
      ASSERT_TRUE(spinUntil([&] { return keys.keys->pending().asking().has_value(); }));
      waits.runAll();
      ASSERT_TRUE(spinUntil([&] { return keys.answered; }));
      EXPECT_EQ(keys.key, std::nullopt);
    }
    std::size_t checks = 0;
    for (const auto& call : standIn.calls()) checks += !call.empty() && call[0] == "CheckAuthorization";
    EXPECT_EQ(checks, 3u);
    EXPECT_FALSE(keys.keyWasRead());
    EXPECT_EQ(keys.errors, std::vector<std::string>{c.line});
  }
}

// The whole road through the store: the prompt's view goes away while polkit
// holds the check, the cancel reaches polkit, and the read answers none.
TEST(PolkitAuthority, ClosingThePromptCancelsTheCheckAndTheReadGivesNone) {
  // hold keeps the check open at polkit until it is cancelled.
  StandIn standIn("hold", {PolkitAuthority::action});
  ASSERT_TRUE(standIn.ready());
  auto shelf = std::make_shared<MemoryShelf>();
  shelf->put(items::key("A"), std::string(32, 'a'));
  PresenceParts parts;
  parts.authority = std::make_shared<PolkitAuthority>(busAddress());
  // No prompt view attaches: the slot waits pass when the test moves on.
  seams::SteppedTimeline waits;
  parts.timeline = &waits;
  const seams::Executor post = [](seams::Job job) {
    QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
  };
  Keys keys(
      nullptr, std::make_unique<MemoryStore>(shelf), post, [](std::string_view) {}, std::move(parts));
  bool answered = false;
  std::optional<std::string> key;
  keys.accountKey("A", "show the code", [&](std::optional<SecretText> read) {
    answered = true;
    if (read) key = std::string(read->view());
  });
  ASSERT_TRUE(spinUntil([&] { return keys.pending().asking().has_value(); }));
  // Advancing by twice slotWait passes both slot waits, which sends the check to polkit.
  waits.advance(2 * Presence::Pending::slotWait);
  ASSERT_TRUE(spinUntil([&] { return standIn.call("CheckAuthorization").has_value(); }));
  ASSERT_TRUE(keys.pending().asking());
  // Detaching the asking context must cancel the check polkit holds and answer the read with no
  // key.
  keys.pending().detached(keys.pending().asking()->context);
  ASSERT_TRUE(spinUntil([&] { return answered; }));
  EXPECT_EQ(key, std::nullopt);
  const auto check = standIn.call("CheckAuthorization");
  const auto cancel = standIn.call("CancelCheckAuthorization");
  ASSERT_TRUE(cancel);
  // The cancel carries the cancellation id the check was sent with.
  EXPECT_EQ((*cancel)[2], (*check)[6]);
}

}  // namespace

// Starts a private bus and exports its address as the session bus before QCoreApplication and any
// test exist; the bus lives until main returns.
int main(int argc, char** argv) {
  harness::PrivateBus bus;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
