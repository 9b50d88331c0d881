// The tunnels plate and its row menu on the offscreen platform, on a
// stepped timeline.

#include "tunnels/tunnels_plate.hpp"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "controls/buttons.hpp"
#include "tunnel_fixtures.hpp"
#include "visual/testing/test_application.hpp"

namespace {

using fixtures::own;
using fixtures::purchased;
using fixtures::up;

using looptest::testApp;

// A plate inside a pane-sized window, recording what it reports.
struct ShownPlate {
  // testApp() hands back the shared application; it is held here so a test can install and remove
  // event filters on it, which then see events for every object, cards included.
  QApplication& application = testApp();
  // Every animation of the plate runs on this stepped timeline, which goes to the constructor
  // below, so a test moves time only by calling advance() and never waits on a real clock.
  Motion::SteppedTimeline timeline;
  // Dates the terms; held still while the plate's own timeline runs.
  const seams::SteppedTimeline wall{0, 1'760'000'000 - 978'307'200};  // Unix 1'760'000'000
  // The pane stands in for the window the plate lives in; it goes to the constructor twice, and
  // the reported frames are checked in its coordinates.
  QWidget pane;
  // Each placedPlate or placedPencil report appends here, so back() is the latest frame and size()
  // counts how many reports came.
  std::vector<QRectF> plates, pencils;
  // One entry per switch request: the tunnel's name and the state it was asked to take.
  std::vector<std::pair<std::string, bool>> switched;
  std::vector<std::string> removed, opened;
  int syncs = 0;
  TunnelsPlate* plate;

  // The actions capture this, so a ShownPlate must stay where it was built; a copied or moved one
  // would leave them writing into the old object.
  ShownPlate() {
    PlateActions actions;
    actions.switchTo = [this](const Proto::TunnelState& t, bool on) { switched.emplace_back(t.name, on); };
    actions.open = [this](const std::string& name) { opened.push_back(name); };
    actions.remove = [this](const Proto::TunnelState& t) { removed.push_back(t.name); };
    actions.sync = [this] { ++syncs; };
    actions.placedPlate = [this](const QRectF& r) { plates.push_back(r); };
    actions.placedPencil = [this](const QRectF& r) { pencils.push_back(r); };
    plate = new TunnelsPlate(actions, wall, &pane, &pane, timeline);
    // The plate sits 40 below the pane's top; FramesAreReportedInThePanesSpace expects that offset
    // in the reported plate frame.
    plate->move(0, 40);
    plate->resize(600, 700);
    pane.resize(600, 800);
  }
  // Values are set before the pane is first shown, and pending events are run so layout has
  // settled before anything is checked.
  void show(PlateValues values) {
    plate->setValues(std::move(values));
    pane.show();
    QCoreApplication::processEvents();
  }
};

// Sets only the tunnel list and leaves every other field of PlateValues at its default.
PlateValues withTunnels(std::vector<Proto::TunnelState> tunnels) {
  PlateValues values;
  values.tunnels = std::move(tunnels);
  return values;
}

// An empty list hides the column and the pencil; the plus beckons only while no tunnels are there
// and no sync is running, and a synced message takes the tagline's place in the status line.
TEST(TunnelsPlate, NoTunnelsGiveNoColumnNoPencilAndABeckoningPlus) {
  ShownPlate shown;
  shown.show(withTunnels({}));
  EXPECT_FALSE(shown.plate->column()->isVisible());
  EXPECT_FALSE(shown.plate->pencil()->isVisible());
  EXPECT_TRUE(shown.plate->addButton()->isVisible());
  EXPECT_EQ(shown.plate->addButton()->accessibleName(), "Add");
  EXPECT_TRUE(shown.plate->plus()->isBeckoning());
  EXPECT_EQ(shown.plate->statusLine()->text(), "Network-aware Private VPN for macOS.");

  PlateValues syncing = withTunnels({});
  syncing.syncing = true;
  shown.plate->setValues(syncing);
  EXPECT_FALSE(shown.plate->plus()->isBeckoning());

  PlateValues some = withTunnels({own("wg0")});
  some.synced = "Two tunnels arrived.";
  shown.plate->setValues(some);
  EXPECT_TRUE(shown.plate->pencil()->isVisible());
  EXPECT_FALSE(shown.plate->plus()->isBeckoning());
  EXPECT_EQ(shown.plate->statusLine()->text(), "Two tunnels arrived.");
}

// While loading, the status line shows the loading words and the add button gives way to a 44 by
// 44 empty space. The column is dimmed to 0.45, disabled and hidden from accessibility with no
// children, although both cards exist.
TEST(TunnelsPlate, LoadingShowsItsWordsAnEmptySquareAndInertDimmedCards) {
  ShownPlate shown;
  PlateValues loading = withTunnels({own("wg0"), own("wg1")});
  loading.loading = true;
  loading.loadingWords = "Waking the tunnel service…";
  shown.show(loading);
  EXPECT_EQ(shown.plate->statusLine()->text(), "Waking the tunnel service…");
  EXPECT_FALSE(shown.plate->addButton()->isVisible());
  EXPECT_TRUE(shown.plate->addSpace()->isVisible());
  EXPECT_EQ(shown.plate->addSpace()->size(), QSize(44, 44));
  EXPECT_FALSE(shown.plate->pencil()->isVisible()) << "no pencil even with tunnels";
  EXPECT_DOUBLE_EQ(shown.plate->columnOpacity(), 0.45);
  EXPECT_FALSE(shown.plate->column()->isEnabled());
  // The interface is queried once and checked again after loading ends, so the same object must
  // report its state change rather than being replaced.
  QAccessibleInterface* column = QAccessible::queryAccessibleInterface(shown.plate->column());
  ASSERT_NE(column, nullptr);
  EXPECT_TRUE(column->state().invisible);
  EXPECT_EQ(column->childCount(), 0);
  ASSERT_EQ(shown.plate->cards().size(), 2u);

  // Loading ends: the cards brighten once the sparkle has faded.
  shown.plate->setValues(withTunnels({own("wg0"), own("wg1")}));
  EXPECT_TRUE(shown.plate->column()->isEnabled());
  EXPECT_FALSE(column->state().invisible);
  // Traced: at 0.3 s the opacity is still 0.45 while the sparkle fades, at 0.6 s it has begun to
  // rise, and by 1.1 s it is fully 1.
  shown.timeline.advance(0.3);
  EXPECT_DOUBLE_EQ(shown.plate->columnOpacity(), 0.45);
  shown.timeline.advance(0.3);
  EXPECT_GT(shown.plate->columnOpacity(), 0.45);
  shown.timeline.advance(0.5);
  EXPECT_DOUBLE_EQ(shown.plate->columnOpacity(), 1);
}

TEST(TunnelsPlate, TheStatusLineKeepsTheTaglinesHeight) {
  ShownPlate shown;
  // One plate is shown twice, first with empty words and then with some, so the status cell must
  // hold the tagline's wrapped height whether or not words are shown.
  for (const char* words : {"", "Syncing"}) {
    PlateValues loading = withTunnels({});
    loading.loading = true;
    loading.loadingWords = words;
    shown.show(loading);
    // The tagline wraps where the header is narrow: its height at the width it has.
    const QLabel* tagline = shown.plate->tagline();
    EXPECT_GE(shown.plate->statusCell()->height(), tagline->heightForWidth(tagline->width())) << words;
    EXPECT_TRUE(shown.plate->tagline()->isVisible());
  }
}

TEST(TunnelsPlate, CardsInOrderKeyedByNameSurviveAStatus) {
  ShownPlate shown;
  // No order is given here, and the cards come out as Amsterdam, Home, Office although they
  // arrived as Office, Home, Amsterdam.
  shown.show(withTunnels({own("wg1", "Office"), own("wg0", "Home"), purchased("wg9", "Amsterdam")}));
  auto titles = [&] {
    std::vector<std::string> list;
    for (TunnelCard* card : shown.plate->cards()) list.push_back(card->values().title);
    return list;
  };
  EXPECT_EQ(titles(), (std::vector<std::string>{"Amsterdam", "Home", "Office"}));
  // The card pointer is kept so the next status can be shown to update the same card, found by its
  // name, instead of building a new one.
  TunnelCard* home = shown.plate->card("wg0");

  PlateValues next = withTunnels({own("wg1", "Office"), up(own("wg0", "Home"))});
  // The order names only wg1; wg0, which it leaves out, still appears and follows it, while wg9,
  // now gone from the list, loses its card.
  next.order = std::vector<std::string>{"wg1"};
  next.opened = "wg0";
  shown.plate->setValues(next);
  EXPECT_EQ(shown.plate->card("wg0"), home);
  EXPECT_EQ(shown.plate->card("wg9"), nullptr);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Office", "Home"}));
  // up() makes the tunnel wanted, and opened naming wg0 marks its card open.
  EXPECT_TRUE(home->values().wanted);
  EXPECT_TRUE(home->values().open);

  // The card is wanted, so a click on its switch asks for off, reported as {"wg0", false}.
  QTest::mouseClick(home->tunnelSwitch(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.switched, (std::vector<std::pair<std::string, bool>>{{"wg0", false}}));
  QTest::mouseClick(home->headerTarget(), Qt::LeftButton);
  EXPECT_EQ(shown.opened, std::vector<std::string>{"wg0"});
}

// Under a panel a new order alone leaves the cards where they stand, and
// changes nothing the pane would take the blur anew for; a tunnel that comes
// or goes meanwhile, or the panel going, puts them in the order given.
TEST(TunnelsPlate, UnderAPanelANewOrderWaitsUntilThePanelGoes) {
  ShownPlate shown;
  auto titles = [&] {
    std::vector<std::string> list;
    for (TunnelCard* card : shown.plate->cards()) list.push_back(card->values().title);
    return list;
  };
  const std::vector<Proto::TunnelState> three = {own("wg0", "A"), own("wg1", "B"), own("wg2", "C")};
  PlateValues covered = withTunnels(three);
  covered.behind = true;
  shown.show(covered);
  covered.order = std::vector<std::string>{"wg1", "wg2", "wg0"};
  // setValues reports false here: under the panel a new order alone changes nothing and the cards
  // keep A, B, C.
  EXPECT_FALSE(shown.plate->setValues(covered));
  EXPECT_EQ(titles(), (std::vector<std::string>{"A", "B", "C"}));

  PlateValues bare = covered;
  bare.behind = false;
  // With the panel gone, the waiting order is applied and setValues reports true.
  EXPECT_TRUE(shown.plate->setValues(bare));
  EXPECT_EQ(titles(), (std::vector<std::string>{"B", "C", "A"}));

  // Going back under the panel reports true even though the order is unchanged.
  EXPECT_TRUE(shown.plate->setValues(covered));
  covered.tunnels.push_back(own("wg3", "D"));
  covered.order = std::vector<std::string>{"wg3", "wg0", "wg1", "wg2"};
  // A tunnel arriving under the panel puts every card in the order given at once, D first.
  EXPECT_TRUE(shown.plate->setValues(covered));
  EXPECT_EQ(titles(), (std::vector<std::string>{"D", "A", "B", "C"}));
}

TEST(TunnelsPlate, ItsHeightEasesWhenCardsComeAndGoButNotForAStatus) {
  ShownPlate shown;
  shown.show(withTunnels({own("wg0")}));
  // The natural height is rounded to whole pixels, and the plate is resized to it so the ease
  // starts from exactly the one-card height.
  const int one = int(std::lround(shown.plate->sizing().natural()));
  shown.plate->resize(600, one);

  shown.plate->setValues(withTunnels({own("wg0"), own("wg1"), own("wg2")}));
  const int three = int(std::lround(shown.plate->sizing().natural()));
  ASSERT_GT(three, one);
  // A change in the number of cards holds the height: it stays at one until the timeline moves.
  ASSERT_TRUE(shown.plate->sizing().held());
  EXPECT_EQ(shown.plate->height(), one) << "nothing jumps";
  shown.timeline.advance(TunnelsPlate::resizeEase / 2);
  EXPECT_GT(shown.plate->height(), one);
  EXPECT_LT(shown.plate->height(), three);
  // After half an ease and then a whole one, 1.5 eases in all, the ease is over and the maximum
  // height is released.
  shown.timeline.advance(TunnelsPlate::resizeEase);
  EXPECT_FALSE(shown.plate->sizing().held());
  EXPECT_EQ(shown.plate->height(), three);
  EXPECT_EQ(shown.plate->maximumHeight(), QWIDGETSIZE_MAX) << "the content's height rules again";

  // The same cards with a new status: the height is the content's own.
  shown.plate->setValues(withTunnels({up(own("wg0")), own("wg1"), own("wg2")}));
  EXPECT_FALSE(shown.plate->sizing().held());

  // Removing one eases down as well.
  shown.plate->setValues(withTunnels({own("wg0"), own("wg1")}));
  ASSERT_TRUE(shown.plate->sizing().held());
  shown.timeline.advance(TunnelsPlate::resizeEase / 2);
  EXPECT_LT(shown.plate->height(), three);
  shown.timeline.advance(TunnelsPlate::resizeEase);
  EXPECT_EQ(shown.plate->height(), int(std::lround(shown.plate->sizing().natural())));
}

// Counts the moves and resizes the cards are given, as each pass of the
// column's layout places every card anew.
struct CardsPlaced : QObject {
  int count = 0;
  // Counts only moves and resizes of TunnelCard objects; returning false lets each event go on to
  // its target unchanged.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && qobject_cast<TunnelCard*>(watched))
      ++count;
    return false;
  }
};

// Names run wg0 up to wg(count-1), one tunnel for each number.
std::vector<Proto::TunnelState> ownTunnels(int count) {
  std::vector<Proto::TunnelState> tunnels;
  for (int i = 0; i < count; ++i) tunnels.push_back(own("wg" + std::to_string(i)));
  return tunnels;
}

// A long list arriving at a shown plate in one status: the cards are laid
// out together, not the whole column again for each card shown, so the
// work grows with the cards rather than with their square.
TEST(TunnelsPlate, ALongListArrivingAtOnceIsLaidOutTogether) {
  std::map<int, int> placed;
  // Each run starts from a plate already showing one card, so the counted placings are only those
  // caused by the long list arriving.
  for (const int count : {100, 200}) {
    ShownPlate shown;
    shown.show(withTunnels(ownTunnels(1)));
    CardsPlaced cards;
    shown.application.installEventFilter(&cards);
    shown.plate->setValues(withTunnels(ownTunnels(count)));
    shown.application.removeEventFilter(&cards);
    ASSERT_EQ(shown.plate->cards().size(), std::size_t(count));
    placed[count] = cards.count;
  }
  // Placings in proportion to the cards give about 2 times as many for 200 as for 100; laying out
  // the whole column again for each card gives about 4 times (100·100/2 = 5000 against 200·200/2 =
  // 20000), so 2.5 times separates the two.
  EXPECT_LE(placed[200], placed[100] * 5 / 2)
      << placed[100] << " placings for 100 cards, " << placed[200] << " for 200";
}

TEST(TunnelsPlate, FramesAreReportedInThePanesSpace) {
  ShownPlate shown;
  shown.show(withTunnels({own("wg0")}));
  ASSERT_FALSE(shown.plates.empty());
  ASSERT_FALSE(shown.pencils.empty());
  const QRectF plate = shown.plates.back();
  // The plate's top is its 40 offset in the pane plus the room kept for its shadow, so the
  // reported frame is the drawn plate without that room.
  EXPECT_EQ(plate.top(), 40 + PlateView::shadowRoom.top());
  EXPECT_LE(plate.width(), TunnelsPlate::maxWidth);
  const QRectF pencil = shown.pencils.back();
  EXPECT_EQ(pencil.size(), QSizeF(44, 44));
  EXPECT_TRUE(plate.contains(pencil));
  // The report count is taken before setting identical values, to show that a frame equal to the
  // last one is not sent again.
  const auto reports = shown.plates.size();
  shown.plate->setValues(withTunnels({own("wg0")}));
  EXPECT_EQ(shown.plates.size(), reports) << "an unchanged frame is not reported again";
}

TEST(TunnelsPlate, TheAddDiscPopsSyncAddTunnelAndPassphrase) {
  ShownPlate shown;
  shown.show(withTunnels({}));
  // The click lands at point 22,22 inside the add button.
  QTest::mouseClick(shown.plate->addButton(), Qt::LeftButton, {}, QPoint(22, 22));
  QCoreApplication::processEvents();
  QMenu* menu = shown.plate->addMenu()->shown();
  ASSERT_NE(menu, nullptr);
  QStringList titles;
  // Separators are written as an em dash so the whole menu compares as one list.
  for (QAction* action : menu->actions()) titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
  EXPECT_EQ(titles, (QStringList{"Sync purchased tunnels", "—", "Add tunnel…", "Add passphrase to another device…"}));
  // It hangs 4 below the disc itself, not below the room the disc keeps to
  // dip into.
  QWidget* add = shown.plate->addButton();
  EXPECT_EQ(shown.plate->addMenu()->shownAt(), add->mapToGlobal(QPoint(0, int(Plus::frame().height()) + 4)));
  // The first entry, the sync, is triggered directly, and the menu is closed afterwards so it does
  // not stay open into later tests.
  menu->actions().front()->trigger();
  EXPECT_EQ(shown.syncs, 1);
  menu->close();
}

struct MenuEntry {
  QString title;
  bool enabled;
};

// Records each entry's title, an em dash for a separator, and whether it is enabled.
std::vector<MenuEntry> entries(QMenu& menu) {
  std::vector<MenuEntry> list;
  for (QAction* action : menu.actions())
    list.push_back({action->isSeparator() ? QStringLiteral("—") : action->text(), action->isEnabled()});
  return list;
}

TEST(RowMenu, EntriesAndEnabledStatesByKindOfTunnel) {
  testApp();
  Proto::TunnelState ended = purchased("wg8");
  ended.reason = Proto::Reason::termEnded;
  struct Case {
    const char* what;
    Proto::TunnelState tunnel;
    bool open;
    std::vector<QString> titles;
    bool toggleEnabled;
  };
  // An own tunnel titled by its name has no copy entry, which leaves two separators side by side;
  // one with a title of its own gets Copy Interface, and a purchased one gets Copy Egress
  // location. Turn Off and Hide Details follow from up() and from open being true.
  const Case cases[] = {
      {"own, titled by its name",
       own("wg0"),
       false,
       {"Turn On", "Show Details", "—", "—", "Remove from this Mac"},
       true},
      {"own with a title of its own",
       up(own("wg0", "Home")),
       true,
       {"Turn Off", "Hide Details", "—", "Copy Interface", "—", "Remove from this Mac"},
       true},
      {"purchased",
       purchased("wg9"),
       false,
       {"Turn On", "Show Details", "—", "Copy Egress location", "—", "Remove from this Mac"},
       true},
      {"ended",
       ended,
       false,
       {"Turn On", "Show Details", "—", "Copy Egress location", "—", "Remove from this Mac"},
       false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<QMenu> menu(TunnelsPlate::rowMenu(c.tunnel, c.open, {}, ColorScheme::light));
    const auto got = entries(*menu);
    ASSERT_EQ(got.size(), c.titles.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].title, c.titles[i]) << c.what;
      // Every entry after the first, separators included, must be enabled; only the first, the on
      // and off entry, changes with the case.
      if (i > 0) {
        EXPECT_TRUE(got[i].enabled) << c.what << " " << got[i].title.toStdString();
      }
    }
    // Only the tunnel whose term has ended gets a disabled first entry.
    EXPECT_EQ(got[0].enabled, c.toggleEnabled) << c.what;
  }
}

// "Remove from this Mac" as the desktop shows a destructive item: its words
// drawn in the destructive colour, the other items' in the ink, whichever
// theme the app wears.
TEST(RowMenu, RemoveIsDrawnInTheDestructiveColour) {
  testApp();
  // The desktop palette is saved so it can be restored after the loop and later tests see it
  // unchanged.
  const QPalette desktop = QApplication::palette();
  for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
    // The app's palette and the scheme given to rowMenu are the same one, so the menu is drawn as
    // that theme would draw it.
    QApplication::setPalette(Theme::palette(scheme, desktop));
    std::unique_ptr<QMenu> menu(TunnelsPlate::rowMenu(purchased("wg9"), false, {}, scheme));
    // Events are run after popup so the menu is laid out and sized before it is grabbed.
    menu->popup(QPoint(40, 40));
    QCoreApplication::processEvents();
    const QImage picture = menu->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // actionGeometry is in logical pixels and the grab is in device pixels, so positions and sizes
    // are scaled: at a ratio of 2, an item at (0, 20) sized 100 by 24 covers the pixels from (0,
    // 40) over 200 by 48.
    const double scale = picture.devicePixelRatio();
    // How near the pixels of the item titled `title` come to `colour`,
    // summed over the channels: 0 where a stroke of its words is in it.
    const auto nearest = [&](const QString& title, const QColor& colour) {
      // 765 is the largest sum the three channel differences can reach, so any pixel in the item
      // lowers it.
      int least = 3 * 255;
      for (QAction* action : menu->actions()) {
        if (action->text() != title) continue;
        const QRect item = menu->actionGeometry(action);
        const QRect drawn(QPointF(QPointF(item.topLeft()) * scale).toPoint(), item.size() * scale);
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
          for (int x = drawn.left(); x <= drawn.right(); ++x) {
            const QColor seen = picture.pixelColor(x, y);
            least = std::min(least, std::abs(seen.red() - colour.red()) + std::abs(seen.green() - colour.green()) +
                                        std::abs(seen.blue() - colour.blue()));
          }
      }
      return least;
    };
    // Below 24 means some pixel of the item is within a few steps of the colour, that is, a stroke
    // of its words; above 100 means no pixel of Show Details comes near the destructive colour.
    EXPECT_LT(nearest("Remove from this Mac", Theme::destructive(scheme)), 24);
    EXPECT_LT(nearest("Show Details", Theme::ink(scheme)), 24);
    EXPECT_GT(nearest("Show Details", Theme::destructive(scheme)), 100);
    menu->close();
  }
  QApplication::setPalette(desktop);
}

TEST(RowMenu, ActionsCopySwitchOpenAndRemoveAtOnce) {
  ShownPlate shown;
  PlateActions actions;
  std::vector<std::string> calls;
  actions.switchTo = [&](const Proto::TunnelState& t, bool on) { calls.push_back(t.name + (on ? " on" : " off")); };
  actions.open = [&](const std::string& name) { calls.push_back("open " + name); };
  actions.remove = [&](const Proto::TunnelState& t) { calls.push_back("remove " + t.name); };
  // The ampersand in the title tests that copying takes the interface name and not the title.
  std::unique_ptr<QMenu> menu(TunnelsPlate::rowMenu(own("wg0", "Home & Away"), false, actions, ColorScheme::light));
  // Every entry that is not a separator is triggered in order; each action is recorded at the
  // moment it is triggered, with no events run in between.
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) action->trigger();
  }
  // The tunnel is off, so the first entry asks for on; Copy Interface makes no call and shows only
  // on the clipboard.
  EXPECT_EQ(calls, (std::vector<std::string>{"wg0 on", "open wg0", "remove wg0"}));
  EXPECT_EQ(QApplication::clipboard()->text(), "wg0") << "Copy Interface copies the interface name";
}

// A card titled by a million letters shows their start, in its title and
// as its switch's name; the card and its menu act by the whole name, and
// the menu copies the whole interface name.
TEST(TunnelsPlate, AMillionLetterTitleShowsItsStartAndTheCardActsByTheName) {
  ShownPlate shown;
  // The interface name is 60 letters long, and every action must report it whole.
  const std::string name(60, 'n');
  const Proto::TunnelState tunnel = own(name, fixtures::millionLetters());
  shown.show(withTunnels({tunnel, own("wg1", "Home")}));
  TunnelCard* card = shown.plate->card(name);
  ASSERT_NE(card, nullptr);
  const QString start = QString::fromStdString(fixtures::shownMillion());
  // The title line and the switch's accessible name both show the same shortened start of the
  // title.
  EXPECT_EQ(card->titleLine()->text(), start);
  EXPECT_EQ(card->tunnelSwitch()->accessibleName(), start);
  QTest::mouseClick(card->tunnelSwitch(), Qt::LeftButton);
  QCoreApplication::processEvents();
  // The tunnel is not wanted, so the click asks for on, with the full 60-letter name.
  EXPECT_EQ(shown.switched, (std::vector<std::pair<std::string, bool>>{{name, true}}));

  PlateActions actions;
  std::vector<std::string> calls;
  actions.open = [&](const std::string& opened) { calls.push_back("open " + opened); };
  actions.remove = [&](const Proto::TunnelState& t) { calls.push_back("remove " + t.name); };
  std::unique_ptr<QMenu> menu(TunnelsPlate::rowMenu(tunnel, false, actions, ColorScheme::light));
  for (QAction* action : menu->actions()) {
    // Turn On is skipped, so the calls hold only open and remove, and the copy shows on the
    // clipboard.
    if (!action->isSeparator() && action->text() != "Turn On") action->trigger();
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"open " + name, "remove " + name}));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), name);
}

}  // namespace
