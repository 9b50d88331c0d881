// The passphrase screen offscreen: its rows, cards and cells driven through
// the flow, and tried by clicks and keys as a new user would, against the
// account store over its in-memory secret store.

#include "passphrase/passphrase_body.hpp"

#include "account/keys.hpp"
#include "bramblecot_core.h"
#include "code_pictures.hpp"
#include "controls/buttons.hpp"
#include "fixed_library.hpp"
#include "memory_store.hpp"
#include "passphrase/lens.hpp"
#include "support.hpp"
#include "visual/memory_board.hpp"
#include "visual/testing/test_application.hpp"

#include <QAccessible>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Step = PassphraseStep;

using passphrasetest::askedFirst;
using passphrasetest::askedSecond;
using passphrasetest::fixedLibrary;
using passphrasetest::fixedPhrase;

using looptest::testApp;

// Derives an account from a phrase and returns its link. bramblecot_account must return 0 and
// fills a 32-character id and a 32-byte key; only the key goes to bramblecot_account_link, whose
// return value is taken as the link's length. Tests pass `id` when they later compare it with the
// kept accounts or the shortened id on screen.
std::string linkOf(const std::string& phrase, std::string* id = nullptr) {
  std::array<char, 32> idBytes{};
  std::array<std::uint8_t, 32> key{};
  EXPECT_EQ(bramblecot_account(phrase.c_str(), idBytes.data(), key.data()), 0);
  if (id) id->assign(idBytes.data(), idBytes.size());
  std::array<char, 256> link{};
  const intptr_t n = bramblecot_account_link(key.data(), link.data(), link.size());
  return std::string(link.data(), std::size_t(n));
}

// The screen in a window, keeping accounts in the account store over an
// in-memory secret store; the store's answers run when the test asks.
struct Host {
  // Declared before `keys` because `keys` takes its executor. Members are built in declaration
  // order, so the queue and `shelf` exist before `keys` uses them, and store answers wait here
  // until keepAnswered runs them.
  linktest::ManualQueue answers;
  std::shared_ptr<MemoryShelf> shelf = std::make_shared<MemoryShelf>();
  // Account store over a MemoryStore that shares `shelf`. Tests reach the same shelf through
  // `shelf` to make its next call fail, as the failure-line test does.
  Keys keys{nullptr, std::make_unique<MemoryStore>(shelf), answers.executor(), [](std::string_view) {}};
  Motion::SteppedTimeline clock;
  PlatformPasteboard::MemoryBoard board;
  int closes = 0;
  QWidget window;
  // Owned by `window` as a child widget. `window` is declared after `keys`, `clock` and `board`,
  // so it is destroyed before them, and the body never outlives what it was given.
  PassphraseBody* body;

  // `required` picks the required screen's paragraph and hides Back. `reduceMotion` is handed to
  // the body, so eased values jump to their targets when it is true. That is the default, so most
  // tests need not advance the clock.
  explicit Host(bool required = false, bool reduceMotion = true, PassphraseLibrary library = fixedLibrary()) {
    testApp();
    auto* column = new QVBoxLayout(&window);
    // The body opens on the choosing step. Its close callback only counts, so tests read `closes`
    // to see whether a keep finished. Paste reads answer at once with the memory board's text, and
    // holds go through the stepped clock so held text can expire when tests advance it.
    body = new PassphraseBody(
        {.keeper = &keys,
         .device = "this Mac",
         .scanSays = "Point the camera at the code.",
         .required = required,
         .opening = Step::choosing,
         .close = [this] { ++closes; },
         .unkept = {}},
        &window, clock,
        PassphrasePasteboard{.read = [this](auto take) { take(board.text()); },
                             .hold = [this](const QString& text) { PlatformPasteboard::hold(board, clock, text); }},
        std::move(library), Motion::Access{.reduceMotion = reduceMotion, .reduceTransparency = false});
    column->addWidget(body);
    window.resize(520, 1000);
    window.show();
    QApplication::setActiveWindow(&window);
    // Lets the first layout and any work due at time zero run before a test looks at what is
    // shown.
    settle();
  }
  PassphraseFlow& flow() { return body->flow(); }
  bool shows(const QWidget* widget) const { return widget && widget->isVisibleTo(&window); }
  // advance(0) runs what is due now without moving time. A second processEvents pass delivers
  // events posted while the first pass was handled.
  void settle() {
    clock.advance(0);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  void click(QWidget* widget) {
    ASSERT_TRUE(shows(widget));
    // A round disc takes presses on its disc only, above its caption.
    auto* round = qobject_cast<RoundIcon*>(widget);
    // Ordinary widgets are pressed at their centre. A RoundIcon is pressed at its disc's centre,
    // because a press on its caption would not count.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      round ? round->disc().center().toPoint() : widget->rect().center());
    settle();
  }
  void keepAnswered() {
    // Runs queued store answers one by one until the flow stops keeping. The assertion fails if
    // the queue cannot bring that about.
    ASSERT_TRUE(answers.runUntil([this] { return !flow().keeping(); }));
    settle();
  }
};

class PassphraseScreen : public ::testing::Test {
 protected:
  // Makes sure the test application exists before any Host or ScannedPictures is built.
  void SetUp() override { testApp(); }
};

// On opening, only the title, paragraph and the ways to go on show. Every other row stays hidden,
// and no viewfinder exists yet, so lens() is null.
TEST_F(PassphraseScreen, ChoosingShowsTitleParagraphAndWaysOnly) {
  Host host;
  EXPECT_EQ(host.body->title()->text(), "Recovery passphrase");
  EXPECT_TRUE(host.body->paragraph()->text().startsWith("In order to purchase tunnels"));
  EXPECT_TRUE(host.shows(host.body->paragraph()));
  EXPECT_TRUE(host.shows(host.body->ways()));
  // The class name is streamed so a failure names the row that showed.
  for (const QWidget* row : std::initializer_list<const QWidget*>{
           host.body->scanCard(), host.body->pasteGroup(), host.body->received(), host.body->grid(),
           host.body->newWords(), host.body->confirmation(), host.body->failure(), host.body->enteringButtons()})
    EXPECT_FALSE(host.shows(row)) << row->metaObject()->className();
  EXPECT_EQ(host.body->lens(), nullptr);
}

TEST_F(PassphraseScreen, ARequiredScreenTellsWhatItIsAndOffersNoBack) {
  // The first Host argument makes the screen required. After Have is pressed, the paragraph and
  // Back are hidden, but Clear still shows.
  Host host(true);
  EXPECT_TRUE(host.body->paragraph()->text().startsWith("Every tunnel on this Mac is attached"));
  host.click(host.body->have());
  EXPECT_EQ(host.body->title()->text(), "Add your recovery passphrase");
  EXPECT_FALSE(host.shows(host.body->paragraph()));
  EXPECT_FALSE(host.shows(host.body->back()));
  EXPECT_TRUE(host.shows(host.body->clear()));
}

TEST_F(PassphraseScreen, ScanningKeepsTheScanCardTurnedAndDropsThePasteGroupAndButtons) {
  Host host;
  host.click(host.body->have());
  EXPECT_TRUE(host.shows(host.body->pasteGroup()));
  EXPECT_TRUE(host.shows(host.body->grid()));
  EXPECT_EQ(host.body->scanCard()->row()->accessibleName(), "Scan the code");
  host.click(host.body->scanCard()->row());
  EXPECT_TRUE(host.flow().scanning());
  EXPECT_TRUE(host.shows(host.body->scanCard()));
  // turn() is the chevron's target angle, reached here at once because motion is reduced. The next
  // test follows turnNow() while it eases.
  EXPECT_EQ(host.body->scanCard()->row()->trailing()->turn(), 90);
  EXPECT_EQ(host.body->scanCard()->row()->accessibleName(), "Stop scanning");
  EXPECT_FALSE(host.shows(host.body->pasteGroup()));
  EXPECT_FALSE(host.shows(host.body->enteringButtons()));
  EXPECT_FALSE(host.shows(host.body->grid()));
  ASSERT_NE(host.body->lens(), nullptr);
  EXPECT_TRUE(host.shows(host.body->lens()));
}

TEST_F(PassphraseScreen, AScannedAccountLeavesOnlyTheReceivedCard) {
  std::string id;
  const std::string link = linkOf(fixedPhrase, &id);
  Host host;
  host.click(host.body->have());
  host.click(host.body->scanCard()->row());
  Lens* first = host.body->lens();
  // The lens is fed a batch in which only the second text is an account link. The non-matching
  // "hello" does not stop the link from being taken.
  first->saw({"hello", QString::fromStdString(link)});
  host.settle();
  EXPECT_FALSE(host.flow().scanning());
  EXPECT_TRUE(host.shows(host.body->received()));
  for (const QWidget* row : std::initializer_list<const QWidget*>{host.body->scanCard(), host.body->pasteGroup(),
                                                                  host.body->grid(), host.body->enteringButtons()})
    EXPECT_FALSE(host.shows(row)) << row->metaObject()->className();
  EXPECT_FALSE(host.shows(host.body->lens()));
  // Worked example: a 32-character id shows as its first 5 characters, an ellipsis, and its last
  // 5, from index 27 to 31.
  EXPECT_EQ(host.body->received()->id()->text(),
            QString::fromStdString(id.substr(0, 5)) + "…" + QString::fromStdString(id.substr(27)));
  // The id stands under the heading's text, past the seal.
  {
    ReceivedCard* card = host.body->received();
    QLabel* heading = nullptr;
    for (QLabel* label : card->findChildren<QLabel*>())
      if (label->text() == "Code confirmed") heading = label;
    ASSERT_NE(heading, nullptr);
    QLabel* shownId = card->id();
    // The id's text begins at its contents rectangle, not at the label's own origin, and this is
    // set against the heading's left edge. The two must line up.
    EXPECT_EQ(shownId->mapTo(card, shownId->contentsRect().topLeft()).x(), heading->mapTo(card, QPoint(0, 0)).x());
  }

  host.click(host.body->received()->scanAgain());
  EXPECT_TRUE(host.flow().scanning());
  ASSERT_NE(host.body->lens(), nullptr);
  // Scan again builds a new Lens rather than reusing the old one. Feeding the same link again
  // shows the received card once more.
  EXPECT_NE(host.body->lens(), first) << "a new viewfinder each time";
  host.body->lens()->saw({QString::fromStdString(link)});
  host.settle();
  EXPECT_TRUE(host.shows(host.body->received())) << "the same code reads again";

  // Continue keeps the scanned account. Once the store's answers run, the screen closes once and
  // the store holds exactly this id.
  host.click(host.body->received()->continueButton());
  host.keepAnswered();
  EXPECT_EQ(host.closes, 1);
  EXPECT_EQ(host.keys.accounts(), std::vector<std::string>{id});
}

TEST_F(PassphraseScreen, TheViewfinderFollowsTheScreensMotionSetting) {
  // Runs once with motion and once with reduced motion, each with a new Host.
  for (const bool reduceMotion : {false, true}) {
    SCOPED_TRACE(reduceMotion ? "reduce motion" : "motion");
    Host host(false, reduceMotion);
    host.click(host.body->have());
    host.click(host.body->scanCard()->row());
    ASSERT_NE(host.body->lens(), nullptr);
    host.body->lens()->saw({"not a code of ours"});
    // With reduced motion, a refused code's caption wash jumps straight to refusedWash. Otherwise
    // it starts at 0 and reaches refusedWash only after captionEase has passed.
    EXPECT_EQ(host.body->lens()->captionWash(), reduceMotion ? Lens::refusedWash : 0);
    host.clock.advance(Lens::captionEase);
    EXPECT_EQ(host.body->lens()->captionWash(), Lens::refusedWash);
  }
}

TEST_F(PassphraseScreen, ACodeOfTwelveWordsFillsTheBoxesAndClosesTheCamera) {
  Host host;
  host.click(host.body->have());
  host.click(host.body->scanCard()->row());
  host.body->lens()->saw({"not a code of ours"});
  EXPECT_EQ(host.body->lens()->caption(), "That is not a recovery passphrase qr-code.");
  // Drawn, "qr-code." is never broken at its hyphen.
  {
    const QString shown = host.body->lens()->shownCaption();
    // Once the inserted joining characters are removed, the drawn caption reads exactly as the
    // plain caption.
    EXPECT_EQ(QString(shown).remove(QChar(0x2060)), host.body->lens()->caption());
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, shown);
    // toNextBoundary returns -1 once no line-break position is left, which ends the loop. Each
    // position where a line may break is checked so that the character just before it is not a
    // hyphen.
    for (qsizetype at = lines.toNextBoundary(); at > 0; at = lines.toNextBoundary())
      EXPECT_NE(shown.at(at - 1), QChar('-')) << "a line may end after \"" << shown.left(at).toStdString() << "\"";
  }
  // A plain twelve-word phrase is not an account link, yet it ends scanning and fills the grid.
  // Box 11 gets the last word, "yellow".
  host.body->lens()->saw({fixedPhrase});
  host.settle();
  EXPECT_FALSE(host.flow().scanning());
  EXPECT_TRUE(host.shows(host.body->grid()));
  EXPECT_EQ(host.body->grid()->field(11)->text(), "yellow");
}

// The camera stands in for itself with code pictures played through the
// file-backed source, one frame per step, read by the real decoder.
class ScannedPictures {
 public:
  // Each text is drawn as a code picture, photographed and saved as code-0.png, code-1.png and so
  // on in a temporary folder. The files are then installed as the camera source, one frame per
  // file.
  explicit ScannedPictures(const std::vector<std::string>& texts) {
    EXPECT_TRUE(folder.isValid());
    QStringList paths;
    for (const std::string& text : texts) {
      const QString path = folder.filePath(QString("code-%1.png").arg(paths.size()));
      EXPECT_TRUE(codepictures::photographed({codepictures::drawn(text, 2)}, 3, 380).save(path));
      paths << path;
    }
    auto made = std::make_unique<codepictures::SteppedFiles>(paths);
    cameras = made.get();
    // Cameras takes ownership of the source. `cameras` keeps a raw pointer so tests can step
    // frames and check `playing`.
    Cameras::use(std::move(made));
  }
  // Uninstalls the source, so a later test never reads frames from this folder after it is
  // deleted.
  ~ScannedPictures() { Cameras::use(nullptr); }
  // Plays frames until `done` holds.
  bool playUntil(Host& host, const std::function<bool()>& done) {
    // Each round settles the host first, so a decode from the last frame can take effect. Only
    // then is `done` checked, and a new frame is stepped only if it still fails. spinUntil reports
    // whether `done` ever held.
    return codepictures::spinUntil([&] {
      host.settle();
      if (done()) return true;
      cameras->step();
      return false;
    });
  }

  QTemporaryDir folder;
  codepictures::SteppedFiles* cameras;
};

TEST_F(PassphraseScreen, AnAccountCodeScannedThroughTheCameraIsKeptOnContinue) {
  std::string id;
  const std::string link = linkOf(fixedPhrase, &id);
  ScannedPictures pictures({link});
  Host host;
  host.click(host.body->have());
  host.click(host.body->scanCard()->row());
  ASSERT_TRUE(host.shows(host.body->lens()));
  // Only a viewfinder showing its window can receive frames from the installed source.
  ASSERT_EQ(host.body->lens()->shows(), Lens::Shows::window);
  ASSERT_TRUE(pictures.playUntil(host, [&] { return host.shows(host.body->received()); }));
  EXPECT_FALSE(host.shows(host.body->lens()));
  // Hiding the viewfinder must also stop the frame source, which leaves `playing` null.
  EXPECT_EQ(pictures.cameras->playing, nullptr) << "the camera stops with the viewfinder";
  EXPECT_EQ(host.body->received()->id()->text(),
            QString::fromStdString(id.substr(0, 5)) + "…" + QString::fromStdString(id.substr(27)));

  host.click(host.body->received()->scanAgain());
  ASSERT_TRUE(host.shows(host.body->lens()));
  EXPECT_FALSE(host.shows(host.body->received()));
  ASSERT_TRUE(pictures.playUntil(host, [&] { return host.shows(host.body->received()); }))
      << "a new viewfinder reads the same code again";

  host.click(host.body->received()->continueButton());
  host.keepAnswered();
  EXPECT_EQ(host.closes, 1);
  EXPECT_EQ(host.keys.accounts(), std::vector<std::string>{id});
}

// Through the real decoder, a phrase code fills every box and enables Add. Boxes 0 and 11 hold the
// first and last words, "legal" and "yellow".
TEST_F(PassphraseScreen, ACodeOfTwelveWordsScannedThroughTheCameraFillsTheBoxes) {
  ScannedPictures pictures({fixedPhrase});
  Host host;
  host.click(host.body->have());
  host.click(host.body->scanCard()->row());
  ASSERT_TRUE(pictures.playUntil(host, [&] { return !host.flow().scanning(); }));
  EXPECT_FALSE(host.shows(host.body->lens()));
  EXPECT_EQ(pictures.cameras->playing, nullptr);
  EXPECT_TRUE(host.shows(host.body->grid()));
  EXPECT_EQ(host.body->grid()->field(0)->text(), "legal");
  EXPECT_EQ(host.body->grid()->field(11)->text(), "yellow");
  EXPECT_TRUE(host.body->add()->isEnabled());
}

TEST_F(PassphraseScreen, TheCardsOutlinesAreAsWideAsTheBoxes) {
  // Returns a widget's left and right edges in window coordinates, after removing `room` as
  // margins.
  const auto across = [](Host& host, const QWidget* widget, QMargins room = {}) {
    const QRect box = QRect(widget->mapTo(&host.window, QPoint(0, 0)), widget->size()).marginsRemoved(room);
    return std::pair(box.left(), box.right());
  };
  // A card's outline is its frame minus its room, so outline edges can be compared with a plain
  // widget's edges.
  const auto outline = [&across](Host& host, const CardView* card) {
    return across(host, card, card->room().toMargins());
  };
  Host host;
  host.click(host.body->have());
  EXPECT_EQ(outline(host, host.body->scanCard()), across(host, host.body->grid()));
  EXPECT_EQ(outline(host, host.body->pasteCard()), across(host, host.body->grid()));
  host.click(host.body->scanCard()->row());
  host.body->lens()->saw({QString::fromStdString(linkOf(fixedPhrase))});
  host.settle();
  ASSERT_TRUE(host.shows(host.body->received()));
  // The received card spans the whole body, not just the grid's width.
  EXPECT_EQ(outline(host, host.body->received()), across(host, host.body));
}

TEST_F(PassphraseScreen, ClearAndAdd) {
  Host host;
  host.click(host.body->have());
  EXPECT_FALSE(host.body->clear()->isEnabled());
  // A disabled Clear is drawn at 0.35 ink, and at full ink once enabled.
  EXPECT_EQ(host.body->clear()->ink(), 0.35);
  EXPECT_FALSE(host.body->add()->isEnabled());
  // The second argument of write is false here, as in every write in these tests.
  host.board.write(QString::fromStdString(linkOf(fixedPhrase)), false);
  host.click(host.body->pasteCard()->row());
  // A pasted link alone is enough to enable Add, with all twelve boxes still empty.
  EXPECT_TRUE(host.body->add()->isEnabled()) << "a pasted account with empty boxes";
  EXPECT_TRUE(host.body->clear()->isEnabled());
  EXPECT_EQ(host.body->clear()->ink(), 1);
  host.click(host.body->clear());
  EXPECT_FALSE(host.body->add()->isEnabled());
  // Clear also resets the paste card to its idle title and disables Add again.
  EXPECT_EQ(host.body->pasteCard()->row()->title()->text(), "Click to paste the link");
}

TEST_F(PassphraseScreen, ThePasteCardsFourLooks) {
  struct Case {
    const char* name;
    std::optional<QString> board;
    QString title;
    QString icon;
    bool pressSymbol;
    QString accessible;
  };
  // board nullopt means nothing is pasted, so the card is idle. An empty string is refused. The
  // phrase is detected, and its link is confirmed. Only the idle look shows the press symbol.
  const std::vector<Case> cases = {
      {"idle", std::nullopt, "Click to paste the link", "doc.on.clipboard", true, "Paste the link"},
      {"refused", QString(), "Nothing to paste", "xmark.seal.fill", false, "Nothing to paste"},
      {"detected", QString(fixedPhrase), "Passphrase detected", "checkmark.seal.fill", false, "Passphrase detected"},
      {"link", QString::fromStdString(linkOf(fixedPhrase)), "Link confirmed", "checkmark.seal.fill", false,
       "Link confirmed"},
  };
  for (const Case& c : cases) {
    Host host;
    host.click(host.body->have());
    if (c.board) {
      host.board.write(*c.board, false);
      host.click(host.body->pasteCard()->row());
    }
    CardRow* row = host.body->pasteCard()->row();
    EXPECT_EQ(row->title()->text(), c.title) << c.name;
    EXPECT_EQ(row->leading()->symbol(), c.icon) << c.name;
    EXPECT_EQ(host.shows(row->trailing()), c.pressSymbol) << c.name;
    EXPECT_EQ(row->accessibleName(), c.accessible) << c.name;
    // Pasting never fades the paste card; only typed letters do.
    EXPECT_EQ(host.body->pasteFade().level(), 1) << c.name;
  }
}

TEST_F(PassphraseScreen, OneTypedLetterFadesThePasteCardAndClearRestoresIt) {
  // Motion is not reduced here, so fades ease and the clock has to move them.
  Host host(false, false);
  host.click(host.body->have());
  host.flow().setFocused(0);
  host.settle();
  QTest::keyClicks(host.body->grid()->field(0), "l");
  // level() is the fade's target, which is set at once. opacity() is the drawn value, which eases
  // toward it.
  EXPECT_EQ(host.body->pasteFade().level(), 0.45);
  host.clock.advance(0.1);
  EXPECT_LT(host.body->pasteFade().opacity(), 1) << "eased, not jumped";
  EXPECT_GT(host.body->pasteFade().opacity(), 0.45);
  host.clock.advance(0.1);
  // After 0.2 s the ease has ended at 0.45. The paste row is disabled while faded, and the scan
  // card is faded to the same level.
  EXPECT_DOUBLE_EQ(host.body->pasteFade().opacity(), 0.45);
  EXPECT_FALSE(host.body->pasteCard()->row()->isEnabled());
  EXPECT_EQ(host.body->scanFade().level(), 0.45);
  host.click(host.body->clear());
  host.clock.advance(0.2);
  EXPECT_DOUBLE_EQ(host.body->pasteFade().opacity(), 1);
  EXPECT_TRUE(host.body->pasteCard()->row()->isEnabled());
}

TEST_F(PassphraseScreen, ThePasteCardsPressSymbolFadesWithTheCardUnlessMotionIsReduced) {
  for (const bool reduced : {false, true}) {
    Host host(false, reduced);
    host.click(host.body->have());
    const Fade& fade = host.body->pasteCard()->pressFade();
    SymbolView* symbol = host.body->pasteCard()->row()->trailing();
    ASSERT_TRUE(host.shows(symbol)) << reduced;
    EXPECT_DOUBLE_EQ(fade.opacity(), 1) << reduced;

    host.board.write("my cat's name", false);
    host.click(host.body->pasteCard()->row());
    // present() turns false as soon as a refusal starts, even while opacity is still easing out.
    EXPECT_FALSE(fade.present()) << reduced;
    if (!reduced) {
      host.clock.advance(PassphraseLook::cardEase / 2);
      EXPECT_TRUE(host.shows(symbol)) << "still fading out";
      EXPECT_GT(fade.opacity(), 0);
      EXPECT_LT(fade.opacity(), 1);
      host.clock.advance(PassphraseLook::cardEase / 2);
      host.settle();
    }
    EXPECT_FALSE(host.shows(symbol)) << reduced;
    EXPECT_DOUBLE_EQ(fade.opacity(), 0) << reduced;

    // Back to idle when the refusal runs out: the symbol comes back the same way.
    host.clock.advance(reduced ? 5 : 5 - PassphraseLook::cardEase);
    host.settle();
    ASSERT_EQ(host.body->pasteCard()->row()->title()->text(), "Click to paste the link") << reduced;
    EXPECT_TRUE(host.shows(symbol)) << reduced;
    if (!reduced) {
      EXPECT_LT(fade.opacity(), 1) << "fading in";
      host.clock.advance(PassphraseLook::cardEase);
    }
    EXPECT_DOUBLE_EQ(fade.opacity(), 1) << reduced;
  }
}

TEST_F(PassphraseScreen, TheCopyMarkFadesInAndTheCameraFadesTheRowsItMoves) {
  Host host(false, false);
  // Create opens the new-words step with its regenerate and copy discs.
  host.click(host.body->create());
  // Both discs are captioned with their labels, which are also their
  // tooltips; the copy disc keeps its width as its face turns.
  for (RoundIcon* disc : {host.body->newWords()->regenerate(), host.body->newWords()->copy()}) {
    EXPECT_TRUE(disc->captioned()) << disc->accessibleName().toStdString();
    EXPECT_EQ(disc->toolTip(), disc->accessibleName());
  }
  // After Copy is pressed, the width is compared so the new face does not resize the disc.
  const int width = host.body->newWords()->copy()->width();
  host.click(host.body->newWords()->copy());
  EXPECT_EQ(host.body->newWords()->copy()->accessibleName(), "Copied");
  EXPECT_EQ(host.body->newWords()->copy()->width(), width);
  host.clock.advance(0.05);
  // The copied face eases in: partly shown after 0.05 s and fully opaque by 0.15 s.
  EXPECT_LT(host.body->newWords()->copyFace().opacity(), 1);
  host.clock.advance(0.1);
  EXPECT_DOUBLE_EQ(host.body->newWords()->copyFace().opacity(), 1);

  // A second Host with motion checks a different step. When scanning starts, the paste group is
  // still fading out while the viewfinder is already fading in.
  Host scanning(false, false);
  scanning.click(scanning.body->have());
  scanning.click(scanning.body->scanCard()->row());
  EXPECT_TRUE(scanning.shows(scanning.body->pasteGroup())) << "still fading out, where reduced motion drops it";
  EXPECT_TRUE(scanning.shows(scanning.body->lens())) << "the camera fades in meanwhile";
}

TEST_F(PassphraseScreen, TheChevronThePasteCardAndTheTintEaseOverTheirTimes) {
  Host host(false, false);
  host.click(host.body->have());
  SymbolView* chevron = host.body->scanCard()->row()->trailing();
  host.click(host.body->scanCard()->row());
  EXPECT_EQ(chevron->turn(), 90);
  // The chevron's target is set at once. turnNow eases through PassphraseFlow::camera and sits
  // between 0 and 90 halfway through.
  host.clock.advance(PassphraseFlow::camera / 2);
  EXPECT_GT(chevron->turnNow(), 0);
  EXPECT_LT(chevron->turnNow(), 90);
  host.clock.advance(PassphraseFlow::camera / 2);
  EXPECT_EQ(chevron->turnNow(), 90);
  // Pressing the scan row again stops scanning and turns the chevron back to 0 over the same time.
  host.click(host.body->scanCard()->row());
  host.clock.advance(PassphraseFlow::camera);
  EXPECT_EQ(chevron->turnNow(), 0);

  // A refusal turns the icon and the title bad over 0.2 s.
  const QColor bad = Theme::bad(ColorScheme::light);
  host.board.write("my cat's name", false);
  host.click(host.body->pasteCard()->row());
  SymbolView* icon = host.body->pasteCard()->row()->leading();
  EXPECT_EQ(icon->colour(), bad);
  // The icon's target is bad at once, but its drawn colour starts from accent. The title starts
  // from ink, and both reach bad after cardEase.
  EXPECT_EQ(icon->colourNow().rgba(), Theme::accent(ColorScheme::light).rgba()) << "eased from where it stood";
  EXPECT_EQ(host.body->pasteCard()->titleColourNow().rgba(), Theme::ink(ColorScheme::light).rgba());
  host.clock.advance(PassphraseLook::cardEase / 2);
  EXPECT_NE(icon->colourNow().rgba(), bad.rgba());
  EXPECT_NE(host.body->pasteCard()->titleColourNow().rgba(), bad.rgba());
  host.clock.advance(PassphraseLook::cardEase / 2);
  EXPECT_EQ(icon->colourNow().rgba(), bad.rgba());
  EXPECT_EQ(host.body->pasteCard()->titleColourNow().rgba(), bad.rgba());

  // A new scheme is taken at once.
  host.body->setScheme(ColorScheme::dark);
  EXPECT_EQ(icon->colourNow().rgba(), Theme::bad(ColorScheme::dark).rgba());

  // One wrong letter in an asked box: the number eases with the border.
  Host confirming(false, false);
  confirming.click(confirming.body->create());
  confirming.click(confirming.body->newWords()->confirm());
  AskedCell* cell = confirming.body->confirmation()->asked(0);
  const auto number = [cell] { return cell->numberColourNow().rgba(); };
  EXPECT_EQ(number(), Theme::warn(ColorScheme::light).rgba());
  // "tx" does not begin "thank", so the number's colour eases from warn to bad over
  // WordCell::ease.
  confirming.flow().askedChanged(0, "tx");
  confirming.settle();
  confirming.clock.advance(WordCell::ease / 2);
  EXPECT_NE(number(), Theme::warn(ColorScheme::light).rgba());
  EXPECT_NE(number(), bad.rgba());
  confirming.clock.advance(WordCell::ease / 2);
  EXPECT_EQ(number(), bad.rgba());
}

TEST_F(PassphraseScreen, TheConfirmationTable) {
  Host host;
  host.click(host.body->create());
  host.click(host.body->newWords()->confirm());
  ASSERT_EQ(host.flow().step(), Step::confirming);
  Confirmation* confirmation = host.body->confirmation();
  AskedCell* cell = confirmation->asked(0);
  const ColorScheme s = ColorScheme::light;
  // Worked example: each placeholder is the asked word's first letter followed by one dot per
  // remaining letter. "thank" gives t and four dots, "useful" gives u and five. The first asked
  // word is number 3.
  EXPECT_EQ(cell->field()->placeholderText(), "t....");
  EXPECT_EQ(confirmation->asked(1)->field()->placeholderText(), "u.....");
  EXPECT_EQ(cell->number()->text(), "3");

  struct Case {
    const char* typed;
    QColor tint;
    bool astray;
  };
  // Empty input and a right beginning show warn. A wrong beginning shows bad, with red text and a
  // visible wash. The whole word shows accent.
  const Case cases[] = {
      {"", Theme::warn(s), false},
      {"th", Theme::warn(s), false},
      {"tx", Theme::bad(s), true},
      {"thank", Theme::accent(s), false},
  };
  for (const Case& c : cases) {
    host.flow().askedChanged(0, c.typed);
    host.settle();
    EXPECT_EQ(cell->edge(), c.tint) << c.typed;
    EXPECT_EQ(cell->edgeWidth(), 1.5);
    EXPECT_EQ(cell->number()->palette().color(QPalette::WindowText), c.tint) << c.typed;
    EXPECT_EQ(cell->field()->palette().color(QPalette::Text), c.astray ? Theme::bad(s) : Theme::ink(s)) << c.typed;
    // A wash alpha above 0.1 marks an astray entry; any other entry keeps the wash at or below
    // that.
    EXPECT_EQ(cell->wash().alphaF() > 0.1, c.astray) << c.typed;
    EXPECT_EQ(cell->field()->text(), c.typed);
  }
  // One right word is not enough: Confirm stays disabled until both asked words are right.
  EXPECT_FALSE(confirmation->confirm()->isEnabled());
  host.flow().askedChanged(1, "useful");
  host.settle();
  EXPECT_TRUE(confirmation->confirm()->isEnabled());
}

// Every name and value the accessibility tree offers of what is on screen.
void collect(QAccessibleInterface* node, QStringList& texts) {
  // Hidden nodes and everything under them are skipped, so only what is on screen is gathered.
  // Each visible node adds its name, value and description, then its children are visited in turn.
  if (!node || node->state().invisible) return;
  texts << node->text(QAccessible::Name) << node->text(QAccessible::Value) << node->text(QAccessible::Description);
  for (int i = 0; i < node->childCount(); ++i) collect(node->child(i), texts);
}

TEST_F(PassphraseScreen, NoUnaskedWordIsInTheAccessibilityTree) {
  Host host;
  host.click(host.body->create());
  QStringList texts;
  collect(QAccessible::queryAccessibleInterface(&host.window), texts);
  // While the new words show, they are read out, so "sausage" is found in the tree.
  EXPECT_TRUE(texts.join(' ').contains("sausage")) << "the new words are read out while shown";
  host.click(host.body->newWords()->confirm());
  texts.clear();
  collect(QAccessible::queryAccessibleInterface(&host.window), texts);
  const QString all = texts.join(' ');
  // Once confirming, no phrase word may be read out, including the two asked words. Their boxes
  // are still empty and their placeholders show only first letters.
  for (const char* word : {"legal", "winner", "year", "wave", "sausage", "worth", "yellow", "thank", "useful"})
    EXPECT_FALSE(all.contains(word)) << word;
}

TEST_F(PassphraseScreen, ANewUserCreatesCopiesAndConfirmsAfterATypo) {
  std::string id;
  // Only the id is needed here. It is the account the created phrase must end up as.
  linkOf(fixedPhrase, &id);
  Host host;
  host.click(host.body->create());
  EXPECT_EQ(host.body->title()->text(), "New recovery passphrase");
  EXPECT_EQ(host.body->newWords()->cell(5)->word(), "sausage");

  host.click(host.body->newWords()->copy());
  // The copied phrase is held on the board as concealed text.
  EXPECT_TRUE(host.board.holdsConcealed(fixedPhrase));
  EXPECT_EQ(host.body->newWords()->copy()->accessibleName(), "Copied");
  // After 2 s the copy disc's label returns from Copied to Copy.
  host.clock.advance(2);
  host.settle();
  EXPECT_EQ(host.body->newWords()->copy()->accessibleName(), "Copy");

  host.click(host.body->newWords()->confirm());
  WordField* first = host.body->confirmation()->asked(0)->field();
  WordField* second = host.body->confirmation()->asked(1)->field();
  host.click(first);
  EXPECT_EQ(host.flow().asking(), 0);
  // "thx" strays from "thank", and Confirm stays disabled. Backspace leaves "th", a right
  // beginning, and "ank" then completes the word.
  QTest::keyClicks(first, "thx");
  EXPECT_EQ(host.body->confirmation()->asked(0)->edge(), Theme::bad(ColorScheme::light));
  EXPECT_EQ(first->palette().color(QPalette::Text), Theme::bad(ColorScheme::light));
  EXPECT_FALSE(host.body->confirmation()->confirm()->isEnabled());
  QTest::keyClick(first, Qt::Key_Backspace);
  EXPECT_EQ(host.body->confirmation()->asked(0)->edge(), Theme::warn(ColorScheme::light)) << "a right beginning";
  QTest::keyClicks(first, "ank");
  EXPECT_EQ(host.body->confirmation()->asked(0)->edge(), Theme::accent(ColorScheme::light));
  // Tab moves the asked index to 1 and focus to the second box.
  QTest::keyClick(first, Qt::Key_Tab);
  host.settle();
  EXPECT_EQ(host.flow().asking(), 1);
  EXPECT_TRUE(second->hasFocus());
  // Typed capitals come out lowercase in the box.
  QTest::keyClicks(second, "USEFUL");
  EXPECT_EQ(second->text(), "useful");
  EXPECT_TRUE(host.body->confirmation()->confirm()->isEnabled());
  QTest::keyClick(second, Qt::Key_Return);
  host.settle();
  ASSERT_TRUE(host.flow().keeping()) << "Return in the last asked box confirms";
  host.keepAnswered();
  EXPECT_EQ(host.closes, 1);
  EXPECT_EQ(host.keys.accounts(), std::vector<std::string>{id});
  // After keeping, the minted phrase is dropped, and every new-word cell and asked box is emptied.
  EXPECT_TRUE(host.flow().minted().empty());
  for (int p = 0; p < 12; ++p) EXPECT_EQ(host.body->newWords()->cell(p)->word(), "") << "no word stays on screen";
  EXPECT_EQ(first->text(), "");
  EXPECT_EQ(second->text(), "");
}

TEST_F(PassphraseScreen, ANewUserPastesTwelveWordsThenALink) {
  std::string id;
  const std::string link = linkOf(fixedPhrase, &id);
  {
    Host host;
    host.click(host.body->have());
    // Leading spaces and a trailing newline around the phrase do not stop it from being detected.
    // Its twelve words still land one per box.
    host.board.write(QString("  ") + fixedPhrase + "\n", false);
    host.click(host.body->pasteCard()->row());
    EXPECT_EQ(host.body->pasteCard()->row()->title()->text(), "Passphrase detected");
    const QStringList words = QString(fixedPhrase).split(' ');
    for (int i = 0; i < 12; ++i) EXPECT_EQ(host.body->grid()->field(i)->text(), words[i]) << i;
    // Once a phrase is detected, the scan and paste rows are disabled.
    EXPECT_FALSE(host.body->scanCard()->row()->isEnabled());
    EXPECT_FALSE(host.body->pasteCard()->row()->isEnabled());
    host.click(host.body->add());
    host.keepAnswered();
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(host.keys.accounts(), std::vector<std::string>{id});
  }
  {
    Host host;
    host.click(host.body->have());
    host.board.write(QString::fromStdString(link), false);
    host.click(host.body->pasteCard()->row());
    EXPECT_EQ(host.body->pasteCard()->row()->title()->text(), "Link confirmed");
    // Worked example: the note gives the id shortened as first 5, ellipsis, last 5, and then says
    // it is ready to keep on this Mac.
    EXPECT_EQ(host.body->pasteCard()->row()->note()->text(), QString::fromStdString(id.substr(0, 5)) + "…" +
                                                                 QString::fromStdString(id.substr(27)) +
                                                                 " is ready to keep on this Mac.");
    // A pasted link is kept as it is, so the boxes stay empty.
    EXPECT_EQ(host.body->grid()->field(0)->text(), "") << "a link leaves the boxes alone";
    EXPECT_FALSE(host.body->scanCard()->row()->isEnabled());
    host.click(host.body->add());
    host.keepAnswered();
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(host.keys.accounts(), std::vector<std::string>{id});
  }
}

TEST_F(PassphraseScreen, ANewUserPastesSomethingElseAndWaitsOutTheRefusal) {
  Host host;
  host.click(host.body->have());
  host.board.write("my cat's name", false);
  host.click(host.body->pasteCard()->row());
  CardRow* row = host.body->pasteCard()->row();
  // A refused paste disables its row. The click below, made with a phrase now on the board, is
  // ignored, and nothing is detected.
  EXPECT_EQ(row->title()->text(), "That is not a recovery passphrase link");
  EXPECT_FALSE(row->isEnabled());
  host.board.write(fixedPhrase, false);
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_FALSE(host.flow().detected()) << "a refused card cannot be pressed";
  // At 4.9 s the refusal still stands. The extra 0.1 s reaches 5 s, and the card returns to idle
  // and enabled, so pressing it now detects the phrase.
  host.clock.advance(4.9);
  host.settle();
  EXPECT_EQ(row->title()->text(), "That is not a recovery passphrase link") << "the refusal stands for 5 s";
  host.clock.advance(0.1);
  host.settle();
  EXPECT_EQ(row->title()->text(), "Click to paste the link");
  EXPECT_EQ(row->leading()->symbol(), "doc.on.clipboard");
  EXPECT_TRUE(row->isEnabled());
  host.click(row);
  EXPECT_TRUE(host.flow().detected());
}

TEST_F(PassphraseScreen, AKeeperRefusalShowsTheFailureLine) {
  Host host;
  // Makes the shelf's next keep call fail with this code, so the store refuses when Add is
  // pressed.
  host.shelf->failNext(MemoryShelf::Call::keep, -25299);
  host.click(host.body->have());
  host.board.write(fixedPhrase, false);
  host.click(host.body->pasteCard()->row());
  host.click(host.body->add());
  host.keepAnswered();
  // A refused keep does not close the screen.
  EXPECT_EQ(host.closes, 0);
  EXPECT_TRUE(host.shows(host.body->failure()));
  // The code passed to failNext appears in parentheses in the warn-coloured failure line.
  EXPECT_EQ(host.body->failure()->text(), "This Mac would not keep the key (-25299).");
  EXPECT_EQ(host.body->failure()->palette().color(QPalette::WindowText), Theme::warn(ColorScheme::light));
}

}  // namespace
