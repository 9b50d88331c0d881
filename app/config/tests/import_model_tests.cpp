/*
 * Drives ImportModel on its own against the hand-run FakeKeeper. Each key, keep and material
 * answer comes only when a test gives it, so order and late answers can be staged. The tests go
 * through four flows: the scanner's unlock and rows, pasted links and their timed refusals, files
 * and links offered by the store, and drafts of a new tunnel. Results are read from the model's
 * `showing`, `failure` and rows, and from the store's queues and log.
 */
#include <gtest/gtest.h>

#include "account/ident.hpp"
#include "config/import_model.hpp"
#include "fake_keeper.hpp"

namespace {

using namespace importing;

struct Panel : ::testing::Test {
  FakeKeeper store;
  Motion::SteppedTimeline timeline;
  ImportModel::Board board;
  std::vector<std::string> kept;
  int closed = 0;
  // Read by the id-minting callable each time it is called. Tests change it between saves, and
  // resetting it makes minting fail.
  std::optional<std::string> nextId = "MINTEDIDMINTEDIDMINTEDID00";
  std::shared_ptr<ImportModel> model;

  void SetUp() override {
    store.held = {account};
    store.keys[account] = keyOf(7);
    // The fourth callable returns 42; the model reports that value as its walk. The fifth callable
    // mints ids from `nextId`.
    model = ImportModel::make({store, "this Mac", [this](const std::string& id) { kept.push_back(id); },
                               [this] { ++closed; }, true, timeline, [this](auto take) { take(board); },
                               [] { return 42u; }, [this] { return nextId; }});
  }

  std::vector<std::string> rowWords() const {
    std::vector<std::string> out;
    // For example, "Office: Not added: Name taken" for a refused row, and just "Office" for a kept
    // one.
    for (const auto& row : model->shownRows()) out.push_back(row.name + (row.why ? ": " + *row.why : ""));
    return out;
  }
};

// ---- the scanner -----------------------------------------------------------

TEST_F(Panel, NoAccountShowsTheCameraAtOnceAndEveryLinkIsACodeNotHeld) {
  // With no account held, no key is asked and the camera shows at once. Every link becomes a
  // refused row named A code.
  store.held.clear();
  model->openScanner();
  EXPECT_EQ(model->showing(), ImportModel::Showing::camera);
  EXPECT_TRUE(store.asks.empty());
  model->read(linkText(configText("ID1")));
  EXPECT_EQ(rowWords(), std::vector<std::string>{
                            "A code: This code belongs to a recovery passphrase this Mac does not hold. Enter that "
                            "passphrase first, then try again."});
  EXPECT_EQ(model->bottomTitle(), "Done");
}

TEST_F(Panel, WithAnAccountTheScannerUnlocksFirstAndARefusedKeyClosesIt) {
  model->openScanner();
  EXPECT_EQ(model->showing(), ImportModel::Showing::unlocking);
  // The walk reported while unlocking is the fixture's 42. The key request names the held account
  // and says why it is wanted.
  EXPECT_EQ(model->unlockingWalk(), 42u);
  ASSERT_EQ(store.asks.size(), 1u);
  EXPECT_EQ(store.asks.front().id, account);
  EXPECT_EQ(store.asks.front().reason, "read a tunnel's code");
  store.answerKey(false);
  EXPECT_FALSE(model->scanning());
  EXPECT_EQ(model->failure(), "This Mac would not hand over the key.");
}

TEST_F(Panel, AGivenKeyShowsTheCamera) {
  model->openScanner();
  store.answerKey();
  EXPECT_EQ(model->showing(), ImportModel::Showing::camera);
  EXPECT_FALSE(model->failure());
}

TEST_F(Panel, AKeyAnsweredAfterTheScannerClosedChangesNothing) {
  model->openScanner();
  // Closing the scanner before the key arrives makes the late refusal change nothing.
  model->pressScanCard();
  store.answerKey(false);
  EXPECT_FALSE(model->failure());
  EXPECT_EQ(model->showing(), ImportModel::Showing::choices);
}

TEST_F(Panel, OnlyTheFirstCharacterOfTheDeviceWordIsCapitalised) {
  const struct {
    std::string device, spoken;
  } cases[] = {{"this Mac", "This Mac"}, {"this mac", "This mac"}, {"éte PC", "Éte PC"}, {"", ""}};
  for (const auto& c : cases) {
    // These panels get empty kept, close and board callbacks; none of those is invoked here.
    auto other = ImportModel::make({store, c.device, {}, {}, true, timeline, {}});
    EXPECT_EQ(other->spokenDevice(), c.spoken);
  }
}

TEST_F(Panel, TheSameLinkOrPlainTextReadTwiceGivesOneRow) {
  model->openScanner();
  store.answerKey();
  const std::string link = linkText(configText("ID1", "Office"));
  model->read(link);
  // Opening the link asks for a key a second time, separate from the scanner's unlock. Reading the
  // same link again, or a plain config twice, gives no second keep.
  store.answerKey();
  store.answerKeep();
  model->read(link);
  const std::string plain = configText("ID2", "Home");
  model->read(plain);
  model->read(plain);
  ASSERT_EQ(store.keeps.size(), 1u);
  store.answerKeep();
  EXPECT_EQ(rowWords(), (std::vector<std::string>{"Office", "Home"}));
  EXPECT_EQ(kept, (std::vector<std::string>{"ID1", "ID2"}));
}

TEST_F(Panel, ALinkReadWhileAnotherOpensIsTakenWhenReadAgain) {
  model->openScanner();
  store.answerKey();
  const std::string first = linkText(configText("ID1", "One"));
  const std::string second = linkText(configText("ID2", "Two"));
  model->read(first);
  // A link read while another opens is dropped, not queued: only one key request waits. Reading it
  // again after the first has opened is what takes it.
  model->read(second);  // the first still opens
  EXPECT_EQ(store.asks.size(), 1u);
  store.answerKey();
  model->read(second);
  store.answerKey();
  store.answerKeep();
  store.answerKeep();
  EXPECT_EQ(rowWords(), (std::vector<std::string>{"One", "Two"}));
}

TEST_F(Panel, APlainConfigIsTakenWhileALinkOpens) {
  model->openScanner();
  store.answerKey();
  model->read(linkText(configText("ID1", "Linked")));
  // A plain config needs no key, so it goes straight to a keep while the link still opens.
  EXPECT_TRUE(model->opening());
  model->read(configText("ID2", "Plain"));
  ASSERT_EQ(store.keeps.size(), 1u);
  EXPECT_EQ(store.keeps.front().config.id, "ID2");
}

TEST_F(Panel, ScannedLinkFailuresAreWordedInTheirRow) {
  const struct {
    std::string link;
    bool keyGiven;
    std::string why;
  } cases[] = {
      {linkText(configText("ID1")), false, "This Mac would not hand over the key."},
      {linkText(configText("ID2"), account, keyOf(9)), true,
       "This code did not open. Show it again on the Mac and rescan."},
      {linkText("[Interface]\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n[Peer]\nPublicKey = "
                "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"),
       true, "This code was made by an older Bramblecot. Update the desktop app, then show the code again."},
      {linkText("just some words"), true, "It opened, but what was inside is not a WireGuard config."},
  };
  model->openScanner();
  store.answerKey();
  for (const auto& c : cases) {
    model->read(c.link);
    store.answerKey(c.keyGiven);
    ASSERT_FALSE(model->added().empty());
    EXPECT_EQ(model->added().back().name, "A code");
    EXPECT_EQ(model->added().back().why, c.why);
    // A refused code stays seen: showing it again does nothing.
    model->read(c.link);
    EXPECT_TRUE(store.asks.empty());
  }
}

TEST_F(Panel, AKeepRefusedNamesTheTunnel) {
  model->openScanner();
  store.answerKey();
  model->read(configText("ID1", "Office"));
  store.answerKeep("Name taken");
  // The keep's refusal is appended after the tunnel's name and "Not added: ", and nothing is
  // reported as kept.
  EXPECT_EQ(rowWords(), std::vector<std::string>{"Office: Not added: Name taken"});
  EXPECT_TRUE(kept.empty());
}

// A config named by a million letters: its row shows their start; the
// store keeps the config with its whole name.
TEST_F(Panel, ARowShowsTheStartOfALongName) {
  const std::string million(1'000'000, 'm');
  model->openScanner();
  store.answerKey();
  model->read(configText("ID1", million));
  ASSERT_EQ(store.keeps.size(), 1u);
  EXPECT_EQ(store.keeps.front().config.label, million);
  store.answerKeep(std::nullopt);
  // The row shows 127 letters and an ellipsis, 128 characters in all. The store's copy keeps all
  // one million.
  EXPECT_EQ(rowWords(), std::vector<std::string>{std::string(127, 'm') + "\u2026"});
}

TEST_F(Panel, APlainScannedConfigArrivesWithoutItsPolicy) {
  model->openScanner();
  store.answerKey();
  for (const std::string word : {"yes", "true"}) {
    // Both "yes" and "true" are tried. In each case the policy lines are removed from the text, no
    // policy is set, and the id is kept.
    model->read(configText("ID-" + word, "Open", "# AutoOn = " + word + "\n# ExceptOn = Cafe\n"));
    ASSERT_FALSE(store.keeps.empty());
    const TunnelConfig& config = store.keeps.back().config;
    EXPECT_FALSE(config.policy);
    EXPECT_EQ(config.text.find("AutoOn"), std::string::npos);
    EXPECT_EQ(config.text.find("ExceptOn"), std::string::npos);
    EXPECT_EQ(config.id, "ID-" + word);
  }
}

TEST_F(Panel, ASealedLinkKeepsItsPolicy) {
  model->openScanner();
  store.answerKey();
  model->read(linkText(configText("ID1", "Open", "# AutoOn = yes\n")));
  store.answerKey();
  ASSERT_EQ(store.keeps.size(), 1u);
  // A sealed link's AutoOn line becomes a policy with autoOn set.
  ASSERT_TRUE(store.keeps.front().config.policy);
  EXPECT_TRUE(store.keeps.front().config.policy->autoOn);
}

TEST_F(Panel, ShownRowsKeepEveryRefusalAndTheLastTwoKept) {
  const struct {
    std::string pattern;  // k kept, r refused, oldest first
    std::vector<std::string> shown;
    std::string hidden;
  } cases[] = {
      {"kkrkk", {"r", "k4", "k5"}, "2 more tunnels kept"},
      {"kkkrkk", {"r", "k5", "k6"}, "3 more tunnels kept"},
      {"kkkkkk", {"k5", "k6"}, "4 more tunnels kept"},
      {"kkk", {"k2", "k3"}, "1 more tunnel kept"},
      {"rkrk", {"r", "k2", "r", "k4"}, ""},
  };
  for (const auto& c : cases) {
    // A fresh panel for each case, unlocked with its own key answer; rows and counts start from
    // nothing.
    auto panel = ImportModel::make({store, "this Mac", {}, {}, true, timeline, {}});
    panel->openScanner();
    store.answerKey();
    int n = 0;
    for (char kind : c.pattern) {
      ++n;
      const std::string name = kind == 'k' ? "k" + std::to_string(n) : "r";
      // The id joins the read's number and the pattern, so each case reads configs with their own
      // ids.
      panel->read(configText("ID" + std::to_string(n) + c.pattern, name));
      // Every read is kept or refused at once, so rows are added in pattern order.
      store.answerKeep(kind == 'k' ? std::nullopt : std::optional<std::string>("no"));
    }
    std::vector<std::string> names;
    for (const auto& row : panel->shownRows()) names.push_back(row.name);
    EXPECT_EQ(names, c.shown) << c.pattern;
    EXPECT_EQ(panel->hiddenLine(), c.hidden) << c.pattern;
  }
}

TEST_F(Panel, ACameraCodeIsAcceptedOnlyAsALinkOrAPlainConfig) {
  EXPECT_TRUE(model->accepts(linkText(configText("ID1"))));
  // Text under the link scheme with an account and a sealed part is accepted even though that part
  // would not open.
  EXPECT_TRUE(model->accepts("bramblecot-harness://import/v2/" + std::string(account) + "/ABC"));
  EXPECT_TRUE(model->accepts(configText("ID1")));
  EXPECT_FALSE(model->accepts("https://example.com"));
  // A URL under another scheme is refused, and so is a config with no [Interface] section.
  EXPECT_FALSE(model->accepts("[Peer]\nPublicKey = x\n"));
}

// ---- pasting ---------------------------------------------------------------

TEST_F(Panel, ALowerCaseLinkWithSpacesInsidePastes) {
  const std::string link = linkText(configText("ID1", "Office"));
  std::string messy;
  for (std::size_t i = 0; i < link.size(); ++i) {
    messy += static_cast<char>(std::tolower(static_cast<unsigned char>(link[i])));
    // Lower-cases the link and adds a space after every 20th character, or a newline after every
    // 40th. For example, index 19 gets a space and index 39 a newline.
    if (i % 20 == 19) messy += i % 40 == 39 ? "\n" : " ";
  }
  // Whitespace around the link is trimmed off. Whitespace inside it is kept in `link()` and does
  // not stop it opening.
  board = "  \n" + messy + "\t\n";
  model->takePasted();
  EXPECT_EQ(model->link(), messy);
  EXPECT_EQ(model->showing(), ImportModel::Showing::linkInHand);
  EXPECT_TRUE(model->opening());
  store.answerKey();
  ASSERT_TRUE(model->opened());
  EXPECT_EQ(model->opened()->id, "ID1");
  EXPECT_FALSE(model->failure());
}

TEST_F(Panel, APasteRefusalStaysFiveSecondsFromEachNewValue) {
  const struct {
    ImportModel::Board board;
    std::string refused;
  } cases[] = {{std::nullopt, "Nothing to paste"},
               {" \n\t", "Nothing to paste"},
               {"hello", "That is not a tunnel link"},
               {std::unexpected("The copied text could not be read"), "The copied text could not be read"}};
  // Covers an empty board, a board holding only whitespace, text that is not a link, and an
  // unreadable board. Each case gives its own refusal title.
  for (const auto& c : cases) {
    board = c.board;
    model->takePasted();
    EXPECT_EQ(model->refused(), c.refused);
    EXPECT_EQ(model->pasteTitle(), c.refused);
    EXPECT_EQ(model->pasteNote(), "Copy the link under the code in the desktop app, then press again.");
    // The timeline keeps running across cases; each paste restarts the five seconds. 4.9 seconds
    // in, the refusal stands; 5.1 seconds in, it is gone.
    timeline.advance(4.9);
    EXPECT_TRUE(model->refused());
    timeline.advance(0.2);
    EXPECT_FALSE(model->refused());
    EXPECT_EQ(model->pasteTitle(), "Click to paste the link");
  }
}

TEST_F(Panel, ARefusalIsClearedAtOnceWhenThePasteCardLeaves) {
  board = "hello";
  model->takePasted();
  // Opening the scanner clears the refusal at once, and closing the scanner does not bring it
  // back.
  model->openScanner();
  EXPECT_FALSE(model->refused());
  model->pressScanCard();
  EXPECT_FALSE(model->refused());
}

TEST_F(Panel, AHeldLinkWithAnAccountNotHeldSaysSoOnTheFailureLine) {
  // The link's account is not held, so the failure is set and nothing is opened or asked.
  board = linkText(configText("ID1"), otherAccount);
  model->takePasted();
  EXPECT_EQ(model->failure(),
            "This code belongs to a recovery passphrase this Mac does not hold. Enter that passphrase first, then try "
            "again.");
  EXPECT_FALSE(model->opening());
}

TEST_F(Panel, ClosingTheReadCardWhileOpeningDropsTheResult) {
  board = linkText(configText("ID1"));
  model->takePasted();
  // Clearing the hand while the link opens makes the late answer leave no failure and no result.
  model->clearHand();
  store.answerKey(false);
  EXPECT_FALSE(model->failure());
  EXPECT_FALSE(model->opened());
  EXPECT_EQ(model->showing(), ImportModel::Showing::choices);
}

TEST_F(Panel, AResultForAnotherLinkInHandIsDropped) {
  board = linkText(configText("ID1"));
  model->takePasted();
  model->clearHand();
  board = linkText(configText("ID2"));
  model->takePasted();
  // FakeKeeper answers the oldest request first. The first link's answer arrives after the second
  // link replaced it, so it is ignored.
  store.answerKey();  // the first link's answer
  EXPECT_FALSE(model->opened());
  store.answerKey();
  ASSERT_TRUE(model->opened());
  EXPECT_EQ(model->opened()->id, "ID2");
}

TEST_F(Panel, SavingKeepsCallsKeptThenClosesAndARefusalStays) {
  board = linkText(configText("ID1"));
  model->takePasted();
  store.answerKey();
  model->save();
  store.answerKeep("The daemon is not answering.");
  // A keep refusal gets the "Not added: " prefix. The link stays in hand and the panel stays open,
  // so saving again can succeed.
  EXPECT_EQ(model->failure(), "Not added: The daemon is not answering.");
  EXPECT_EQ(model->showing(), ImportModel::Showing::linkInHand);
  EXPECT_EQ(closed, 0);
  model->save();
  store.answerKeep();
  EXPECT_EQ(kept, std::vector<std::string>{"ID1"});
  EXPECT_EQ(closed, 1);
}

TEST_F(Panel, ASecondSaveWhileTheFirstWaitsDoesNothing) {
  board = linkText(configText("ID1"));
  model->takePasted();
  store.answerKey();
  model->save();
  // `keeping` holds from the save until the keep's answer; saving again in that time adds nothing.
  EXPECT_TRUE(model->keeping());
  model->save();
  EXPECT_EQ(store.keeps.size(), 1u);
  store.answerKeep();
  EXPECT_FALSE(model->keeping());
}

TEST_F(Panel, AKeepAnsweredAfterThePanelWentStillCallsKept) {
  board = linkText(configText("ID1"));
  model->takePasted();
  store.answerKey();
  model->save();
  model->disappear();
  // Dropping the model before the keep answers still reports the kept id; the keep's callback
  // outlives the panel.
  model.reset();
  store.answerKeep();
  EXPECT_EQ(kept, std::vector<std::string>{"ID1"});
}

// ---- offers ----------------------------------------------------------------

TEST_F(Panel, AnOfferedFileIsTakenBeforeALinkWhichWaits) {
  const TunnelConfig file = *TunnelConfig::read(configText("FILE", "From disk"));
  store.file = file;
  store.link = linkOf(linkText(configText("ID1")));
  // With both offered, the file is taken and removed from the store. The link stays offered and no
  // key is asked.
  model->appear();
  EXPECT_EQ(model->showing(), ImportModel::Showing::fileInHand);
  EXPECT_EQ(model->readTitle(), "File read");
  EXPECT_EQ(model->opened(), file);
  EXPECT_FALSE(store.file);
  EXPECT_TRUE(store.link);
  EXPECT_TRUE(store.asks.empty());
}

TEST_F(Panel, AnOfferedFileReplacesALinkInHandAndStaysSavable) {
  board = linkText(configText("ID1"));
  model->appear();
  model->takePasted();
  store.answerKey();
  const TunnelConfig file = *TunnelConfig::read(configText("FILE", "From disk"));
  // A file offered while a link is opened replaces it: the link is emptied and the file is what
  // save keeps.
  store.setOfferedConfig(file);
  EXPECT_TRUE(model->link().empty());
  EXPECT_EQ(model->opened(), file);
  EXPECT_TRUE(model->fromFile());
  model->save();
  ASSERT_EQ(store.keeps.size(), 1u);
  EXPECT_EQ(store.keeps.front().config.id, "FILE");
  store.answerKeep();
  EXPECT_EQ(kept, std::vector<std::string>{"FILE"});
  EXPECT_EQ(closed, 1);
}

TEST_F(Panel, AnOfferedLinkIsWrittenOutAndUnsealed) {
  model->appear();
  const ImportLink link = linkOf(linkText(configText("ID1")));
  store.setOffered(link);
  // The offered link is written out as scheme/account/sealed, removed from the store, and opened
  // with the key.
  EXPECT_EQ(model->link(), std::string(ImportLink::scheme) + "/" + link.account + "/" + link.sealed);
  EXPECT_FALSE(store.link);
  EXPECT_FALSE(model->fromFile());
  store.answerKey();
  ASSERT_TRUE(model->opened());
}

TEST_F(Panel, OffersAreNotTakenBeforeThePanelAppearsNorAfterItWent) {
  // Offers are taken only between appear and disappear. The file waits until appear, and a link
  // offered after disappear stays in the store.
  store.setOfferedConfig(*TunnelConfig::read(configText("FILE")));
  EXPECT_FALSE(model->opened());
  model->appear();
  EXPECT_TRUE(model->opened());
  model->disappear();
  store.setOffered(linkOf(linkText(configText("ID1"))));
  EXPECT_TRUE(store.link);
}

TEST_F(Panel, TheReadCardCloseButtonPutsTheFileAway) {
  store.file = *TunnelConfig::read(configText("FILE"));
  model->appear();
  EXPECT_TRUE(model->held());
  // Clearing the hand puts the file away, and nothing is held afterwards.
  model->clearHand();
  EXPECT_FALSE(model->fromFile());
  EXPECT_FALSE(model->opened());
  EXPECT_FALSE(model->held());
}

TEST_F(Panel, TheScanCardIsDeadWhileAnythingIsHeld) {
  store.file = *TunnelConfig::read(configText("FILE"));
  model->appear();
  // Pressing the scan card while a file is held does not open the scanner.
  model->pressScanCard();
  EXPECT_FALSE(model->scanning());
}

// ---- a new self-managed tunnel ---------------------------------------------

TEST_F(Panel, MakingAsksMaterialMintAndNameInOrderAndIdsOnlyTheLocalText) {
  model->makeTunnel();
  EXPECT_TRUE(model->making());
  EXPECT_EQ(model->makingWalk(), 42u);
  // While the material request waits, a second press adds no second request.
  model->makeTunnel();  // ignored while making
  ASSERT_EQ(store.materials.size(), 1u);
  store.materials.front()(material());
  // The store's log shows material asked first and the offered name afterwards. Minting an id is
  // not a store call, so it is not logged.
  EXPECT_EQ(store.log, (std::vector<std::string>{"material", "offeredName"}));
  ASSERT_TRUE(model->drafting());
  EXPECT_FALSE(model->making());
  EXPECT_EQ(model->drafting()->side, ImportModel::Side::local);
  // Only the local half carries the minted id. The far half carries none, and its comment names
  // the store's offered name, wg0.
  EXPECT_EQ(Ident::read(model->drafting()->local), "MINTEDIDMINTEDIDMINTEDID00");
  EXPECT_FALSE(Ident::read(model->drafting()->remote));
  EXPECT_NE(model->drafting()->remote.find("# The far side of wg0."), std::string::npos);
  EXPECT_EQ(model->showing(), ImportModel::Showing::draft);
  EXPECT_TRUE(model->held());
}

TEST_F(Panel, MakingFailuresLeaveNoDraft) {
  model->makeTunnel();
  store.materials.front()(std::nullopt);
  // The answered callback stays in the deque because front() does not pop it. Clearing the deque
  // lets front() below reach the new request.
  store.materials.clear();
  EXPECT_EQ(model->failure(), "This Mac could not make a keypair.");
  EXPECT_FALSE(model->making());
  nextId.reset();
  // Starting again clears the old failure. With `nextId` reset, minting fails after the material
  // arrives, and no draft is made.
  model->makeTunnel();
  EXPECT_FALSE(model->failure());
  store.materials.front()(material());
  EXPECT_EQ(model->failure(), "No id could be minted for it.");
  EXPECT_FALSE(model->drafting());
}

// Starts each test with a draft already made and the store's log emptied.
struct Drafted : Panel {
  void SetUp() override {
    Panel::SetUp();
    model->makeTunnel();
    store.materials.front()(material());
    store.log.clear();
  }
};

TEST_F(Drafted, SwitchingSidesKeepsTheEditsOfBoth) {
  // Each side keeps its own edits, and picking a side only changes which half is shown.
  model->editDraft(ImportModel::Side::local, "local edit");
  model->pickSide(ImportModel::Side::remote);
  EXPECT_NE(model->shownHalf().find("# The far side"), std::string::npos);
  model->editDraft(ImportModel::Side::remote, "remote edit");
  model->pickSide(ImportModel::Side::local);
  EXPECT_EQ(model->shownHalf(), "local edit");
  EXPECT_EQ(model->drafting()->remote, "remote edit");
}

TEST_F(Drafted, TheLocalHalfIsCheckedBeforeTheStoreHearsOfIt) {
  // Each broken local half is refused with its own wording, and no keep reaches the store.
  const struct {
    std::string text;
    std::string failure;
  } cases[] = {
      {"[Interface]\nAddress = 10.0.0.1/32\n[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n",
       "The local half needs an [Interface] with a PrivateKey."},
      {"[Interface]\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n",
       "The local half needs a [Peer] with a PublicKey."},
      {"hello", "The local half is not a WireGuard config."},
  };
  for (const auto& c : cases) {
    model->editDraft(ImportModel::Side::local, c.text);
    model->saveDraft();
    EXPECT_EQ(model->failure(), c.failure);
    EXPECT_TRUE(store.keeps.empty());
  }
}

TEST_F(Drafted, SavingAMissingIdMintsItIntoTheKeptTextOnly) {
  std::string local = model->drafting()->local;
  const std::size_t at = local.find("# Id = ");
  // Erases the whole "# Id = " line, newline included.
  local.erase(at, local.find('\n', at) - at + 1);
  model->editDraft(ImportModel::Side::local, local);
  nextId = "SECONDIDSECONDIDSECONDID00";
  model->saveDraft();
  ASSERT_EQ(store.keeps.size(), 1u);
  // The missing id is minted into the kept config only; the draft's text still lacks it.
  EXPECT_EQ(store.keeps.front().config.id, "SECONDIDSECONDIDSECONDID00");
  EXPECT_FALSE(Ident::read(model->drafting()->local));
  store.answerKeep("refused");
  nextId = "THIRDIDTHIRDIDTHIRDIDTHI00";
  // After the refusal, the next save mints again and takes the id `nextId` now holds.
  model->saveDraft();
  EXPECT_EQ(store.keeps.back().config.id, "THIRDIDTHIRDIDTHIRDIDTHI00");
}

TEST_F(Drafted, TheFarTextTravelsUncheckedAsItWasWhenTheSaveBegan) {
  model->editDraft(ImportModel::Side::remote, "not a config at all");
  model->saveDraft();
  ASSERT_EQ(store.keeps.size(), 1u);
  // The far text is not checked; the keep carries it as it was when the save began. Later edits do
  // not change what the store was given.
  EXPECT_EQ(store.keeps.front().remote, "not a config at all");
  model->editDraft(ImportModel::Side::remote, "edited later");
  EXPECT_EQ(store.keeps.front().remote, "not a config at all");
  store.answerKeep();
  EXPECT_EQ(kept, std::vector<std::string>{"MINTEDIDMINTEDIDMINTEDID00"});
  EXPECT_EQ(closed, 1);
}

TEST_F(Drafted, ARefusalShowsUntilAnEditOrADismissal) {
  model->saveDraft();
  store.answerKeep("Too many tunnels");
  EXPECT_EQ(model->failure(), "Too many tunnels");
  EXPECT_TRUE(model->drafting());
  // The keep's refusal shows as the failure until an edit to either half, or a dismissal, clears
  // it.
  model->editDraft(ImportModel::Side::remote, "changed");
  EXPECT_FALSE(model->failure());
  model->saveDraft();
  store.answerKeep("Again");
  model->dismissFailure();
  EXPECT_FALSE(model->failure());
}

TEST_F(Drafted, ADoubleSaveKeepsOnce) {
  model->saveDraft();
  // The second save comes while the first keep waits, so the store gets one keep.
  model->saveDraft();
  EXPECT_EQ(store.keeps.size(), 1u);
}

TEST_F(Drafted, PuttingTheDraftAwayClearsItAndTheFailure) {
  model->editDraft(ImportModel::Side::local, "hello");
  model->saveDraft();
  // Putting the draft away clears the draft's failure too. The shown half is empty and the choices
  // come back.
  model->putDraftAway();
  EXPECT_FALSE(model->drafting());
  EXPECT_FALSE(model->failure());
  EXPECT_EQ(model->shownHalf(), "");
  EXPECT_EQ(model->showing(), ImportModel::Showing::choices);
}

}  // namespace
