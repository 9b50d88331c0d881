// The account store on the in-memory store: the held index, the write order
// of keys and markers, forgetting, sessions, and what observers are told.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/keys.hpp"
#include "memory_store.hpp"
#include "keys_waiting.hpp"
#include "support.hpp"

namespace {

using Call = MemoryShelf::Call;

// Builds a string from integer byte values, so a test can include NUL and bytes above 0x7f.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text.push_back(static_cast<char>(value));
  return text;
}

// The shelf is shared and outlives every model, so a test can seed items before open(), reopen
// over the same items, and inspect the calls afterwards.
class KeysTest : public ::testing::Test {
 protected:
  // A model over the shelf as it stands, its first listing answered.
  Keys& open() {
    // The watch is set before the first listing answers, so told includes the notice of becoming
    // known: 1 for every open().
    keys = std::make_unique<Keys>(nullptr, std::make_unique<MemoryStore>(shelf), queue.executor(),
                                  [this](std::string_view line) { errors.emplace_back(line); });
    watch = keys->watch([this] { ++told; });
    EXPECT_TRUE(queue.runUntil([&] { return keys->accountsKnown(); }));
    return *keys;
  }

  KeychainStatus keep(const std::string& id, const std::string& key) { return keystest::keep(*keys, queue, id, key); }

  void forget(const std::string& id) {
    bool done = false;
    keys->forgetAccount(id, [&] { done = true; });
    EXPECT_TRUE(queue.runUntil([&] { return done; }));
  }

  // Returns the token, or std::nullopt when the store has none for that origin and account.
  std::optional<std::string> session(const std::string& origin, const std::string& id) {
    bool done = false;
    std::optional<std::string> token;
    keys->session(origin, id, [&](std::optional<SecretText> answer) {
      if (answer) token = std::string(answer->view());
      done = true;
    });
    EXPECT_TRUE(queue.runUntil([&] { return done; }));
    return token;
  }

  void keepSession(const std::string& origin, const std::string& id, const std::string& token) {
    bool done = false;
    // The SecretText is sized to the token first, then filled.
    SecretText text(token.size());
    text.text() = token;
    keys->keepSession(origin, id, std::move(text), [&] { done = true; });
    EXPECT_TRUE(queue.runUntil([&] { return done; }));
  }

  std::shared_ptr<MemoryShelf> shelf = std::make_shared<MemoryShelf>();
  linktest::ManualQueue queue;
  std::unique_ptr<Keys> keys;
  // Holding the watch keeps the observer registered; each open() replaces it.
  Observers<>::Watch watch;
  int told = 0;
  std::vector<std::string> errors;
};

TEST_F(KeysTest, AnEmptyStoreGivesNoAccountsOnceTheListingAnswers) {
  keys = std::make_unique<Keys>(nullptr, std::make_unique<MemoryStore>(shelf), queue.executor(),
                                [](std::string_view) {});
  watch = keys->watch([this] { ++told; });
  EXPECT_FALSE(keys->accountsKnown()) << "nothing is known before the first listing answers";
  ASSERT_TRUE(queue.runUntil([&] { return keys->accountsKnown(); }));
  EXPECT_TRUE(keys->accounts().empty());
  EXPECT_EQ(told, 1) << "becoming known is a change, even with no accounts";
}

TEST_F(KeysTest, AccountsAreTheMarkersInByteOrderWhetherOrNotAKeyIsThere) {
  shelf->put(items::held("b"), "");
  shelf->put(items::held("B"), "");
  shelf->put(items::held("a"), "");
  shelf->put(items::key("b"), "key");
  // A key without a marker is not held; a marker without a key is.
  shelf->put(items::key("lonely"), "key");
  open();
  // Only markers make an account: "lonely" has a key but no marker and is left out. Byte order
  // puts "B" (0x42) before "a" (0x61) before "b".
  EXPECT_EQ(keys->accounts(), (std::vector<std::string>{"B", "a", "b"}));
}

TEST_F(KeysTest, KeepingStoresTheKeyBytesThenTheMarker) {
  open();
  // Includes NUL and high bytes, to check they are stored as raw bytes.
  const std::string key = bytes({0, 1, 0xff, 0, 0x7f, 0x80, 0});
  EXPECT_EQ(keep("ID1", key), keychain::stored);
  EXPECT_EQ(shelf->secret(items::key("ID1")), key);
  EXPECT_EQ(shelf->secret(items::held("ID1")), "");
  EXPECT_EQ(keys->accounts(), std::vector<std::string>{"ID1"});
  // Two notices: the first listing, then the new account.
  EXPECT_EQ(told, 2);

  // Written in place, key first: nothing is deleted on the way.
  std::vector<std::pair<Call, KeychainItem>> writes;
  for (const auto& call : shelf->calls())
    if (call.call == Call::keep || call.call == Call::remove) writes.emplace_back(call.call, call.item);
  EXPECT_EQ(writes, (std::vector<std::pair<Call, KeychainItem>>{{Call::keep, items::key("ID1")},
                                                                {Call::keep, items::held("ID1")}}));
}

TEST_F(KeysTest, KeepingAgainReplacesTheKeyLeavesOneMarkerAndTellsNoOne) {
  open();
  ASSERT_EQ(keep("ID1", "first"), keychain::stored);
  const int before = told;
  EXPECT_EQ(keep("ID1", "second"), keychain::stored);
  EXPECT_EQ(shelf->secret(items::key("ID1")), "second");
  int markers = 0;
  for (const auto& item : shelf->items()) markers += item.service == items::heldService;
  EXPECT_EQ(markers, 1);
  // Re-keeping an existing id leaves the account list equal, so observers are not told.
  EXPECT_EQ(told, before) << "the list did not change";
}

TEST_F(KeysTest, TheCallerMayWipeItsKeyAsSoonAsTheCallReturns) {
  open();
  std::string key = "the key bytes";
  std::optional<KeychainStatus> status;
  keys->keepAccount("ID1", keystest::bytesOf(key), [&](KeychainStatus answer) { status = answer; });
  // Overwrites the caller's buffer right after keepAccount() returns. The shelf must still receive
  // the original bytes, as the check below requires.
  key.assign(key.size(), '\0');
  ASSERT_TRUE(queue.runUntil([&] { return status.has_value(); }));
  EXPECT_EQ(shelf->secret(items::key("ID1")), "the key bytes");
}

TEST_F(KeysTest, AFailedWriteLeavesTheOldKeyAndMarkerAsTheyWere) {
  struct Case {
    const char* what;
    bool held;             // the account was held before
    bool failMarker;       // the key's write goes through, the marker's fails
    const char* keyAfter;  // nullptr: no key
  };
  const std::vector<Case> cases{
      {"the key's write fails over a held account", true, false, "old"},
      {"the key's write fails for a new account", false, false, nullptr},
      {"the marker's write fails for a new account", false, true, "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    shelf = std::make_shared<MemoryShelf>();
    if (c.held) {
      shelf->put(items::key("ID1"), "old");
      shelf->put(items::held("ID1"), "");
    }
    open();
    const auto before = keys->accounts();
    // Makes the next keep on the key item, or on the marker item, fail with unlockDismissed.
    shelf->failNext(Call::keep, keychain::unlockDismissed, c.failMarker ? items::held("ID1") : items::key("ID1"));
    // A key without its marker is not held, so the keeping did not succeed.
    EXPECT_EQ(keep("ID1", "new"), keychain::unlockDismissed);
    // Third case traced: the key's write puts "new" in place, then the marker's write fails. The
    // key stays as "new", no marker exists, and the account is not listed.
    EXPECT_EQ(shelf->secret(items::key("ID1")), c.keyAfter ? std::optional<std::string>(c.keyAfter) : std::nullopt);
    EXPECT_EQ(shelf->secret(items::held("ID1")).has_value(), c.held);
    EXPECT_EQ(keys->accounts(), before);
  }
}

TEST_F(KeysTest, ALockedStoreRefusesWritesAndAFailedListingLeavesTheAccounts) {
  shelf->put(items::key("ID1"), "old");
  shelf->put(items::held("ID1"), "");
  open();
  ASSERT_EQ(keys->accounts(), std::vector<std::string>{"ID1"});
  const int before = told;
  // Every later call fails with this status, including the listing that follows each keep.
  shelf->lock(keychain::unlockDismissed);
  EXPECT_EQ(keep("ID1", "new"), keychain::unlockDismissed);
  EXPECT_EQ(keep("ID2", "new"), keychain::unlockDismissed);
  EXPECT_EQ(keys->accounts(), std::vector<std::string>{"ID1"}) << "the listing failed; the accounts stay";
  EXPECT_EQ(told, before);
  EXPECT_EQ(shelf->secret(items::key("ID1")), "old");
  EXPECT_FALSE(shelf->secret(items::held("ID2")));
}

TEST_F(KeysTest, AFirstListingThatFailsIsKnownAndEmpty) {
  shelf->put(items::held("ID1"), "");
  shelf->lock(keychain::unlockDismissed);
  open();
  EXPECT_TRUE(keys->accountsKnown());
  // A first listing that fails still makes the accounts known, with an empty list, and tells once.
  EXPECT_TRUE(keys->accounts().empty());
  EXPECT_EQ(told, 1);
}

TEST_F(KeysTest, ForgettingClearsEverySessionOfTheAccountThenTheKeyThenTheMarker) {
  shelf->put(items::key("AB"), "key");
  shelf->put(items::held("AB"), "");
  shelf->put(items::held("XAB"), "");
  shelf->put(items::session("https://one.example", "AB"), "t1");
  shelf->put(items::session("https://two.example:8443", "AB"), "t2");
  // Another account whose id ends the same way keeps its session.
  shelf->put(items::session("https://one.example", "XAB"), "t3");
  open();
  forget("AB");
  std::vector<KeychainItem> removed;
  for (const auto& call : shelf->calls())
    if (call.call == Call::remove) removed.push_back(call.item);
  // Removals run in this order: every session of the account, then its key, then its marker. XAB
  // ends in "AB" but its marker and session stay.
  EXPECT_EQ(removed, (std::vector<KeychainItem>{items::session("https://one.example", "AB"),
                                                items::session("https://two.example:8443", "AB"), items::key("AB"),
                                                items::held("AB")}));
  EXPECT_EQ(shelf->items(),
            (std::vector<KeychainItem>{items::held("XAB"), items::session("https://one.example", "XAB")}));
  EXPECT_EQ(keys->accounts(), std::vector<std::string>{"XAB"});
  EXPECT_TRUE(errors.empty());
}

TEST_F(KeysTest, OnlyAKeyThatCouldNotBeDeletedIsNamedOnStandardError) {
  struct Case {
    // With no status given, the store's own answer is used; otherwise the next removal of the key
    // fails with that status.
    std::optional<KeychainStatus> keyDelete;  // none: the store's own answer
    bool keyThere;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases{
      {std::nullopt, true, {}},
      {std::nullopt, false, {}},  // forgetting an absent key stays quiet
      {keychain::failed, true, {"bramblecot: forgetting the key for ID1: -25293\n"}},
      {keychain::unlockDismissed, true, {"bramblecot: forgetting the key for ID1: -128\n"}},
  };
  for (const auto& c : cases) {
    shelf = std::make_shared<MemoryShelf>();
    errors.clear();
    if (c.keyThere) shelf->put(items::key("ID1"), "key");
    shelf->put(items::held("ID1"), "");
    open();
    if (c.keyDelete) shelf->failNext(Call::remove, *c.keyDelete, items::key("ID1"));
    forget("ID1");
    // A line goes to the error sink only when removing the key fails, and it carries the failing
    // status value. Removing an absent key prints nothing.
    EXPECT_EQ(errors, c.said);
    // The marker is removed even when the key's removal failed, so the account disappears either
    // way.
    EXPECT_TRUE(keys->accounts().empty()) << "the marker goes either way";
  }
}

TEST_F(KeysTest, ASessionIsTheTokenOfItsOwnOriginAndAccount) {
  open();
  keepSession("https://one.example", "ID1", "token-one");
  keepSession("https://one.example", "ID1", "token-newer");
  // A second keepSession for the same origin and account replaces the token.
  EXPECT_EQ(session("https://one.example", "ID1"), "token-newer");
  EXPECT_EQ(session("https://two.example", "ID1"), std::nullopt);
  EXPECT_EQ(session("https://one.example", "ID2"), std::nullopt);

  // A token that is not UTF-8 reads as none.
  shelf->put(items::session("https://bad.example", "ID1"), bytes({'a', 0xc3}));
  // The stored bytes 'a' 0xc3 end partway through a UTF-8 sequence, so the lookup gives
  // std::nullopt.
  EXPECT_EQ(session("https://bad.example", "ID1"), std::nullopt);

  bool done = false;
  keys->forgetSession("https://one.example", "ID1", [&] { done = true; });
  ASSERT_TRUE(queue.runUntil([&] { return done; }));
  EXPECT_EQ(session("https://one.example", "ID1"), std::nullopt);
  // Keeping, reading and forgetting sessions never changes the account list, so told stays at the
  // first listing's 1.
  EXPECT_EQ(told, 1) << "sessions are not accounts";
}

TEST_F(KeysTest, ARebuildThatChangedNothingTellsNoOne) {
  shelf->put(items::held("ID1"), "");
  open();
  ASSERT_EQ(told, 1);
  // Forgetting an absent id, and re-keeping a held one, leave the list equal, so nothing is told.
  // Forgetting ID1 shrinks the list and tells once more.
  forget("ABSENT");
  EXPECT_EQ(keep("ID1", "key"), keychain::stored);
  EXPECT_EQ(told, 1);
  forget("ID1");
  EXPECT_EQ(told, 2);
}

TEST_F(KeysTest, NoStoreCallRunsOnTheCallersThread) {
  open();
  ASSERT_EQ(keep("ID1", "key"), keychain::stored);
  keepSession("o", "ID1", "t");
  (void)session("o", "ID1");
  forget("ID1");
  ASSERT_FALSE(shelf->calls().empty());
  // The shelf records the thread of each call, and none of them may be the test's own thread.
  for (const auto& call : shelf->calls()) EXPECT_NE(call.thread, std::this_thread::get_id());
}

TEST_F(KeysTest, AnswersNotYetRunWhenTheModelGoesAreDropped) {
  open();
  bool answered = false;
  const std::string key = "key";
  keys->keepAccount("ID1", keystest::bytesOf(key), [&](KeychainStatus) { answered = true; });
  // Whether the write has run, is running or was dropped, its answer never
  // reaches a model that is gone.
  keys.reset();
  queue.drain();
  EXPECT_FALSE(answered);
}

}  // namespace
