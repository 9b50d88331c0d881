// The account store against a real gnome-keyring-daemon on the private
// session bus that CTest starts with dbus-run-session. Each test starts the
// keeper itself in a throwaway home, with no display, so an unlock prompt
// fails at once, and stops it by its pid.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/keys.hpp"
#include "account/secret_service_store.hpp"
#include "account/store_worker.hpp"
#include "keyring_daemon.hpp"
#include "keys_waiting.hpp"
#include "support.hpp"

namespace {

using keystest::KeyringDaemon;

// Each test starts a real keyring daemon in a fresh temporary home, so nothing carries over
// between tests.
class Keyring : public ::testing::Test {
 protected:
  // The model and its store connection go before the daemon is stopped.
  void TearDown() override {
    keys.reset();
    daemon.stop();
  }

  // A fresh model over a fresh connection, its first listing answered.
  Keys& open() {
    // Any previous model is destroyed first, so the new one opens a new connection to whichever
    // daemon is running now.
    keys.reset();
    keys = std::make_unique<Keys>(nullptr, std::make_unique<SecretServiceStore>(), queue.executor(),
                                  [this](std::string_view line) { errors.emplace_back(line); });
    // Returns only after the first listing has answered, so accounts() is meaningful to the
    // caller.
    EXPECT_TRUE(queue.runUntil([&] { return keys->accountsKnown(); }));
    return *keys;
  }

  KeychainStatus keep(const std::string& id, const std::string& key) { return keystest::keep(*keys, queue, id, key); }

  // A store call of its own, through a worker as the app makes them.
  template <class Result>
  Result direct(std::function<Result(SecretStore&)> work) {
    std::optional<Result> result;
    StoreWorker worker(std::make_unique<SecretServiceStore>(), queue.executor());
    worker.run<Result>(std::move(work), [&](Result answer) { result = std::move(answer); });
    EXPECT_TRUE(queue.runUntil([&] { return result.has_value(); }));
    return std::move(*result);
  }

  std::optional<std::string> storedKey(const std::string& id) {
    auto read = direct<SecretStore::Read>([id](SecretStore& store) { return store.read(items::key(id)); });
    // Any status other than keychain::stored, such as missing or locked, reads as no key.
    if (read.status != keychain::stored) return std::nullopt;
    return std::string(read.secret.view());
  }

  linktest::TempDir home;
  KeyringDaemon daemon{home.path()};
  linktest::ManualQueue queue;
  std::unique_ptr<Keys> keys;
  std::vector<std::string> errors;
};

// Runs bramblecot-keys with the arguments; its standard output.
std::string keysTool(const std::vector<std::string>& arguments, int* exitStatus) {
  int output[2];
  if (pipe2(output, O_CLOEXEC) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(BRAMBLECOT_KEYS_PROGRAM)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(BRAMBLECOT_KEYS_PROGRAM, argv.data());
    _exit(127);
  }
  close(output[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  close(output[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return text;
}

TEST_F(Keyring, KeysOfEveryByteValueReadBackEqualAndAnotherProcessListsThem) {
  daemon.start(true);
  open();
  EXPECT_TRUE(keys->accounts().empty());
  // Eight 32-byte keys hold every byte value once, NUL among them.
  std::vector<std::string> ids;
  // Part p covers the byte values 32p to 32p+31, so the eight keys cover 0 through 255. Ids are
  // made in descending order, ACCOUNT7 first, so the sort below checks that accounts() is ordered
  // rather than in insertion order.
  for (int part = 0; part < 8; ++part) {
    std::string key;
    for (int value = part * 32; value < part * 32 + 32; ++value) key.push_back(static_cast<char>(value));
    ids.push_back("ACCOUNT" + std::to_string(7 - part));
    ASSERT_EQ(keep(ids.back(), key), keychain::stored);
    EXPECT_EQ(storedKey(ids.back()), key);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(keys->accounts(), ids);

  int status = -1;
  std::string listed;
  for (const auto& id : ids) listed += id + "\n";
  // The tool runs as a separate process and prints one id per line, in the same order as
  // accounts().
  EXPECT_EQ(keysTool({"list"}, &status), listed);
  EXPECT_EQ(status, 0);
}

TEST_F(Keyring, AKeptAccountIsListedAfterARestartWithUnlock) {
  daemon.start(true);
  open();
  ASSERT_EQ(keep("ACCOUNT1", "key one"), keychain::stored);
  daemon.stop();
  daemon.start(true);
  open();
  // The keyring files live in the temporary home, so a kept account survives the daemon restart.
  EXPECT_EQ(keys->accounts(), std::vector<std::string>{"ACCOUNT1"});
}

// The keeper restarting under a running app (an update, a crash, a new
// login): the same store reaches the new keeper at its next call.
TEST_F(Keyring, AKeeperRestartedUnderARunningStoreTakesTheNextKeep) {
  daemon.start(true);
  open();
  ASSERT_EQ(keep("ACCOUNT1", "key one"), keychain::stored);
  daemon.stop();
  // With no daemon on the bus, the status is noService rather than a hang or crash.
  EXPECT_EQ(keep("ACCOUNT2", "key two"), keychain::noService) << "while no keeper runs";
  daemon.start(true);
  EXPECT_EQ(keep("ACCOUNT2", "key two"), keychain::stored);
  // The same Keys reaches the new daemon and lists both accounts.
  EXPECT_EQ(keys->accounts(), (std::vector<std::string>{"ACCOUNT1", "ACCOUNT2"}));
  EXPECT_EQ(storedKey("ACCOUNT2"), "key two");
  // Straight from one keeper to the next, with no call between.
  daemon.stop();
  daemon.start(true);
  EXPECT_EQ(keep("ACCOUNT3", "key three"), keychain::stored);
}

TEST_F(Keyring, AKeyringLockedSinceStartGivesNoAccountsAndNoHashedIds) {
  daemon.start(true);
  open();
  ASSERT_EQ(keep("ACCOUNT1", "key one"), keychain::stored);
  daemon.stop();
  // Started without --unlock, the login keyring stays locked, and with no display the unlock
  // prompt fails.
  daemon.start(false);
  open();
  // A failed first listing still counts as known, with no accounts.
  EXPECT_TRUE(keys->accountsKnown());
  EXPECT_TRUE(keys->accounts().empty());
  // The listing saw the marker with its attributes hashed, and refused it.
  auto listing = direct<SecretStore::Listing>([](SecretStore& store) { return heldIndex(store); });
  EXPECT_EQ(listing.status, keychain::attributesHidden);
  EXPECT_TRUE(listing.accounts.empty());
}

TEST_F(Keyring, AfterALockWritesFailAndLeaveTheOldKeyAndMarkers) {
  daemon.start(true);
  open();
  ASSERT_EQ(keep("ACCOUNT1", "old key"), keychain::stored);
  // Locks the default collection over D-Bus while the daemon keeps running.
  daemon.lock();
  const KeychainStatus over = keep("ACCOUNT1", "new key");
  const KeychainStatus fresh = keep("ACCOUNT2", "new key");
  EXPECT_NE(over, keychain::stored);
  // Both failures are negative status values, whether the account was already held or new.
  EXPECT_LT(over, 0);
  EXPECT_NE(fresh, keychain::stored);
  EXPECT_LT(fresh, 0);
  EXPECT_EQ(keys->accounts(), std::vector<std::string>{"ACCOUNT1"});

  daemon.stop();
  daemon.start(true);
  open();
  EXPECT_EQ(storedKey("ACCOUNT1"), "old key");
  EXPECT_EQ(keys->accounts(), std::vector<std::string>{"ACCOUNT1"}) << "the new id got no marker";
  EXPECT_EQ(storedKey("ACCOUNT2"), std::nullopt);
}

TEST_F(Keyring, ForgettingThroughTheToolLeavesNothingListed) {
  daemon.start(true);
  open();
  ASSERT_EQ(keep("ACCOUNT1", "key one"), keychain::stored);
  int status = -1;
  // The tool removes both the marker and the key: the list comes back empty, and no key can be
  // read.
  keysTool({"forget", "ACCOUNT1"}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(keysTool({"list"}, &status), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(storedKey("ACCOUNT1"), std::nullopt);
}

TEST_F(Keyring, TheToolKeepsAFreshAccountEachTimeAndPrintsItsId) {
  daemon.start(true);
  int status = -1;
  std::vector<std::string> ids;
  for (int run = 0; run < 2; ++run) {
    // Each "keep --fresh" run prints one 32-character id and a newline. Two runs give distinct
    // ids, and each stored key is 32 bytes long.
    std::string printed = keysTool({"keep", "--fresh"}, &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(printed.ends_with("\n"));
    printed.pop_back();
    EXPECT_EQ(printed.size(), 32u);
    ids.push_back(printed);
  }
  EXPECT_NE(ids[0], ids[1]);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(keysTool({"list"}, &status), ids[0] + "\n" + ids[1] + "\n");
  // open() is called here only for its side effect; storedKey() reads through its own worker.
  open();
  for (const std::string& id : ids) {
    const auto key = storedKey(id);
    ASSERT_TRUE(key) << id;
    EXPECT_EQ(key->size(), 32u);
  }
}

TEST(KeyringDeathTest, AStoreCallOnTheMainThreadAborts) {
  // The threadsafe style re-runs the test binary in a fresh process for the death check, instead
  // of forking this one as it stands.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SecretServiceStore store;
  EXPECT_DEATH((void)store.list(items::heldService), "on the main thread");
}

}  // namespace
