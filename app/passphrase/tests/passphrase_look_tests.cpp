// What the screen shows for each state of the flow, read through the look.

#include "passphrase/passphrase_look.hpp"

#include "bramblecot_core.h"
#include "visual/memory_board.hpp"
#include "fixed_library.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

using Step = PassphraseStep;
using Rows = PassphraseLook::Rows;

using passphrasetest::validPhrase;

// Derives the account link for a phrase through the core, expecting status 0. When id is given, it
// receives all 32 bytes of the account id.
std::string linkOf(const std::string& phrase, std::string* id = nullptr) {
  std::array<char, 32> idBytes{};
  std::array<std::uint8_t, 32> key{};
  EXPECT_EQ(bramblecot_account(phrase.c_str(), idBytes.data(), key.data()), 0);
  if (id) id->assign(idBytes.data(), idBytes.size());
  std::array<char, 256> link{};
  const intptr_t n = bramblecot_account_link(key.data(), link.data(), link.size());
  return std::string(link.data(), std::size_t(n));
}

// A keeper that never calls its completion, so any keeping stays pending. These tests only read
// what the screen shows.
class NoKeeper final : public AccountKeeper {
 public:
  void keepAccount(std::string, std::span<const std::uint8_t>, std::function<void(KeychainStatus)>) override {}
};

// keeper, clock and board are declared before flow, so they are built before the flow that takes
// their addresses.
struct LookScreen {
  NoKeeper keeper;
  Motion::SteppedTimeline clock;
  PlatformPasteboard::MemoryBoard board;
  PassphraseFlow flow;
  explicit LookScreen(bool required = false)
      : flow({.keeper = &keeper, .device = "this Mac", .scanSays = {}, .required = required, .close = {}, .unkept = {}},
             {.read = [this](auto take) { take(board.text()); }, .hold = [](const QString&) {}}, clock) {
    // The read lambda never reports an unreadable clipboard, and hold drops copies, so the board
    // changes only through paste().
    flow.appear();
  }
  void paste(const std::string& text) {
    board.write(QString::fromStdString(text), false);
    flow.pastePressed();
  }
};

// Each case reaches one state and compares every row of the look; rows left out of a case's Rows
// stay at their defaults.
TEST(PassphraseLook, RowsInEachState) {
  struct Case {
    const char* name;
    std::function<void(LookScreen&)> reach;
    Rows rows;
  };
  const std::string link = linkOf(validPhrase);
  const std::vector<Case> cases = {
      {"choosing", [](LookScreen&) {}, Rows{.paragraph = true, .ways = true}},
      {"entering", [](LookScreen& s) { s.flow.havePressed(); },
       Rows{.paragraph = true, .scanCard = true, .pasteGroup = true, .grid = true, .enteringButtons = true}},
      {"scanning keeps the scan card and the camera only",
       [](LookScreen& s) {
         s.flow.havePressed();
         s.flow.scanPressed();
       },
       Rows{.paragraph = true, .scanCard = true, .lens = true}},
      {"a scanned account leaves the received card alone",
       [&](LookScreen& s) {
         s.flow.havePressed();
         s.flow.scanPressed();
         s.flow.lensRead(link);
       },
       Rows{.paragraph = true, .received = true}},
      {"issuing", [](LookScreen& s) { s.flow.createPressed(); }, Rows{.paragraph = true, .newWords = true}},
      {"confirming",
       [](LookScreen& s) {
         s.flow.createPressed();
         s.flow.askPressed();
       },
       Rows{.paragraph = true, .confirmation = true}},
      {"a failure line",
       [](LookScreen& s) {
         s.flow.havePressed();
         // take with all boxes empty adds the failure line to the entering rows.
         s.flow.take();
       },
       Rows{.paragraph = true,
            .scanCard = true,
            .pasteGroup = true,
            .grid = true,
            .failure = true,
            .enteringButtons = true}},
  };
  // A new LookScreen per case, so no state carries over.
  for (const Case& c : cases) {
    LookScreen screen;
    c.reach(screen);
    EXPECT_EQ(PassphraseLook::rows(screen.flow), c.rows) << c.name;
  }
}

// Titles depend only on the step. Paragraphs depend on the step, on whether the screen is
// required, and on the device name.
TEST(PassphraseLook, TitlesAndParagraphs) {
  EXPECT_EQ(PassphraseLook::title(Step::choosing), "Recovery passphrase");
  EXPECT_EQ(PassphraseLook::title(Step::entering), "Add your recovery passphrase");
  EXPECT_EQ(PassphraseLook::title(Step::issuing), "New recovery passphrase");
  EXPECT_EQ(PassphraseLook::title(Step::confirming), "New recovery passphrase");

  const QString mac = "this Mac";
  const QString purchase =
      "In order to purchase tunnels you must first create a passphrase. Every purchased tunnel is "
      "attached to this passphrase. Without it, your purchases are not recoverable. Please keep "
      "it in a safe place, it will not be shown again.";
  EXPECT_EQ(PassphraseLook::paragraph(Step::choosing, false, mac), purchase);
  EXPECT_EQ(PassphraseLook::paragraph(Step::issuing, false, mac), purchase);
  EXPECT_EQ(PassphraseLook::paragraph(Step::entering, false, mac),
            "Paste the twelve words of your recovery passphrase, or type them in order. The tunnels bought with it "
            "arrive on their own.");
  EXPECT_EQ(PassphraseLook::paragraph(Step::confirming, false, mac),
            "To confirm the passphrase works, please fill in the two missing words.");

  const QString required =
      "Every tunnel on this Mac is attached to a recovery passphrase, and it is what lets a tunnel be handed to this "
      "Mac. Create one now, or use one you already have. Without it, tunnels bought with it cannot be recovered — "
      "keep it somewhere safe. It will not be shown again.";
  EXPECT_EQ(PassphraseLook::paragraph(Step::choosing, true, mac), required);
  EXPECT_EQ(PassphraseLook::paragraph(Step::issuing, true, mac), required);
  // A required screen shows no paragraph while entering or confirming; the rows and the back
  // button follow that below.
  EXPECT_EQ(PassphraseLook::paragraph(Step::entering, true, mac), std::nullopt);
  EXPECT_EQ(PassphraseLook::paragraph(Step::confirming, true, mac), std::nullopt);

  LookScreen requiredScreen(true);
  requiredScreen.flow.havePressed();
  EXPECT_FALSE(PassphraseLook::rows(requiredScreen.flow).paragraph);
  EXPECT_FALSE(PassphraseLook::enteringButtons(requiredScreen.flow).back);
}

// The paste card's four looks: idle, refused, words detected and link confirmed. Only idle is
// enabled and shows the press symbol, and every look stays at full opacity.
TEST(PassphraseLook, ThePasteCardsFourLooks) {
  std::string id;
  const std::string link = linkOf(validPhrase, &id);
  struct Case {
    const char* name;
    std::function<void(LookScreen&)> reach;
    QString title;
    QString note;
    QString icon;
    Tone iconTone, titleTone;
    bool pressSymbol;
    QString accessible;
    bool enabled;
  };
  // The first five characters of the id, an ellipsis, then characters 27 to 31: 5 + 1 + 5 = 11, as
  // checked at the end.
  const QString elided = QString::fromStdString(id.substr(0, 5)) + "…" + QString::fromStdString(id.substr(27));
  const std::vector<Case> cases = {
      {"idle", [](LookScreen&) {}, "Click to paste the link", "The link copied under the code on the other device.",
       "doc.on.clipboard", Tone::accent, Tone::ink, true, "Paste the link", true},
      {"refused", [](LookScreen& s) { s.paste(""); }, "Nothing to paste",
       "Copy the link under the code on the other device, then press again.", "xmark.seal.fill", Tone::bad, Tone::bad,
       false, "Nothing to paste", false},
      {"words detected", [](LookScreen& s) { s.paste(validPhrase); }, "Passphrase detected",
       "The twelve words are in the boxes below.", "checkmark.seal.fill", Tone::accent, Tone::ink, false,
       "Passphrase detected", false},
      {"link confirmed", [&](LookScreen& s) { s.paste(link); }, "Link confirmed",
       elided + " is ready to keep on this Mac.", "checkmark.seal.fill", Tone::accent, Tone::ink, false,
       "Link confirmed", false},
  };
  for (const Case& c : cases) {
    LookScreen screen;
    screen.flow.havePressed();
    c.reach(screen);
    const auto look = PassphraseLook::pasteCard(screen.flow);
    EXPECT_EQ(look.title, c.title) << c.name;
    EXPECT_EQ(look.note, c.note) << c.name;
    EXPECT_EQ(look.icon, c.icon) << c.name;
    EXPECT_EQ(look.iconTone, c.iconTone) << c.name;
    EXPECT_EQ(look.titleTone, c.titleTone) << c.name;
    EXPECT_EQ(look.pressSymbol, c.pressSymbol) << c.name;
    EXPECT_EQ(look.accessible, c.accessible) << c.name;
    EXPECT_EQ(look.enabled, c.enabled) << c.name;
    EXPECT_EQ(look.opacity, 1) << c.name;
  }
  EXPECT_EQ(elided.size(), 11);
}

// One typed letter dims and disables both cards, while the paste card keeps its idle press symbol.
// Clear restores the paste card. Pasted words keep the paste card at full opacity but dim the scan
// card.
TEST(PassphraseLook, TypingDimsThePasteAndScanCardsUntilCleared) {
  LookScreen screen;
  screen.flow.havePressed();
  screen.flow.grid().type(0, "a");
  const auto paste = PassphraseLook::pasteCard(screen.flow);
  const auto scan = PassphraseLook::scanCard(screen.flow);
  EXPECT_EQ(paste.opacity, PassphraseLook::dimmedCard);
  EXPECT_FALSE(paste.enabled);
  EXPECT_TRUE(paste.pressSymbol) << "typing is not one of the card's looks";
  EXPECT_EQ(scan.opacity, PassphraseLook::dimmedCard);
  EXPECT_FALSE(scan.enabled);
  screen.flow.clearPressed();
  EXPECT_EQ(PassphraseLook::pasteCard(screen.flow).opacity, 1);
  EXPECT_TRUE(PassphraseLook::pasteCard(screen.flow).enabled);

  screen.paste(validPhrase);
  EXPECT_EQ(PassphraseLook::pasteCard(screen.flow).opacity, 1) << "detected words do not dim the card";
  EXPECT_EQ(PassphraseLook::scanCard(screen.flow).opacity, PassphraseLook::dimmedCard);
}

// The scan card's accessible text and its turned state follow whether the camera runs.
TEST(PassphraseLook, TheScanCardWhileScanning) {
  LookScreen screen;
  screen.flow.havePressed();
  EXPECT_EQ(PassphraseLook::scanCard(screen.flow).accessible, "Scan the code");
  EXPECT_FALSE(PassphraseLook::scanCard(screen.flow).turned);
  screen.flow.scanPressed();
  EXPECT_EQ(PassphraseLook::scanCard(screen.flow).accessible, "Stop scanning");
  EXPECT_TRUE(PassphraseLook::scanCard(screen.flow).turned);
}

// The received card shows the scanned id elided the same way as the paste card, five characters,
// an ellipsis and the last five.
TEST(PassphraseLook, TheReceivedCard) {
  std::string id;
  const std::string link = linkOf(validPhrase, &id);
  LookScreen screen;
  screen.flow.havePressed();
  screen.flow.scanPressed();
  screen.flow.lensRead(link);
  const auto look = PassphraseLook::received(screen.flow);
  EXPECT_EQ(look.note, "The recovery passphrase this code carries is ready to keep on this Mac.");
  EXPECT_EQ(look.id, QString::fromStdString(id.substr(0, 5)) + "…" + QString::fromStdString(id.substr(27)));
}

// The first character is kept and each later one becomes a dot, so "abandon" gives "a" plus six
// dots. A character of several bytes is kept whole.
TEST(PassphraseLook, Placeholders) {
  EXPECT_EQ(PassphraseLook::placeholder("abandon"), "a......");
  EXPECT_EQ(PassphraseLook::placeholder("zoo"), "z..");
  EXPECT_EQ(PassphraseLook::placeholder("a"), "a");
  EXPECT_EQ(PassphraseLook::placeholder(""), "");
  EXPECT_EQ(PassphraseLook::placeholder("e\xCC\x81t\xC3\xA9"), "e\xCC\x81..") << "characters as folding counts them";
}

// The first asked word is typed four ways into the first asked box: empty, a true two-letter
// prefix, a wrong two-letter start, and the whole word.
TEST(PassphraseLook, TheConfirmationCells) {
  LookScreen screen;
  screen.flow.createPressed();
  screen.flow.askPressed();
  const auto asked = screen.flow.asked();
  const std::string word = screen.flow.minted()[std::size_t(asked[0])];
  struct Case {
    std::string typed;
    Tone tint;
    bool astray;
  };
  // The word's first letter plus "z", or "y" when the word's second letter is already "z", so this
  // prefix differs from the word at its second letter.
  const std::string wrong = word.substr(0, 1) + (word[1] == 'z' ? "y" : "z");
  const Case cases[] = {
      {"", Tone::warn, false},
      {word.substr(0, 2), Tone::warn, false},
      {wrong, Tone::bad, true},
      {word, Tone::accent, false},
  };
  for (const Case& c : cases) {
    screen.flow.askedChanged(0, c.typed);
    const auto cell = PassphraseLook::confirmCell(screen.flow, asked[0]);
    EXPECT_TRUE(cell.asked);
    EXPECT_EQ(cell.index, 0);
    EXPECT_FALSE(cell.last);
    EXPECT_EQ(cell.tint, c.tint) << c.typed;
    EXPECT_EQ(cell.astray, c.astray) << c.typed;
    EXPECT_EQ(cell.placeholder, PassphraseLook::placeholder(word));
  }
  // Only the second asked cell is marked last. Every position outside the asked pair is not asked
  // and is muted.
  EXPECT_TRUE(PassphraseLook::confirmCell(screen.flow, asked[1]).last);
  for (int p = 0; p < 12; ++p) {
    if (p == asked[0] || p == asked[1]) continue;
    const auto cell = PassphraseLook::confirmCell(screen.flow, p);
    EXPECT_FALSE(cell.asked) << p;
    EXPECT_EQ(cell.tint, Tone::muted) << p;
  }
}

// Clear is disabled and dimmed until a box holds anything, and Add needs all twelve boxes or a
// pasted account.
TEST(PassphraseLook, ClearAndAdd) {
  std::string id;
  const std::string link = linkOf(validPhrase, &id);
  LookScreen screen;
  screen.flow.havePressed();
  auto buttons = PassphraseLook::enteringButtons(screen.flow);
  EXPECT_TRUE(buttons.back);
  EXPECT_FALSE(buttons.clearEnabled);
  EXPECT_EQ(buttons.clearOpacity, PassphraseLook::dimmedText);
  EXPECT_FALSE(buttons.addEnabled);
  screen.flow.grid().type(3, "a");
  buttons = PassphraseLook::enteringButtons(screen.flow);
  EXPECT_TRUE(buttons.clearEnabled);
  EXPECT_EQ(buttons.clearOpacity, 1);
  EXPECT_FALSE(buttons.addEnabled) << "eleven boxes are still empty";
  screen.flow.clearPressed();
  screen.paste(link);
  buttons = PassphraseLook::enteringButtons(screen.flow);
  EXPECT_TRUE(buttons.addEnabled) << "a pasted account is enough";
  EXPECT_TRUE(buttons.clearEnabled);
}

}  // namespace
