// The first-open page offscreen on a stepped clock: both pages, the turn
// between them as a user clicks and presses Escape, what the hidden page
// refuses, and the heights the page asks the window for.

#include "settings-update/first_open.hpp"

#include <algorithm>
#include <functional>
#include <vector>

#include "account/keys.hpp"
#include "controls/small_views.hpp"
#include "fixed_library.hpp"
#include "memory_store.hpp"
#include "support.hpp"
#include "passphrase/word_field.hpp"
#include "passphrase/word_grid_view.hpp"
#include "passphrase/word_lists.hpp"
#include "visual/card_view.hpp"
#include "visual/memory_board.hpp"
#include "visual/balanced_lines.hpp"
#include "visual/fold.hpp"
#include "visual/fold_fade.hpp"
#include "visual/plate_view.hpp"
#include "visual/scrolling.hpp"
#include "controls/fitted_labels.hpp"

#include <QAccessible>
#include "visual/testing/test_application.hpp"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>


namespace {

using Step = PassphraseStep;

QApplication& app() { return looptest::testApp(); }

using passphrasetest::fixedLibrary;

// The page in a window over an account store that holds nothing.
struct Host {
  linktest::ManualQueue answers;
  std::shared_ptr<MemoryShelf> shelf = std::make_shared<MemoryShelf>();
  Keys keys{nullptr, std::make_unique<MemoryStore>(shelf), answers.executor(), [](std::string_view) {}};
  MemoryDefaults defaults;
  Motion::SteppedTimeline clock;
  PlatformPasteboard::MemoryBoard board;
  int settingsOpened = 0;
  std::vector<double> wants;
  QWidget window;
  FirstOpen* page;

  Host() {
    app();
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    page = new FirstOpen(
        keys, defaults, [this] { ++settingsOpened; }, [this](double height) { wants.push_back(height); }, &window,
        clock, PassphrasePasteboard{.read = [this](auto take) { take(board.text()); }, .hold = [](const QString&) {}},
        fixedLibrary(), Motion::Access{.reduceMotion = true, .reduceTransparency = false});
    column->addWidget(page);
    window.resize(600, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    settle();
  }
  PassphraseFlow& flow() { return page->screen()->flow(); }
  FirstOpenTurn& turn() { return page->turn(); }
  void settle() {
    clock.advance(0);
    page->pages()->arrange();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  void pass(double seconds) {
    clock.advance(seconds);
    settle();
  }
  void click(QWidget* widget) {
    ASSERT_TRUE(widget->isVisibleTo(&window)) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    settle();
  }
  // A tile, then the turn-in delay.
  void choose(QWidget* tile) {
    click(tile);
    pass(FirstOpenTurn::turnInDelay);
  }
  void escape() {
    QTest::keyClick(&window, Qt::Key_Escape);
    settle();
  }
  bool accessible(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face && !face->state().invisible;
  }
};

class FirstOpenPage : public ::testing::Test {
 protected:
  void SetUp() override { app(); }
};

TEST_F(FirstOpenPage, SetupPageCarriesTheTextsAndTiles) {
  Host host;
  const auto texts = [&] {
    QStringList out;
    for (auto* label : host.page->setupPage()->findChildren<QLabel*>()) out << label->text();
    return out;
  }();
  for (const char* text : {"Bramblecot", "Network-aware Private VPN for macOS.", "THEME"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
  EXPECT_EQ(host.page->setupPage()->findChild<Rule*>()->word(), "PASSPHRASE");
  EXPECT_EQ(host.page->haveTile()->text(), "I have one");
  EXPECT_EQ(host.page->needTile()->text(), "I need one");
  EXPECT_EQ(host.page->settingsNote()->accessibleName(), "Open Settings");
  EXPECT_EQ(host.page->settingsNote()->accessibleDescription(), "You can change these options in Settings later.");
  EXPECT_EQ(host.page->backButton()->accessibleName(), "Back to setup");
  EXPECT_TRUE(host.page->picker());
  EXPECT_TRUE(host.page->promotionalAlerts());
}

// The setup page's rows by their visible edges (cards and tiles keep room
// for their glow inside their widgets): 16 apart, 8 more above the note, 2
// more around the rule; headings, cards, tiles and the rule share one left
// edge.
TEST_F(FirstOpenPage, SetupRowsStandAtThePlatesSpacingAndShareAnEdge) {
  Host host;
  QWidget* page = host.page->setupPage();
  const QMarginsF glow = CardView::glowRoom;
  struct Edges {
    int top, bottom, left;
  };
  const auto seen = [&](QWidget* w, bool glowing) {
    const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
    if (!glowing) return Edges{r.top(), r.bottom() + 1, r.left()};
    return Edges{r.top() + int(glow.top()), r.bottom() + 1 - int(glow.bottom()), r.left() + int(glow.left())};
  };
  QLabel* tag = nullptr;
  QLabel* themeHeading = nullptr;
  for (auto* label : page->findChildren<QLabel*>()) {
    if (label->text().startsWith("Network-aware")) tag = label;
    if (label->text() == "THEME") themeHeading = label;
  }
  ASSERT_TRUE(tag && themeHeading);
  auto* rule = page->findChild<Rule*>();
  const Edges tagged = seen(tag, false);
  const Edges heading = seen(themeHeading, false);
  const Edges tiles = seen(host.page->picker(), true);
  const Edges promos = seen(host.page->promotionalAlerts(), false);
  const Edges card = seen(host.page->promotionalAlerts()->findChild<CardView*>(), true);
  const Edges note = seen(host.page->settingsNote(), false);
  const Edges ruled = seen(rule, false);
  const Edges have = seen(host.page->haveTile(), false);
  EXPECT_EQ(heading.top - tagged.bottom, 16 + 6);
  EXPECT_EQ(promos.top - tiles.bottom, 16);
  EXPECT_EQ(note.top - card.bottom, 16 + 8);
  EXPECT_EQ(ruled.top - note.bottom, 16 + 2);
  EXPECT_EQ(have.top - ruled.bottom, 16 + 2);
  const int edge = card.left;
  EXPECT_EQ(heading.left + themeHeading->contentsMargins().left(), edge);
  EXPECT_EQ(tiles.left, edge);
  EXPECT_EQ(ruled.left, edge);
  EXPECT_EQ(have.left, edge);
}

// Back's row as drawn: the chevron's ink starts at the button's edge, the
// column's leading edge, and the word follows it 4 further (plus the
// first letter's own bearing).
TEST_F(FirstOpenPage, BackStartsAtItsEdgeWithTheWord4AfterTheChevron) {
  Host host;
  QAbstractButton* back = host.page->backButton();
  QImage drawn(back->size(), QImage::Format_ARGB32_Premultiplied);
  drawn.fill(Qt::transparent);
  back->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
  std::vector<bool> inked(std::size_t(drawn.width()), false);
  for (int x = 0; x < drawn.width(); ++x)
    for (int y = 0; y < drawn.height(); ++y)
      if (qAlpha(drawn.pixel(x, y)) > 96) inked[std::size_t(x)] = true;
  const auto first = std::find(inked.begin(), inked.end(), true);
  ASSERT_NE(first, inked.end());
  const auto chevronEnd = std::find(first, inked.end(), false);
  const auto word = std::find(chevronEnd, inked.end(), true);
  ASSERT_NE(word, inked.end());
  EXPECT_LE(first - inked.begin(), 1) << "the chevron's ink starts at the edge";
  EXPECT_GE(word - chevronEnd, 4) << "the word follows the chevron";
  EXPECT_LE(word - chevronEnd, 7) << "the word follows the chevron";
  const auto last = std::find(inked.rbegin(), inked.rend(), true);
  EXPECT_LE(last - inked.rbegin(), 4) << "the button ends with its word";
}

TEST_F(FirstOpenPage, TheSettingsNoteOpensSettings) {
  Host host;
  host.click(host.page->settingsNote());
  EXPECT_EQ(host.settingsOpened, 1);
}

TEST_F(FirstOpenPage, TilesOpenTheScreenInTheirStep) {
  struct Case {
    const char* tile;
    Step step;
  };
  for (const Case& c : {Case{"I have one", Step::entering}, Case{"I need one", Step::issuing}}) {
    Host host;
    TileButton* tile = QString(c.tile) == "I have one" ? host.page->haveTile() : host.page->needTile();
    host.click(tile);
    // Laid at once, shown only after the delay.
    EXPECT_FALSE(host.page->passphrasePage()->isVisible()) << c.tile;
    host.pass(FirstOpenTurn::turnInDelay);
    EXPECT_TRUE(host.page->passphrasePage()->isVisible()) << c.tile;
    EXPECT_FALSE(host.page->setupPage()->isVisible()) << c.tile;
    EXPECT_EQ(host.flow().step(), c.step) << c.tile;
  }
}

TEST_F(FirstOpenPage, TheTurnSlidesAndFadesOnTheClock) {
  Host host;
  host.choose(host.page->haveTile());
  TurnStack* stack = host.page->pages();
  QWidget* pass = host.page->passphrasePage();
  EXPECT_DOUBLE_EQ(stack->opacity(pass), 0);
  EXPECT_DOUBLE_EQ(stack->offset(pass), TurnStack::nudge);
  host.pass(FirstOpenTurn::turning / 2);
  EXPECT_GT(stack->opacity(pass), 0);
  EXPECT_LT(stack->opacity(pass), 1);
  EXPECT_EQ(pass->x(), int(stack->offset(pass)));
  host.pass(FirstOpenTurn::turning);
  EXPECT_DOUBLE_EQ(stack->opacity(pass), 1);
  EXPECT_EQ(pass->x(), 0);
  // Back: the page leaves the tree at once; its picture slides out.
  host.click(host.page->backButton());
  EXPECT_FALSE(pass->isVisible());
  ASSERT_TRUE(stack->leaving(pass));
  EXPECT_TRUE(stack->leaving(pass)->testAttribute(Qt::WA_TransparentForMouseEvents));
  host.pass(FirstOpenTurn::turning);
  EXPECT_FALSE(stack->leaving(pass));
}

TEST_F(FirstOpenPage, EscapeIsBackOnThePassphrasePageOnly) {
  Host host;
  host.escape();
  EXPECT_FALSE(host.turn().showing());
  EXPECT_FALSE(host.turn().laid());
  host.choose(host.page->needTile());
  ASSERT_TRUE(host.turn().showing());
  host.escape();
  EXPECT_FALSE(host.turn().showing());
  EXPECT_TRUE(host.page->setupPage()->isVisible());
}

TEST_F(FirstOpenPage, ChoosingTheSameTileAgainKeepsTheScreensStep) {
  Host host;
  host.choose(host.page->needTile());
  ASSERT_EQ(host.flow().step(), Step::issuing);
  host.flow().askPressed();  // "Confirm…" under the new words
  host.settle();
  ASSERT_EQ(host.flow().step(), Step::confirming);
  host.click(host.page->backButton());
  host.pass(1);
  host.choose(host.page->needTile());
  EXPECT_EQ(host.flow().step(), Step::confirming);
  // The other tile does change it.
  host.click(host.page->backButton());
  host.pass(1);
  host.choose(host.page->haveTile());
  EXPECT_EQ(host.flow().step(), Step::entering);
}

TEST_F(FirstOpenPage, TheHiddenPageTakesNoClickAndIsNotAnnounced) {
  // Both hidden states: before any tile, and laid while turning in.
  Host host;
  QWidget* pass = host.page->passphrasePage();
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(host.accessible(pass)) << round;
    EXPECT_FALSE(host.accessible(host.page->backButton())) << round;
    EXPECT_FALSE(host.accessible(host.page->screen())) << round;
    const QPoint at = host.page->backButton()->mapTo(&host.window, host.page->backButton()->rect().center());
    QWidget* hit = host.window.childAt(at);
    EXPECT_TRUE(!hit || !pass->isAncestorOf(hit)) << round;
    host.click(host.page->haveTile());  // laid, not yet shown
  }
  host.pass(FirstOpenTurn::turnInDelay);
  EXPECT_TRUE(host.accessible(pass));
  EXPECT_TRUE(host.accessible(host.page->backButton()));
}

// Walked by keyboard on each page of the flow: Tab stops only at controls
// a user can see (none hidden, none in a page or row faded out), and on
// the confirming page it reaches the first asked box before any other box.
TEST_F(FirstOpenPage, TabStopsOnlyAtControlsThatShow) {
  struct Case {
    const char* name;
    std::function<void(Host&)> reach;
  };
  const std::vector<Case> cases = {
      {"setup", [](Host&) {}},
      {"entering", [](Host& host) { host.choose(host.page->haveTile()); }},
      {"issuing", [](Host& host) { host.choose(host.page->needTile()); }},
      {"confirming",
       [](Host& host) {
         host.choose(host.page->needTile());
         host.flow().askPressed();
         host.settle();
       }},
  };
  // Drawn at all: shown, and under no fade or page at opacity 0.
  const auto seen = [](QWidget* widget, QWidget* top) {
    if (!widget->isVisibleTo(top)) return false;
    for (QWidget* each = widget; each && each != top; each = each->parentWidget())
      if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(each->graphicsEffect()))
        if (effect->isEnabled() && effect->opacity() < 0.05) return false;
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    c.reach(host);
    host.pass(1);
    host.window.activateWindow();
    QApplication::setActiveWindow(&host.window);
    host.window.setFocus();
    std::vector<QWidget*> stops;
    for (int i = 0; i < 60; ++i) {
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &host.window, Qt::Key_Tab);
      QWidget* at = QApplication::focusWidget();
      if (!at || (!stops.empty() && at == stops.front())) break;
      stops.push_back(at);
      EXPECT_TRUE(seen(at, &host.window))
          << at->metaObject()->className() << " \"" << at->accessibleName().toStdString() << "\"";
    }
    EXPECT_FALSE(stops.empty());
    if (std::string(c.name) == "confirming") {
      QWidget* first = host.page->screen()->confirmation()->asked(0)->field();
      const auto box = std::find_if(stops.begin(), stops.end(),
                                    [](QWidget* w) { return qobject_cast<QLineEdit*>(w) != nullptr; });
      ASSERT_NE(box, stops.end());
      EXPECT_TRUE(*box == first || first->isAncestorOf(*box));
    }
  }
}

TEST_F(FirstOpenPage, LeavingDropsTheFocusAndClosesTheCamera) {
  Host host;
  host.choose(host.page->haveTile());
  host.flow().setFocused(4);
  host.settle();
  EXPECT_EQ(host.turn().focused(), 4);
  host.flow().scanPressed();
  host.settle();
  ASSERT_TRUE(host.flow().scanning());
  host.click(host.page->backButton());
  EXPECT_FALSE(host.flow().focused());
  EXPECT_FALSE(host.turn().focused());
  EXPECT_FALSE(host.flow().scanning());
}

TEST_F(FirstOpenPage, WantsTheSetupHeightUntilThePassphrasePageIsLaid) {
  Host host;
  // Narrow enough that the entering screen wraps taller than the setup page.
  host.window.resize(560, 900);
  host.settle();
  ASSERT_FALSE(host.wants.empty());
  const double setupAlone = host.wants.back();
  const QMargins pad = FirstOpen::padding;
  const QMarginsF room = PlateView::shadowRoom;
  // The plate's own height (its shadow's room counts in neither padding),
  // padded 52 above and, below, as far as its shadow reaches: the window
  // fitted to it does not cut the shadow off.
  const QWidget* setup = host.page->setupPage();
  const double below = PlateView::shadowReach().bottom();
  ASSERT_GT(below, pad.bottom());
  EXPECT_DOUBLE_EQ(setupAlone, setup->height() - room.top() - room.bottom() + pad.top() + below);
  // The plate itself stands 52 below the top of the content.
  EXPECT_EQ(setup->mapTo(host.page->pages()->parentWidget(), QPoint(0, 0)).y() + room.top(), pad.top());
  // The entering screen is taller than the setup page: laying it grows the
  // content before anything turns.
  host.click(host.page->haveTile());
  const double laid = host.wants.back();
  EXPECT_GT(laid, setupAlone);
  EXPECT_EQ(host.page->wanted(), laid);
  host.pass(FirstOpenTurn::turnInDelay);
  host.click(host.page->backButton());
  host.pass(FirstOpenTurn::collapseDelay);
  EXPECT_DOUBLE_EQ(host.wants.back(), setupAlone);
}

TEST_F(FirstOpenPage, ATileWithinTheCollapseDelayReportsNoShrink) {
  Host host;
  host.choose(host.page->haveTile());
  const double laid = host.wants.back();
  host.click(host.page->backButton());
  host.pass(0.2);
  const std::size_t before = host.wants.size();
  host.choose(host.page->haveTile());
  host.pass(1);
  for (std::size_t i = before; i < host.wants.size(); ++i) EXPECT_GE(host.wants[i], laid);
  EXPECT_TRUE(host.turn().showing());
}

TEST_F(FirstOpenPage, TurningToAStepNotShownBeforeAsksTheWindowForItsHeightOnce) {
  Host host;
  // The issuing step first, then back: the hidden page last showed it.
  host.choose(host.page->needTile());
  const double issuing = host.wants.back();
  host.click(host.page->backButton());
  host.pass(FirstOpenTurn::collapseDelay);
  const std::size_t before = host.wants.size();
  host.choose(host.page->haveTile());
  host.pass(1);
  // One height, the entering step's: never the issuing step's again on
  // the way, which would resize the window twice for one turn.
  ASSERT_EQ(host.wants.size(), before + 1);
  EXPECT_NE(host.wants.back(), issuing);
  EXPECT_DOUBLE_EQ(host.wants.back(), host.page->wanted());
}

TEST_F(FirstOpenPage, APlateTallerThanTheWindowStaysWholeAndAFailureShowsOverItsButtons) {
  Host host;
  host.choose(host.page->haveTile());
  host.pass(1);
  // The entering screen wants more than the window's 900: the plate keeps
  // the page's room around it, its shadow's room under it, and its content
  // scrolls inside it from the top, the view's edge between two items.
  ASSERT_GT(host.page->wanted(), host.window.height());
  QWidget* plate = host.page->passphrasePage();
  const QMarginsF room = PlateView::shadowRoom;
  const auto plateTop = [&] { return plate->mapTo(&host.window, QPoint(0, 0)).y() + room.top(); };
  const auto plateBottom = [&] { return plate->mapTo(&host.window, QPoint(0, plate->height())).y() - room.bottom(); };
  EXPECT_EQ(plateTop(), FirstOpen::padding.top());
  EXPECT_LE(plateBottom(), host.window.height() - PlateView::shadowReach().bottom()) << "room for its shadow";
  auto* within = host.page->findChild<QScrollArea*>("passphraseScroll");
  ASSERT_NE(within, nullptr) << "a scroll area inside the plate";
  ASSERT_GT(within->verticalScrollBar()->maximum(), 0) << "the content scrolls inside the plate";
  EXPECT_EQ(within->verticalScrollBar()->value(), 0);
  QWidget* inner = within->widget();
  // The content shows whole down to the fold line and fades out under it;
  // where the view reaches the content's end, down to that.
  const auto fold = [&] { return FoldFade::of(within).value_or(within->viewport()->height()); };
  const auto topClear = [&] {
    return !Fold::cuts(Scrolling::items(inner), within->verticalScrollBar()->value(), Fold::Edges::top);
  };
  const auto foldClear = [&] {
    return !Fold::cuts(Scrolling::items(inner), within->verticalScrollBar()->value() + fold(), Fold::Edges::bottom);
  };
  EXPECT_TRUE(topClear());
  EXPECT_TRUE(foldClear());

  // Twelve list words whose checksum fails: "Add" is refused. The plate
  // stays where it stands and the view where it was scrolled; the failure
  // line shows whole in the plate's footer, just over the buttons whose
  // press it answers, and the view shrinks over it with nothing cut.
  for (int i = 0; i < 12; ++i) host.flow().grid().type(i, "abandon");
  host.settle();
  const int topBefore = plateTop();
  const int scrolledBefore = within->verticalScrollBar()->value();
  auto* page = host.page->findChild<QScrollArea*>();
  ASSERT_NE(page, within);
  host.flow().addPressed();
  host.pass(1);
  ASSERT_TRUE(host.flow().failure());
  EXPECT_EQ(plateTop(), topBefore) << "the plate does not jump";
  EXPECT_EQ(page->verticalScrollBar()->value(), 0);
  EXPECT_LE(plateBottom(), host.window.height() - PlateView::shadowReach().bottom());
  EXPECT_EQ(within->verticalScrollBar()->value(), scrolledBefore) << "the view is not pulled off what it showed";
  const auto inPlate = [&](QWidget* widget) {
    return QRect(widget->mapTo(plate, QPoint(0, 0)), widget->size())
        .translated(plate->mapTo(&host.window, QPoint(0, 0)));
  };
  const QRect frame(QPoint(0, plateTop()), QPoint(host.window.width(), plateBottom()));
  QLabel* line = host.page->screen()->failure();
  ASSERT_TRUE(line->isVisibleTo(&host.window));
  EXPECT_FALSE(within->isAncestorOf(line)) << "in the footer, not scrolled away";
  EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "its lines whole";
  EXPECT_EQ(line->visibleRegion().boundingRect(), line->rect()) << "nothing around it clips it";
  EXPECT_TRUE(host.window.rect().contains(inPlate(line)) && frame.contains(inPlate(line)))
      << "the failure line at " << inPlate(line).top() << "-" << inPlate(line).bottom() << " in a plate " << frame.top()
      << "-" << frame.bottom();
  QWidget* buttons = host.page->screen()->enteringButtons();
  ASSERT_TRUE(buttons->isVisible());
  EXPECT_FALSE(within->isAncestorOf(buttons)) << "in the footer, not scrolled away";
  EXPECT_TRUE(frame.contains(inPlate(buttons))) << "the buttons stand whole inside the plate";
  EXPECT_LT(inPlate(line).bottom(), inPlate(buttons).top()) << "the line over the buttons";
  EXPECT_LT(within->viewport()->mapTo(&host.window, QPoint(0, within->viewport()->height())).y(), inPlate(line).top())
      << "the view ends over the line";
  EXPECT_TRUE(topClear());
  EXPECT_TRUE(foldClear());
}

// What a user sees of a plate's controls in a window of any height a
// desktop leaves: each word box, tile, button and line of words inside
// the plate's view whole or out of it whole, never sliced at the fold, the
// plate's frame inside the window and held as the failure line comes.
TEST_F(FirstOpenPage, AtEveryWindowHeightThePlatesFoldFallsBetweenControls) {
  Host host;
  const auto sliced = [&](QWidget* plate) {
    QStringList found;
    const QScrollArea* area = plate->findChild<QScrollArea*>();
    if (!area) return QStringList{QStringLiteral("no scroll area inside the plate")};
    // What the view shows whole: down to its fold line, under which the
    // content fades out.
    const int fold = FoldFade::of(area).value_or(area->viewport()->height());
    const QRect view(area->viewport()->mapTo(&host.window, QPoint(0, 0)), QSize(area->viewport()->width(), fold));
    for (QWidget* each : area->widget()->findChildren<QWidget*>()) {
      if (!each->isVisibleTo(&host.window) || each->width() <= 1 || each->height() <= 1) continue;
      auto* label = qobject_cast<QLabel*>(each);
      const bool control = qobject_cast<QAbstractButton*>(each) || qobject_cast<QLineEdit*>(each) ||
                           qobject_cast<WordCell*>(each) || (label && !label->text().isEmpty());
      if (!control) continue;
      const QRect at(each->mapTo(&host.window, QPoint(0, 0)), each->size());
      const QRect shows = at & view;
      if (shows.height() > 1 && !view.adjusted(0, -1, 0, 1).contains(at))
        found << QStringLiteral("%1 %2-%3 in a view %4-%5 down to its fold")
                     .arg(QString::fromLatin1(each->metaObject()->className()))
                     .arg(at.top())
                     .arg(at.bottom())
                     .arg(view.top())
                     .arg(view.bottom());
    }
    return found;
  };
  const QMarginsF room = PlateView::shadowRoom;
  const auto frame = [&](QWidget* plate) {
    return QRect(plate->mapTo(&host.window, QPoint(0, 0)), plate->size()).marginsRemoved(room.toMargins());
  };
  // At each height a work area may leave the window, `plate` shows no
  // control sliced and its frame ends `below` or more above the window's
  // bottom edge.
  const auto everyHeight = [&](const char* what, QWidget* plate, double below) {
    for (const int height : {600, 620, 700, 760, 800, 820, 840, 860, 900}) {
      host.window.resize(600, height);
      host.settle();
      host.settle();
      const QStringList found = sliced(plate);
      EXPECT_TRUE(found.isEmpty()) << what << " at " << height << ": " << found.join("; ").toStdString();
      EXPECT_LE(frame(plate).bottom(), height - below) << what << " at " << height;
    }
  };
  everyHeight("setup", host.page->setupPage(), 0);
  host.choose(host.page->haveTile());
  host.pass(1);
  QWidget* plate = host.page->passphrasePage();
  const double shadow = PlateView::shadowReach().bottom();
  everyHeight("entering", plate, shadow);
  for (int i = 0; i < 12; ++i) host.flow().grid().type(i, "abandon");
  host.settle();
  const QRect before = frame(plate);
  host.flow().addPressed();
  host.pass(1);
  ASSERT_TRUE(host.flow().failure());
  EXPECT_EQ(frame(plate), before) << "the plate keeps its frame as the failure line comes";
  const QStringList failing = sliced(plate);
  EXPECT_TRUE(failing.isEmpty()) << failing.join("; ").toStdString();
  everyHeight("failing", plate, shadow);
}

// Laid out first in a narrow window while hidden (as the main window
// holds the page before it turns to it), the setup plate's rows still
// stand inside it once the window is wide and shown.
TEST_F(FirstOpenPage, RowsLaidWhileHiddenAndNarrowStandInsideThePlateOnceShown) {
  Host host;
  host.window.hide();
  host.window.resize(130, 130);
  host.settle();
  host.window.show();
  host.settle();
  host.window.hide();
  host.settle();
  host.window.resize(600, 773);
  host.window.show();
  host.settle();
  host.settle();
  // The tiles stand in the plate's footer, under its scrolled column.
  auto* plate = qobject_cast<PlateView*>(host.page->setupPage());
  ASSERT_NE(plate, nullptr);
  const QRect frame = plate->plateRect().toRect();
  for (QWidget* tile : {static_cast<QWidget*>(host.page->haveTile()), static_cast<QWidget*>(host.page->needTile())}) {
    const QRect at(tile->mapTo(plate, QPoint(0, 0)), tile->size());
    EXPECT_TRUE(frame.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height() << " in "
                                    << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
  }
}

TEST_F(FirstOpenPage, TheScanNoteEndsOnAFullLine) {
  Host host;
  host.choose(host.page->haveTile());
  auto* note = qobject_cast<WrappedLabel*>(host.page->screen()->scanCard()->row()->note());
  ASSERT_NE(note, nullptr);
  // Its card gives it the height its lines take at its width.
  host.pass(1);
  EXPECT_GE(note->height(), note->heightForWidth(note->width()));
  // Balanced, the note's last line is no lone word under full ones.
  const QStringList lines = BalancedLines(note->text(), note->font(), note->contentsRect().width()).lines();
  ASSERT_GT(lines.size(), 1);
  EXPECT_GT(lines.back().split(QLatin1Char(' '), Qt::SkipEmptyParts).size(), 1) << lines.join(" | ").toStdString();
}

}  // namespace
