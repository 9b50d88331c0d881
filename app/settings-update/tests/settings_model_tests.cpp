// The Settings pane's state and words over the in-memory account store, a
// daemon fake that holds its answers, and the in-memory settings store.

#include "settings-update/settings_model.hpp"

#include "daemon_fake.hpp"
#include "memory_store.hpp"
#include "settings-update/services.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// open() puts a held marker and a 32-byte key on the shelf for each id, then builds Keys over a
// MemoryStore on that shelf, with work run by the manual queue. The model is built only once the
// queue has let Keys learn its accounts. Unless the test supplies its own cliLinked seam, the
// default one counts disk reads and returns onDisk. told counts every notification from the
// model's watch.
class SettingsModelTest : public ::testing::Test {
 protected:
  // Opens the account store over the ids held, then the model.
  SettingsModel& open(std::vector<std::string> held, SettingsModel::Seams seams = {}) {
    for (const auto& id : held) {
      shelf->put(items::held(id), "");
      shelf->put(items::key(id), std::string(32, '\x01'));
    }
    keys = std::make_unique<Keys>(nullptr, std::make_unique<MemoryStore>(shelf), queue.executor(),
                                  [](std::string_view) {});
    // Keys learns its accounts through queued work, so the queue must run before the model reads
    // them.
    EXPECT_TRUE(queue.runUntil([&] { return keys->accountsKnown(); }));
    if (!seams.cliLinked)
      seams.cliLinked = [this] {
        ++diskReads;
        return onDisk;
      };
    model = std::make_unique<SettingsModel>(*keys, desk, defaults, seams);
    // The watch is kept in watching for as long as the fixture lives.
    watching = model->watch([this] { ++told; });
    return *model;
  }

  std::shared_ptr<MemoryShelf> shelf = std::make_shared<MemoryShelf>();
  linktest::ManualQueue queue;
  std::unique_ptr<Keys> keys;
  DaemonFake desk;
  MemoryDefaults defaults;
  std::unique_ptr<SettingsModel> model;
  Observers<>::Watch watching;
  bool onDisk = false;
  int diskReads = 0;
  int told = 0;
};

// The note has one wording for none and another for any count of one or more. The removal message
// has its own wording for exactly one account; 0, 2 and 3 all take the several-accounts sentence.
TEST(SettingsWords, NotesTitlesAndTheRemovalSentenceByAccountCount) {
  EXPECT_EQ(SettingsWords::passphraseNote(0), "This Mac holds none.");
  EXPECT_EQ(SettingsWords::passphraseNote(1), "Forget this Mac\u2019s copy and ask for one again.");
  EXPECT_EQ(SettingsWords::passphraseNote(3), SettingsWords::passphraseNote(1));
  EXPECT_EQ(SettingsWords::removeButton("ABCDE\u2026VWXYZ"), "Remove ABCDE\u2026VWXYZ from this Mac\u2026");
  EXPECT_EQ(SettingsWords::removalTitle("SHORTID"), "Remove SHORTID from this Mac?");
  const std::string tail =
      "It deletes nothing \u2014 your tunnels still exist and your passphrase still reaches them. But if your "
      "passphrase is not written down somewhere, you lose access to every tunnel bought with it, here and "
      "everywhere else. Nobody can recover it for you.";
  EXPECT_EQ(SettingsWords::removalMessage(1),
            "This Mac forgets its copy, and asks for a passphrase again before it does anything else. " + tail);
  for (const std::size_t several : {std::size_t(0), std::size_t(2), std::size_t(3)})
    EXPECT_EQ(SettingsWords::removalMessage(several),
              "This Mac forgets its copy of this passphrase and keeps the others. " + tail);
}

// The tile only changes when an answer reports success. Both early clicks therefore still see not
// installed and ask to install, and a third click after that success asks to remove.
TEST_F(SettingsModelTest, TheToolTileFollowsTheRequestThatSucceeded) {
  open({});
  EXPECT_FALSE(model->installed());
  EXPECT_EQ(model->cliTitle(), "Install bramblecot CLI");
  // Two clicks before the first answer: two installs, as the tile has not changed.
  model->toggleCli();
  model->toggleCli();
  EXPECT_EQ(desk.cliAsked, (std::vector<std::string>{"install", "install"}));
  desk.cliDone.at(0)(std::nullopt);
  EXPECT_TRUE(model->installed());
  EXPECT_EQ(model->cliTitle(), "bramblecot CLI installed");
  desk.cliDone.at(1)(std::nullopt);
  EXPECT_TRUE(model->installed()) << "a second success of the same kind leaves it installed";

  model->toggleCli();
  EXPECT_EQ(desk.cliAsked.back(), "remove");
  desk.cliDone.at(2)(std::nullopt);
  EXPECT_FALSE(model->installed());
}

// The daemon's words become refused() unchanged and installed() stays as it was, until
// clearRefused empties refused().
TEST_F(SettingsModelTest, ARefusalShowsItsWordsAndLeavesTheTile) {
  open({});
  model->toggleCli();
  desk.cliDone.at(0)("The daemon answered something else.");
  EXPECT_FALSE(model->installed());
  EXPECT_EQ(model->refused(), "The daemon answered something else.");
  model->clearRefused();
  EXPECT_EQ(model->refused(), std::nullopt);
}

// Opening reads the disk once and windowBecameKey reads it again, which makes two reads in all.
TEST_F(SettingsModelTest, TheDiskIsReadAtStartAndWheneverAWindowBecomesKey) {
  onDisk = true;
  open({});
  EXPECT_TRUE(model->installed());
  onDisk = false;  // removed outside the app
  model->windowBecameKey();
  EXPECT_FALSE(model->installed());
  EXPECT_EQ(diskReads, 2);
}

// In harness mode installed() starts false whatever onDisk says and changes only from a daemon
// answer.
TEST_F(SettingsModelTest, HarnessModeNeverReadsTheDisk) {
  onDisk = true;
  SettingsModel::Seams seams;
  seams.harness = true;
  seams.cliLinked = [this] {
    ++diskReads;
    return onDisk;
  };
  open({}, seams);
  EXPECT_FALSE(model->installed()) << "not installed in harness mode, whatever the disk holds";
  model->windowBecameKey();
  EXPECT_FALSE(model->installed());
  EXPECT_EQ(diskReads, 0);
  model->toggleCli();
  desk.cliDone.at(0)(std::nullopt);
  EXPECT_TRUE(model->installed());
}

// Cancel clears forgetting without any remove reaching the shelf. Confirm clears it at once, but
// the account leaves the list only after the queued removal runs.
TEST_F(SettingsModelTest, RemoveForgetsTheAccountAndCancelOnlyCloses) {
  open({"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"});
  ASSERT_EQ(model->accounts().size(), 2u);
  EXPECT_TRUE(model->codeAvailable());
  model->askToForget("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  EXPECT_EQ(model->forgetting(), "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  model->cancelForget();
  EXPECT_EQ(model->forgetting(), std::nullopt);
  for (const auto& call : shelf->calls()) EXPECT_NE(call.call, MemoryShelf::Call::remove) << "Cancel forgets nothing";
  EXPECT_EQ(model->accounts().size(), 2u);

  model->askToForget("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
  model->confirmForget();
  EXPECT_EQ(model->forgetting(), std::nullopt);
  EXPECT_TRUE(queue.runUntil([&] { return model->accounts().size() == 1; }));
  EXPECT_EQ(model->accounts().front(), "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
}

// With no account the code is unavailable. setGreyscale writes greyscaleKey straight away and
// notifies the watch, without waiting on the queue.
TEST_F(SettingsModelTest, NoAccountMeansNoCodeAndTheSwitchWritesAtOnce) {
  open({});
  EXPECT_FALSE(model->codeAvailable());
  EXPECT_FALSE(model->greyscale());
  const int before = told;
  model->setGreyscale(true);
  EXPECT_EQ(defaults.boolean(Services::greyscaleKey), true);
  EXPECT_TRUE(model->greyscale());
  EXPECT_GT(told, before);
  model->setShowingCode(true);
  EXPECT_TRUE(model->showingCode());
}

}  // namespace
