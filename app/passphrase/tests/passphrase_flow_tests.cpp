// The passphrase flow with a stepped clock, a keeper that records and
// answers when told, the in-memory clipboard and the real core library.

#include "passphrase/passphrase_flow.hpp"

#include "core/wordlist.hpp"

#include "bramblecot_core.h"
#include "visual/memory_board.hpp"
#include "fixed_library.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Step = PassphraseStep;

using passphrasetest::validPhrase;
// Twelve list words whose checksum does not hold.
const std::string badChecksum =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon";

// Holds what the core library itself derives from a phrase: the account id, the 32-byte key and
// the account link. Tests compare these with what the flow hands the keeper or reports.
struct Derived {
  std::string id;
  std::array<std::uint8_t, 32> key{};
  std::string link;
};

// Derives the account straight from the core, expecting status 0, then builds its link into a
// 256-byte buffer. The link call's return value is taken as the link's length.
Derived derived(const std::string& phrase) {
  Derived d;
  std::array<char, 32> id{};
  EXPECT_EQ(bramblecot_account(phrase.c_str(), id.data(), d.key.data()), 0);
  // The id keeps all 32 bytes of the buffer, zeros included, because assign takes the whole array
  // rather than stopping at a terminator.
  d.id.assign(id.data(), id.size());
  std::array<char, 256> link{};
  const intptr_t n = bramblecot_account_link(d.key.data(), link.data(), link.size());
  EXPECT_GT(n, 0);
  d.link.assign(link.data(), std::size_t(n));
  return d;
}

// Splits on every single space without collapsing runs. "a b" gives {"a","b"}, "a  b" gives
// {"a","","b"}, and an empty text gives one empty word.
std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  words.push_back(word);
  return words;
}

// Keeper that answers nothing on its own. Each keepAccount call is stored with its completion, so
// a test can look at the id and key and later finish the call through answer(), the way a slow
// keychain would.
class RecordingKeeper final : public AccountKeeper {
 public:
  struct Call {
    std::string id;
    std::vector<std::uint8_t> key;
    std::function<void(KeychainStatus)> done;
  };
  void keepAccount(std::string id, std::span<const std::uint8_t> key,
                   std::function<void(KeychainStatus)> done) override {
    // The key span is copied into an owned vector so the test can still read it after keepAccount
    // returns.
    calls.push_back({std::move(id), {key.begin(), key.end()}, std::move(done)});
  }
  // Answers the latest call.
  void answer(KeychainStatus status) { calls.back().done(status); }
  // Calls in the order they arrived; answer() finishes the last one, so it needs at least one
  // entry.
  std::vector<Call> calls;
};

// Builds a PassphraseFlow wired to the recording keeper, the stepped clock and the in-memory
// board, then calls appear(). It counts closes and records every status offered to the caller.
struct Screen {
  RecordingKeeper keeper;
  Motion::SteppedTimeline clock;
  PlatformPasteboard::MemoryBoard board;
  // Set: the clipboard cannot be read, and these are the words.
  std::optional<QString> unreadable;
  // Incremented once per close callback from the flow.
  int closes = 0;
  // Every status the flow passes to unkept, in order.
  std::vector<KeychainStatus> offered;
  // What unkept returns. When true, the tests expect no failure line and the typed words kept for
  // another try.
  bool takesUnkept = false;
  // Optional hook run inside close, used to destroy the flow from within its own callback.
  std::function<void()> onClose;
  // Held by pointer so a test can reset it while a keeper call or a close is still running.
  std::unique_ptr<PassphraseFlow> flow;

  // By default the library is empty, the screen opens on choosing and is not required.
  explicit Screen(PassphraseLibrary library = {}, Step opening = Step::choosing, bool required = false) {
    PassphraseFlow::Parameters given{
        .keeper = &keeper,
        .device = "this Mac",
        .scanSays = "Point the camera at the code.",
        .required = required,
        .opening = opening,
        .close =
            [this] {
              // The count rises before the hook runs, so a hook that resets flow still leaves the
              // close counted.
              ++closes;
              if (onClose) onClose();
            },
        .unkept =
            [this](KeychainStatus status) {
              // The status is recorded first, then takesUnkept decides the flow's answer.
              offered.push_back(status);
              return takesUnkept;
            },
    };
    PassphrasePasteboard pasteboard{
        .read =
            [this](auto take) {
              // When unreadable is set, the reader reports it as an error to take, whatever the
              // board holds.
              if (unreadable) return take(std::unexpected(*unreadable));
              // board.text() is an optional, so an empty board reaches the flow as no text at all.
              take(board.text());
            },
        .hold = [this](const QString& text) { PlatformPasteboard::hold(board, clock, text); },
    };
    // The lambdas capture this, so a Screen must stay at the address where it was built. Moving it
    // would leave them pointing at the old object.
    flow = std::make_unique<PassphraseFlow>(std::move(given), std::move(pasteboard), clock, std::move(library));
    // appear() applies the opening step; with issuing, it draws words at once.
    flow->appear();
  }
  // The arrow and star reach the flow, while the dot reaches harness fields such as keeper or
  // clock.
  PassphraseFlow& operator*() { return *flow; }
  PassphraseFlow* operator->() { return flow.get(); }

  // Types word i of the phrase into box i, one box per word, in order.
  void typeAll(const std::string& phrase) {
    const auto words = split(phrase);
    for (int i = 0; i < int(words.size()); ++i) flow->grid().type(i, words[std::size_t(i)]);
  }
  // Writes the text to the board, then presses the paste card, which reads it back through the
  // read lambda.
  void paste(const QString& text) {
    board.write(text, false);
    flow->pastePressed();
  }
  // Confirms the two asked words with the right ones.
  void answerAsked() {
    // Looks up the minted word at each asked position and types it into the matching asked box.
    // asked() must already hold two positions, so askPressed has to come first.
    for (int i = 0; i < 2; ++i) flow->askedChanged(i, flow->minted()[std::size_t(flow->asked()[std::size_t(i)])]);
  }
};

// Wraps a UTF-8 literal so it compares directly with the optional texts of failure() and
// refused().
std::optional<QString> text(const char* s) { return QString::fromUtf8(s); }

// Have leads to entering and Back returns to choosing; Create leads to issuing with twelve freshly
// minted words and no failure.
TEST(PassphraseFlow, StartsChoosingAndOpensTheWaysIn) {
  Screen screen;
  EXPECT_EQ(screen->step(), Step::choosing);
  EXPECT_TRUE(screen->untouched());
  screen->havePressed();
  EXPECT_EQ(screen->step(), Step::entering);
  screen->backPressed();
  EXPECT_EQ(screen->step(), Step::choosing);
  screen->createPressed();
  EXPECT_EQ(screen->step(), Step::issuing);
  EXPECT_EQ(screen->minted().size(), 12u);
  EXPECT_EQ(screen->failure(), std::nullopt);
}

// With required set, Back is ignored and the screen stays on the opening step.
TEST(PassphraseFlow, ARequiredScreenHasNoWayBack) {
  Screen screen({}, Step::entering, true);
  EXPECT_EQ(screen->step(), Step::entering);
  screen->backPressed();
  EXPECT_EQ(screen->step(), Step::entering);
}

TEST(PassphraseFlow, TheDeviceIsCapitalisedAtItsFirstCharacterOnly) {
  PassphraseLibrary failing;
  // A negative length from minting is a failure. The device name appears in the text with its
  // first letter raised, the step stays choosing and nothing is minted.
  failing.mintPhrase = [](char*, std::size_t) -> intptr_t { return -1; };
  Screen screen(failing);
  screen->createPressed();
  EXPECT_EQ(screen->failure(), text("This Mac could not draw a passphrase."));
  EXPECT_EQ(screen->step(), Step::choosing);
  EXPECT_TRUE(screen->minted().empty());
}

// Each case overrides at most one library call and runs one sequence of presses. It must end on
// exactly this failure text, with close never called.
TEST(PassphraseFlow, EveryFailureText) {
  struct Case {
    const char* name;
    std::function<void(PassphraseLibrary&)> library;
    std::function<void(Screen&)> act;
    const char* failure;
  };
  // In the first case a zero length from minting fails the same way a negative one does.
  const std::vector<Case> cases = {
      {"minting fails", [](auto& l) { l.mintPhrase = [](char*, std::size_t) -> intptr_t { return 0; }; },
       [](Screen& s) { s->createPressed(); }, "This Mac could not draw a passphrase."},
      {"picking fails", [](auto& l) { l.twoToAsk = [](int32_t, int32_t, uint8_t*) -> int32_t { return 1; }; },
       [](Screen& s) {
         // twoToAsk returning 1 is taken as failure; the pick happens only once Ask is pressed
         // after Create.
         s->createPressed();
         s->askPressed();
       },
       "This Mac could not pick which words to check."},
      {"an empty third box", [](auto&) {},
       [](Screen& s) {
         s->havePressed();
         s.typeAll(validPhrase);
         // Blanking box index 2 reports word 3, so the failure text counts words from one. Index 7
         // below likewise reports word 8.
         s->grid().type(2, "");
         s->take();
       },
       "Word 3 is not on the list."},
      {"a word off the list", [](auto&) {},
       [](Screen& s) {
         s->havePressed();
         s.typeAll(validPhrase);
         s->grid().type(7, "zzz");
         s->addPressed();
       },
       "Word 8 is not on the list."},
      {"a bad checksum typed", [](auto&) {},
       [](Screen& s) {
         s->havePressed();
         // Every word is on the list, so only the checksum fails.
         s.typeAll(badChecksum);
         s->addPressed();
       },
       "Those twelve words are not a valid passphrase — check them against your records."},
      {"a typed word differs", [](auto&) {},
       [](Screen& s) {
         s->createPressed();
         s->askPressed();
         s.answerAsked();
         // Both asked boxes first get the right words, then the second is overwritten, so exactly
         // one differs.
         s->askedChanged(1, "zzzz");
         s->confirm();
       },
       "That passphrase doesn't match."},
      {"the core rejects the phrase",
       [](auto& l) { l.account = [](const char*, char*, uint8_t*) -> int32_t { return 1; }; },
       [](Screen& s) {
         // The override makes the core refuse to derive an account, even though the phrase itself
         // is valid.
         s->havePressed();
         s.typeAll(validPhrase);
         s->addPressed();
       },
       "That is not a recovery passphrase."},
      {"the keeper refuses", [](auto&) {},
       [](Screen& s) {
         s->havePressed();
         s.typeAll(validPhrase);
         s->addPressed();
         // A nonzero keeper status shows up in parentheses in the failure text. takesUnkept is
         // false here, so the flow itself shows it.
         s.keeper.answer(-25299);
       },
       "This Mac would not keep the key (-25299)."},
  };
  // A fresh library and Screen per case, so no override or state carries into the next case.
  for (const Case& c : cases) {
    PassphraseLibrary library;
    c.library(library);
    Screen screen(library);
    c.act(screen);
    EXPECT_EQ(screen->failure(), text(c.failure)) << c.name;
    EXPECT_EQ(screen.closes, 0) << c.name;
  }
  // lensExplain is static and works without a flow.
  EXPECT_EQ(PassphraseFlow::lensExplain("hello"), "That is not a recovery passphrase qr-code.");
}

// A bad checksum leaves the step and every typed word in place and drops the focus, which had been
// set on box 4.
TEST(PassphraseFlow, FailuresKeepTheStepAndTheWords) {
  Screen screen;
  screen->havePressed();
  screen.typeAll(badChecksum);
  screen->setFocused(4);
  screen->addPressed();
  EXPECT_EQ(screen->step(), Step::entering);
  EXPECT_EQ(screen->focused(), std::nullopt) << "taking drops the grid's focus before it checks";
  EXPECT_EQ(screen->typed(), split(badChecksum));
  // Typing into the last box after the failure is enough to clear it.
  screen->grid().type(11, "about");
  EXPECT_EQ(screen->failure(), std::nullopt) << "any change in a box clears the failure";
}

// The first word is upper-cased, yet the keeper receives validPhrase's own id and key, so the
// words are compared without case.
TEST(PassphraseFlow, TypedWordsAreKept) {
  Screen screen;
  const Derived account = derived(validPhrase);
  screen->havePressed();
  screen.typeAll(validPhrase);
  screen->grid().type(0, "ABANDON");
  screen->addPressed();
  ASSERT_EQ(screen.keeper.calls.size(), 1u);
  EXPECT_EQ(screen.keeper.calls[0].id, account.id);
  EXPECT_EQ(screen.keeper.calls[0].key, std::vector<std::uint8_t>(account.key.begin(), account.key.end()));
  // keeping() stays true from the keeper call until its answer.
  EXPECT_TRUE(screen->keeping());
  // Add and take while the keeper is still busy must not start a second call.
  screen->addPressed();
  screen->take();
  EXPECT_EQ(screen.keeper.calls.size(), 1u) << "a second press while the keeper works does nothing";
  screen.keeper.answer(0);
  EXPECT_FALSE(screen->keeping());
  EXPECT_EQ(screen.closes, 1);
  // A kept account empties all twelve boxes and closes once, but the step stays entering.
  EXPECT_EQ(screen->typed(), std::vector<std::string>(12));
  EXPECT_EQ(screen->step(), Step::entering) << "the caller decides what follows";
}

// When the caller takes an unkept status, the status is still offered but no failure line appears.
// The words stay, and Add can call the keeper again.
TEST(PassphraseFlow, AnUnkeptStatusTheCallerTakesShowsNothing) {
  Screen screen;
  screen.takesUnkept = true;
  screen->havePressed();
  screen.typeAll(validPhrase);
  screen->addPressed();
  screen.keeper.answer(-25299);
  EXPECT_EQ(screen.offered, std::vector<KeychainStatus>{-25299});
  EXPECT_EQ(screen->failure(), std::nullopt);
  EXPECT_EQ(screen->typed(), split(validPhrase)) << "the words stay for another try";
  screen->addPressed();
  EXPECT_EQ(screen.keeper.calls.size(), 2u);
}

// Each case fills the board, presses paste once on the entering step, then checks the boxes,
// whether words were detected, whether an account was adopted, and the refusal text.
TEST(PassphraseFlow, PastesAreToldApartInOrder) {
  const Derived account = derived(validPhrase);
  // The link is lowered and then has line breaks inserted; the case below expects it to be adopted
  // all the same.
  QString lowerBroken = QString::fromStdString(account.link).toLower();
  lowerBroken.insert(40, "\n  ");
  lowerBroken.insert(80, "\r\n");
  struct Case {
    const char* name;
    std::optional<QString> board;
    std::vector<std::string> typed;
    bool detected;
    bool pasted;
    std::optional<QString> refused;
  };
  // Twelve empty words: what typed() returns when nothing went into the boxes.
  const std::vector<std::string> none(12);
  // A phrase with odd case, tabs and a newline must read as validPhrase word for word. Eleven
  // words, a bad checksum and stray text are refused, and the board being empty or white space
  // alone gives "Nothing to paste".
  const std::vector<Case> cases = {
      {"twelve words in mixed case with extra spaces",
       QString::fromStdString("  ABANDON abandon   Abandon abandon abandon abandon abandon abandon abandon abandon "
                              "abandon\tabout\n"),
       split(validPhrase), true, false, std::nullopt},
      {"eleven words are no phrase and no link", QString::fromStdString(validPhrase.substr(0, validPhrase.rfind(' '))),
       none, false, false, text("That is not a recovery passphrase link")},
      {"a bad checksum is refused", QString::fromStdString(badChecksum), none, false, false,
       text("That is not a recovery passphrase link")},
      {"a link", QString::fromStdString(account.link), none, false, true, std::nullopt},
      {"a link in lower case with line breaks", lowerBroken, none, false, true, std::nullopt},
      {"an empty clipboard", std::nullopt, none, false, false, text("Nothing to paste")},
      {"white space alone", QString(" \n\t "), none, false, false, text("Nothing to paste")},
      {"anything else", QString("hello"), none, false, false, text("That is not a recovery passphrase link")},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen->havePressed();
    // content is set directly so the nullopt case can be expressed, which write() with a QString
    // cannot.
    screen.board.content = c.board;
    screen->pastePressed();
    EXPECT_EQ(screen->typed(), c.typed) << c.name;
    EXPECT_EQ(screen->detected(), c.detected) << c.name;
    EXPECT_EQ(screen->pasted().has_value(), c.pasted) << c.name;
    if (c.pasted) {
      EXPECT_EQ(screen->pasted()->id, account.id) << c.name;
    }
    EXPECT_EQ(screen->refused(), c.refused) << c.name;
    // The boxes count as taken whenever words were detected or an account was pasted.
    EXPECT_EQ(screen->taken(), c.detected || c.pasted) << c.name;
  }
}

// A clipboard that cannot be read: the paste card refuses with the words
// for five seconds, and a word box's paste shows them on the failure line
// until the boxes change; nothing typed changes.
TEST(PassphraseFlow, ACopiedTextThatCannotBeReadIsSaidWhereItWasPasted) {
  // Unlike the read error, the board does hold a valid phrase here, which shows the error wins
  // over the board's content.
  const QString words = QStringLiteral("The copied text could not be read");
  Screen screen;
  screen->havePressed();
  screen.unreadable = words;
  screen.board.write(QString::fromStdString(validPhrase), false);
  screen->pastePressed();
  EXPECT_EQ(screen->refused(), words);
  EXPECT_FALSE(screen->detected());
  EXPECT_EQ(screen->typed(), std::vector<std::string>(12));
  // Five seconds on the clock end the paste card's refusal.
  screen.clock.advance(5);
  EXPECT_EQ(screen->refused(), std::nullopt);

  screen->grid().type(0, "aban");
  // A refused paste in a word box puts the words on the failure line and leaves that box's "aban"
  // as typed.
  screen->grid().refusePaste(words.toStdString());
  EXPECT_EQ(screen->failure(), words);
  EXPECT_EQ(screen->typed()[0], "aban");
  screen->grid().type(0, "aband");
  EXPECT_EQ(screen->failure(), std::nullopt);
}

// Once an account is pasted, Add keeps it even though a box holds a word off the list.
TEST(PassphraseFlow, AddWithAPastedAccountIgnoresTheBoxes) {
  const Derived account = derived(validPhrase);
  Screen screen;
  screen->havePressed();
  screen.paste(QString::fromStdString(account.link));
  ASSERT_TRUE(screen->pasted());
  EXPECT_FALSE(screen->untouched());
  screen->grid().type(0, "zzz");
  screen->addPressed();
  ASSERT_EQ(screen.keeper.calls.size(), 1u);
  EXPECT_EQ(screen.keeper.calls[0].id, account.id);
  screen.keeper.answer(0);
  EXPECT_EQ(screen.closes, 1);
  // pasted() still holds the account after the keeper succeeds and close runs.
  EXPECT_TRUE(screen->pasted()) << "an adopted account stays held";
}

// A refusal lasts exactly five seconds. After 4.9 it still stands and ignores a press even though
// the board now holds a phrase; the extra 0.1 ends it.
TEST(PassphraseFlow, ARefusalStandsFiveSecondsAndBlocksThePasteCard) {
  Screen screen;
  screen->havePressed();
  screen->pastePressed();
  ASSERT_EQ(screen->refused(), text("Nothing to paste"));
  screen.board.write(QString::fromStdString(validPhrase), false);
  screen.clock.advance(4.9);
  screen->pastePressed();
  EXPECT_EQ(screen->refused(), text("Nothing to paste")) << "pressing again while refused does nothing";
  EXPECT_FALSE(screen->detected());
  screen.clock.advance(0.1);
  EXPECT_EQ(screen->refused(), std::nullopt);
  screen->pastePressed();
  EXPECT_TRUE(screen->detected());
}

// Starting the camera, reading a link through it, or leaving the step must each end the refusal at
// once, without waiting out its five seconds.
TEST(PassphraseFlow, ARefusalEndsAtOnceWhenThePasteCardLeaves) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> leave;
  };
  const Derived account = derived(validPhrase);
  const std::vector<Case> cases = {
      {"scanning", [](Screen& s) { s->scanPressed(); }},
      {"a scanned account", [&](Screen& s) { s->lensRead(account.link); }},
      {"another step", [](Screen& s) { s->backPressed(); }},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen->havePressed();
    screen->pastePressed();
    ASSERT_TRUE(screen->refused()) << c.name;
    c.leave(screen);
    EXPECT_EQ(screen->refused(), std::nullopt) << c.name;
    EXPECT_EQ(screen.clock.pending() > 0 && screen->refused(), false) << c.name;
  }
}

// One letter in any box makes the boxes taken, so paste and scan do nothing until Clear empties
// them.
TEST(PassphraseFlow, TypedBoxesDisableThePasteAndScanCards) {
  Screen screen;
  screen->havePressed();
  screen->grid().type(0, "a");
  EXPECT_TRUE(screen->taken());
  screen->pastePressed();
  screen->scanPressed();
  EXPECT_EQ(screen->refused(), std::nullopt);
  EXPECT_FALSE(screen->scanning());
  screen->clearPressed();
  EXPECT_TRUE(screen->untouched());
  screen->scanPressed();
  EXPECT_TRUE(screen->scanning());
}

// Clear empties only the boxes and the focus, even while the camera runs after the step moved from
// confirming to entering. The minted words, the asked pair and the typed answers all survive.
TEST(PassphraseFlow, ClearLeavesTheCameraTheNewWordsAndTheStepAlone) {
  Screen screen;
  screen->createPressed();
  const auto minted = screen->minted();
  screen->askPressed();
  const auto asked = screen->asked();
  screen->askedChanged(0, "ab");
  screen->setOpening(Step::entering);
  ASSERT_EQ(screen->step(), Step::entering);
  screen->scanPressed();
  screen->grid().type(0, "zoo");  // the boxes are not on screen while scanning, but the model takes it
  screen->setFocused(3);
  screen->clearPressed();
  EXPECT_EQ(screen->typed(), std::vector<std::string>(12));
  EXPECT_EQ(screen->focused(), std::nullopt);
  EXPECT_TRUE(screen->scanning());
  EXPECT_EQ(screen->minted(), minted);
  EXPECT_EQ(screen->asked(), asked);
  EXPECT_EQ(screen->back()[0], "ab");
  EXPECT_EQ(screen->step(), Step::entering);
}

// The lens accepts a valid phrase or an account link and refuses other text. Reading a phrase
// fills the boxes and stops the camera. Reading a link holds the account until Continue, and Scan
// again drops it and restarts the camera.
TEST(PassphraseFlow, ScannedCodesFillTheBoxesOrWaitForContinue) {
  const Derived account = derived(validPhrase);
  Screen screen;
  screen->havePressed();
  screen->scanPressed();
  EXPECT_FALSE(screen->lensAccepts("hello"));
  EXPECT_FALSE(screen->lensAccepts(badChecksum));
  EXPECT_TRUE(screen->lensAccepts(validPhrase));
  EXPECT_TRUE(screen->lensAccepts(account.link));

  screen->lensRead(validPhrase);
  EXPECT_FALSE(screen->scanning());
  EXPECT_EQ(screen->typed(), split(validPhrase));

  screen->clearPressed();
  screen->scanPressed();
  screen->lensRead(account.link);
  EXPECT_FALSE(screen->scanning());
  ASSERT_TRUE(screen->scanned());
  EXPECT_EQ(screen->scanned()->id, account.id);
  screen->scanAgainPressed();
  EXPECT_FALSE(screen->scanned());
  EXPECT_TRUE(screen->scanning());
  screen->lensRead(account.link);
  screen->continuePressed();
  ASSERT_EQ(screen.keeper.calls.size(), 1u);
  EXPECT_EQ(screen.keeper.calls[0].key, std::vector<std::uint8_t>(account.key.begin(), account.key.end()));
  screen.keeper.answer(0);
  EXPECT_EQ(screen.closes, 1);
}

// 200 rounds of Ask then Reveal, with Regenerate on every third round. Each pair must be two
// ascending positions and never the same as the pair just before.
TEST(PassphraseFlow, NoPairIsAskedTwiceInARow) {
  Screen screen;
  screen->createPressed();
  std::vector<int> last;
  std::set<std::vector<int>> seen;
  for (int round = 0; round < 200; ++round) {
    screen->askPressed();
    ASSERT_EQ(screen->step(), Step::confirming);
    const std::vector<int> pair = screen->asked();
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_LT(pair[0], pair[1]);
    EXPECT_NE(pair, last) << "round " << round;
    last = pair;
    seen.insert(pair);
    screen->revealPressed();
    if (round % 3 == 0) screen->regeneratePressed();
  }
  // Twelve words give 66 possible pairs, so over 20 distinct ones shows the pairs are drawn rather
  // than stepped through.
  EXPECT_GT(seen.size(), 20u) << "the pairs are drawn, not cycled";
  // Regenerate runs on rounds 0, 3, … 198, 67 times in all, hence more than 60 redraws.
  EXPECT_GT(screen->redraws(), 60);
}

TEST(PassphraseFlow, ConfirmingTheAskedWordsKeepsTheAccount) {
  Screen screen;
  screen->createPressed();
  const auto minted = screen->minted();
  std::string phrase;
  // Joins the minted words with single spaces, so derived() sees the same phrase the flow will
  // keep.
  for (const auto& word : minted) phrase += (phrase.empty() ? "" : " ") + word;
  const Derived account = derived(phrase);
  screen->askPressed();
  EXPECT_FALSE(screen->bothRight());
  const auto& asked = screen->asked();
  const std::string first = minted[std::size_t(asked[0])];
  // A one-letter prefix of the right word is not yet right.
  screen->askedChanged(0, first.substr(0, 1));
  EXPECT_FALSE(screen->bothRight());
  screen->askedChanged(0, first);
  // Spreading several pieces into an asked box keeps only the first.
  screen->askedSpread(1, {minted[std::size_t(asked[1])], "extra", "pieces"});
  EXPECT_EQ(screen->back()[1], minted[std::size_t(asked[1])]) << "a multi-word paste keeps its first piece";
  EXPECT_TRUE(screen->bothRight());

  // Return in the first asked box moves to the second. Return in the second confirms, because both
  // words are right, and drops the focus.
  screen->askedReturn(0);
  EXPECT_EQ(screen->asking(), 1);
  screen->askedReturn(1);
  EXPECT_EQ(screen->asking(), std::nullopt);
  ASSERT_EQ(screen.keeper.calls.size(), 1u) << "Return in the last asked box confirms when both are right";
  EXPECT_EQ(screen.keeper.calls[0].id, account.id);
  // A second Confirm while the keeper works starts no new call.
  screen->confirmPressed();
  EXPECT_EQ(screen.keeper.calls.size(), 1u);
  screen.keeper.answer(0);
  EXPECT_EQ(screen.closes, 1);

  // Nothing of the words or the key stays; only the asked pair and the counters.
  EXPECT_TRUE(screen->minted().empty());
  // After success the minted words, both answers, the boxes and any pasted or scanned account are
  // gone; the asked pair remains.
  EXPECT_EQ(screen->back(), (std::array<std::string, 2>{}));
  EXPECT_EQ(screen->typed(), std::vector<std::string>(12));
  EXPECT_EQ(screen->asked().size(), 2u);
  EXPECT_FALSE(screen->pasted());
  EXPECT_FALSE(screen->scanned());
}

// Return in the last asked box with a wrong word keeps nothing and shows no failure; it only ends
// the focus.
TEST(PassphraseFlow, ReturnInTheLastAskedBoxWithAWrongWordOnlyDropsTheFocus) {
  Screen screen;
  screen->createPressed();
  screen->askPressed();
  screen->setAsking(1);
  screen->askedChanged(1, "zzz");
  screen->askedReturn(1);
  EXPECT_EQ(screen->asking(), std::nullopt);
  EXPECT_TRUE(screen.keeper.calls.empty());
  EXPECT_EQ(screen->failure(), std::nullopt);
}

// A keeper refusal after confirming keeps the step, the minted words and both answers, so Confirm
// can run again and keep the same id.
TEST(PassphraseFlow, AKeeperRefusalAfterConfirmingLeavesTheWordsToTryAgain) {
  Screen screen;
  screen->createPressed();
  const auto minted = screen->minted();
  screen->askPressed();
  screen.answerAsked();
  const auto back = screen->back();
  screen->confirmPressed();
  ASSERT_EQ(screen.keeper.calls.size(), 1u);
  screen.keeper.answer(-25291);
  EXPECT_EQ(screen->failure(), text("This Mac would not keep the key (-25291)."));
  EXPECT_EQ(screen->step(), Step::confirming);
  EXPECT_EQ(screen->minted(), minted) << "the words the user wrote down are still there";
  EXPECT_EQ(screen->back(), back);
  EXPECT_TRUE(screen->bothRight()) << "so Confirm… can be pressed again";
  EXPECT_EQ(screen->typed(), std::vector<std::string>(12)) << "the drawn words never went into the boxes";
  screen->confirmPressed();
  ASSERT_EQ(screen.keeper.calls.size(), 2u);
  EXPECT_EQ(screen.keeper.calls[1].id, screen.keeper.calls[0].id);
  screen.keeper.answer(0);
  EXPECT_EQ(screen.closes, 1);
  EXPECT_TRUE(screen->minted().empty());
}

// Reveal returns to issuing with the same words, and clears the answers and the asked focus.
TEST(PassphraseFlow, RevealGoesBackToTheSameWords) {
  Screen screen;
  screen->createPressed();
  const auto minted = screen->minted();
  screen->askPressed();
  screen->askedChanged(0, "ab");
  screen->setAsking(0);
  screen->revealPressed();
  EXPECT_EQ(screen->step(), Step::issuing);
  EXPECT_EQ(screen->minted(), minted);
  EXPECT_EQ(screen->back(), (std::array<std::string, 2>{}));
  EXPECT_EQ(screen->asking(), std::nullopt);
}

// setOpening acts on every change: entering and issuing move the step, and issuing reuses words
// already drawn. Choosing and confirming leave the step as it is.
TEST(PassphraseFlow, OpeningIsAppliedOnAppearAndOnEveryChange) {
  Screen screen({}, Step::issuing);
  EXPECT_EQ(screen->step(), Step::issuing) << "issuing on appear draws words";
  const auto minted = screen->minted();
  screen->askPressed();
  screen->setOpening(Step::entering);
  EXPECT_EQ(screen->step(), Step::entering);
  // Setting the same opening twice must not disturb the step.
  screen->setOpening(Step::entering);
  screen->setOpening(Step::issuing);
  EXPECT_EQ(screen->step(), Step::issuing);
  EXPECT_EQ(screen->minted(), minted) << "words already drawn are shown again";
  screen->setOpening(Step::choosing);
  EXPECT_EQ(screen->step(), Step::issuing) << "choosing opens nothing";
  screen->setOpening(Step::confirming);
  EXPECT_EQ(screen->step(), Step::issuing);
}

// The focus survives becoming active and is dropped on becoming inactive; hiding the screen stops
// the camera.
TEST(PassphraseFlow, InactiveDropsTheFocusAndHiddenClosesTheCamera) {
  Screen screen;
  screen->havePressed();
  screen->setFocused(5);
  screen->setActive(true);
  EXPECT_EQ(screen->focused(), 5);
  screen->setActive(false);
  EXPECT_EQ(screen->focused(), std::nullopt);
  screen->scanPressed();
  ASSERT_TRUE(screen->scanning());
  screen->setShown(false);
  EXPECT_FALSE(screen->scanning());
}

// Copying holds the joined phrase on the board as concealed text. The copied mark lasts from each
// copy's own time: 3 s after the first copy but 1.5 s after the second it still shows, and at 2 s
// after the second it is gone. The board is empty 120 s later.
TEST(PassphraseFlow, CopiesAreConcealedAndTheMarkResetsAfterTheLatest) {
  Screen screen;
  screen->createPressed();
  screen->copyPressed();
  std::string phrase;
  for (const auto& word : screen->minted()) phrase += (phrase.empty() ? "" : " ") + word;
  EXPECT_TRUE(screen.board.holdsConcealed(QString::fromStdString(phrase)));
  EXPECT_TRUE(screen->copied());
  EXPECT_EQ(screen->copies(), 1);
  screen.clock.advance(1.5);
  screen->copyPressed();
  EXPECT_EQ(screen->copies(), 2);
  screen.clock.advance(1.5);
  EXPECT_TRUE(screen->copied()) << "the wait starts again with every copy";
  screen.clock.advance(0.5);
  EXPECT_FALSE(screen->copied());
  screen.clock.advance(120);
  EXPECT_EQ(screen.board.text(), std::nullopt) << "the concealed copy is cleared later";
}

TEST(PassphraseFlow, ObserversHearTheEasedChanges) {
  Screen screen;
  std::vector<std::optional<double>> eases;
  // The value watch returns is kept for the whole test while each eased change is recorded.
  auto watch = screen->watch([&](std::optional<double> ease) { eases.push_back(ease); });
  screen->havePressed();
  screen->scanPressed();
  EXPECT_EQ(eases.back(), PassphraseFlow::camera);
  screen->scanPressed();
  screen.typeAll(validPhrase);
  screen->addPressed();
  screen.keeper.answer(0);
  EXPECT_EQ(eases.back(), PassphraseFlow::arriving);
}

// If the flow is destroyed while the keeper works, a late answer closes nothing. If close itself
// destroys the flow, the close still counts once and the flow stays destroyed.
TEST(PassphraseFlow, TheScreenMayGoWhileTheKeeperWorksOrInClose) {
  Screen late;
  late->havePressed();
  late.typeAll(validPhrase);
  late->addPressed();
  late.flow.reset();
  late.keeper.answer(0);  // an answer for a screen that went: dropped
  EXPECT_EQ(late.closes, 0);

  Screen closing;
  closing.onClose = [&] { closing.flow.reset(); };
  closing->havePressed();
  closing.typeAll(validPhrase);
  closing->addPressed();
  closing.keeper.answer(0);
  EXPECT_EQ(closing.closes, 1);
  EXPECT_EQ(closing.flow, nullptr);
}

}  // namespace

namespace {

// Generated clipboard texts: list words in any case between runs of assorted
// white space, sometimes a stray byte or sign. Whatever comes in, a phrase
// read from it is twelve list words, and a valid phrase dressed up this way
// is always read back as itself.
TEST(PassphraseFlow, ClipboardTextsOfEveryShapeReadAsPhrasesOrNothing) {
  // A fixed seed, so every run generates the same texts.
  std::mt19937 random(20261212);
  const auto& list = Wordlist::ordered();
  // Separators between words, some of them several bytes long; strays holds single signs and bytes
  // dropped into the text.
  const std::vector<std::string> spaces = {" ", "  ", "\t", "\n", "\r\n", "\xC2\xA0", "\xE2\x80\x83", "\xE3\x80\x80"};
  const std::vector<std::string> strays = {"1", "-", "\xFF", "\xC3\xA9", "\xCC\x81", "'", "\xF0\x9F\x98\x80"};
  // Picks an element by taking the generator's value modulo the list size.
  auto pick = [&](const auto& from) { return from[random() % from.size()]; };
  // Dresses words with an optional leading separator and raises each letter with a one-in-three
  // chance. A separator follows every word, so the text always ends with one.
  auto dress = [&](const std::vector<std::string>& words) {
    std::string text = random() % 2 ? pick(spaces) : "";
    for (const std::string& word : words) {
      std::string shown = word;
      for (char& c : shown)
        if (random() % 3 == 0) c = char(std::toupper(static_cast<unsigned char>(c)));
      text += shown + pick(spaces);
    }
    return text;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> words;
    // Nine to fourteen random list words, so most texts are not twelve words at all.
    const int count = 9 + int(random() % 6);
    for (int i = 0; i < count; ++i) words.push_back(std::string(list[random() % list.size()]));
    std::string text = dress(words);
    // One text in four gets a stray at any position, the very end included, since there are
    // size()+1 choices.
    if (random() % 4 == 0) text.insert(random() % (text.size() + 1), pick(strays));
    const auto read = PassphraseFlow::phrase(text);
    // No read is a valid outcome; any read must be exactly twelve list words.
    if (read) {
      ASSERT_EQ(read->size(), 12u) << text;
      for (const std::string& word : *read) EXPECT_TRUE(Wordlist::has(word)) << text;
    }
  }
  // Valid phrases come back whatever their dress.
  for (int round = 0; round < 100; ++round) {
    std::array<char, 256> buffer{};
    // Phrases minted by the core itself, split on single spaces into their words.
    const intptr_t length = bramblecot_mint_phrase(buffer.data(), buffer.size());
    ASSERT_GT(length, 0);
    const std::vector<std::string> words = split(std::string(buffer.data(), std::size_t(length)));
    const std::string text = dress(words);
    // The dressed phrase must read back as exactly the minted words, with case and separators
    // undone.
    EXPECT_EQ(PassphraseFlow::phrase(text), std::optional(words)) << text;
  }
}

}  // namespace
