// The plate view with a card on it: the plate's bites in the card's own
// frame, and the content column's width; cards moved or added inside a
// column of their own learn their place.

#include "visual/card_view.hpp"
#include "visual/fold_fade.hpp"
#include "visual/plate_view.hpp"
#include "visual/scrolling.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// A column of its own inside the plate's content, as the tunnels' cards
// have: the cards go into the layout returned.
QVBoxLayout* cardColumn(PlateView& plate) {
  auto* column = new QWidget(&plate);
  auto* cards = new QVBoxLayout(column);
  cards->setContentsMargins(0, 0, 0, 0);
  plate.contentLayout()->addWidget(column);
  return cards;
}

// Counts what the plate hands down to the cards it watches.
struct Told : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == PlateEvent::kind()) ++count;
    return false;
  }
};

TEST(PlateView, CardsTakeThePlatesBitesInTheirOwnFrame) {
  qtApp();
  Motion::SteppedTimeline timeline;
  PlateView plate(nullptr, timeline);
  auto* card = new CardView(&plate, timeline);
  auto* words = new QLabel("Tunnel");
  card->contentLayout()->addWidget(words);
  plate.contentLayout()->addWidget(card);
  plate.setBites({{{0, 60}, 50}});
  plate.resize(560, 400);
  plate.setAttribute(Qt::WA_DontShowOnScreen);
  plate.show();
  QApplication::processEvents();

  const QRectF frame = plate.frameInPlate(card);
  EXPECT_EQ(frame.left(), PlateLayout::padding.left());
  EXPECT_EQ(frame.top(), PlateLayout::padding.top());
  ASSERT_EQ(card->plateBites().size(), 1u);
  // The card's outline lies inside its glow room.
  EXPECT_EQ(card->card().placement().topLeft(),
            frame.topLeft() + QPointF(CardView::glowRoom.left(), CardView::glowRoom.top()));
  const PlateShape shape = card->card().shape(card->plateBites());
  EXPECT_EQ(shape.bites[0].centre, QPointF(0, 60) - card->card().placement().topLeft());
  // The bite steps the card's content sideways.
  // Content row from x 42: the bite reaches 50 − 42 = 8 into it, plus 6.
  EXPECT_EQ(words->x(), int(CardView::glowRoom.left() + CardState::padding.left()) + 8 + 6);

  // A wide plate keeps its content at most 520 wide, centred.
  plate.resize(900, 400);
  QApplication::processEvents();
  const QRectF wide = plate.frameInPlate(card);
  EXPECT_EQ(wide.width(), PlateLayout::maxContentWidth);
  EXPECT_DOUBLE_EQ(wide.center().x(), plate.plateRect().width() / 2);
}

// Cards lie in a column of their own, as the tunnels' do: a row above that
// grows moves the column, not the cards inside it, and a card added later
// is never handed the plate by a status (an unchanged context tells
// nothing). Each learns its place once the plate's layout has run.
TEST(PlateView, CardsInAColumnLearnTheirPlaceWhenTheLayoutMovesOrAddsThem) {
  qtApp();
  Motion::SteppedTimeline timeline;
  PlateView plate(nullptr, timeline);
  auto* above = new QLabel("Banner", &plate);
  plate.contentLayout()->addWidget(above);
  QVBoxLayout* cards = cardColumn(plate);
  QWidget* column = cards->parentWidget();
  auto* first = new CardView(column, timeline);
  first->contentLayout()->addWidget(new QLabel("First"));
  cards->addWidget(first);
  plate.setContext({{}, false, true});
  plate.resize(560, 600);
  plate.setAttribute(Qt::WA_DontShowOnScreen);
  plate.show();
  QApplication::processEvents();
  const auto placedRight = [&](CardView* card) {
    const QRectF frame = plate.frameInPlate(card);
    return card->card().placement().topLeft() ==
           frame.topLeft() + QPointF(CardView::glowRoom.left(), CardView::glowRoom.top());
  };
  ASSERT_TRUE(placedRight(first));

  above->setMinimumHeight(above->height() + 80);
  auto* second = new CardView(column, timeline);
  second->contentLayout()->addWidget(new QLabel("Second"));
  cards->addWidget(second);
  second->show();
  plate.setContext({{}, false, true});
  QApplication::processEvents();
  EXPECT_TRUE(placedRight(first)) << "moved with its column";
  EXPECT_TRUE(placedRight(second)) << "added after the plate was shown";
}

// The status disc's bite moves down the plate as a long list scrolls. Each
// card it passes steps its content aside and back; one whose height stays
// asks nothing of the column around it (every such request measured the
// whole list again, on every wheel step), while one whose words wrap anew
// grows in its column as before.
TEST(PlateView, ABitePassingOverCardsLaysOutTheColumnOnlyWhenACardGrows) {
  qtApp();
  struct Case {
    const char* name;
    QString words;
    bool grows;
  };
  const QString paragraph = QString("word ").repeated(120).trimmed();
  for (const Case& c : {Case{"short", "Tunnel", false}, Case{"wrapping", paragraph, true}}) {
    SCOPED_TRACE(c.name);
    Motion::SteppedTimeline timeline;
    PlateView plate(nullptr, timeline);
    QVBoxLayout* cards = cardColumn(plate);
    QWidget* column = cards->parentWidget();
    std::vector<std::pair<CardView*, QLabel*>> made;
    for (int i = 0; i < 6; ++i) {
      auto* card = new CardView(column, timeline);
      auto* words = new QLabel(c.words);
      words->setWordWrap(true);
      card->contentLayout()->addWidget(words);
      cards->addWidget(card);
      made.emplace_back(card, words);
    }
    plate.resize(560, 2400);
    plate.setAttribute(Qt::WA_DontShowOnScreen);
    plate.show();
    QApplication::processEvents();
    const int home = made[2].second->x();
    const int tall = made[2].first->height();

    struct Requests : QObject {
      int count = 0;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) ++count;
        return false;
      }
    } requests;
    column->installEventFilter(&requests);
    // Down over the third card, in steps a wheel might take.
    const QRectF third = plate.frameInPlate(made[2].first);
    int stepped = 0, tallest = 0;
    for (double y = third.top(); y <= third.bottom(); y += 7) {
      plate.setBites({{{0, y}, 110}});
      QApplication::processEvents();
      stepped = std::max(stepped, made[2].second->x() - home);
      tallest = std::max(tallest, made[2].first->height());
    }
    EXPECT_GT(stepped, 0) << "the content steps aside under the bite";
    if (c.grows) {
      EXPECT_GT(requests.count, 0);
      EXPECT_GT(tallest, tall);
    } else {
      EXPECT_EQ(requests.count, 0);
      EXPECT_EQ(tallest, tall);
    }

    // Gone past: the content stands where it stood.
    plate.setBites({{{0, 2300}, 50}});
    QApplication::processEvents();
    EXPECT_EQ(made[2].second->x(), home);
  }
}

// Each wheel step over a long list moves the bite: only the cards it leaves
// or comes to are told, yet every card stays shaped and stepped as if all
// were told, and one moved later by the layout (a card above it grown)
// measures itself against the bites as they stand then.
TEST(PlateView, AMovedBiteTellsOnlyTheCardsItLeavesOrComesTo) {
  qtApp();
  Motion::SteppedTimeline timeline;
  PlateView plate(nullptr, timeline);
  QVBoxLayout* cards = cardColumn(plate);
  QWidget* column = cards->parentWidget();
  Told told;
  std::vector<std::pair<CardView*, QLabel*>> made;
  for (int i = 0; i < 30; ++i) {
    auto* card = new CardView(column, timeline);
    auto* words = new QLabel(QString("Tunnel %1").arg(i));
    card->contentLayout()->addWidget(words);
    cards->addWidget(card);
    card->installEventFilter(&told);
    made.emplace_back(card, words);
  }
  plate.resize(560, 3000);
  plate.setAttribute(Qt::WA_DontShowOnScreen);
  plate.show();
  QApplication::processEvents();
  const int home = made[0].second->x();

  // Each card's outline and content as the plate's bites shape them now.
  const auto asThePlateStands = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::vector<Bite> bites = plate.context().plateBites;
    for (const auto& [card, words] : made) {
      const CardState& state = card->card();
      EXPECT_EQ(state.shape(card->plateBites()), state.shape(bites));
      const QRectF frame = plate.frameInPlate(card);
      EXPECT_EQ(state.placement(), settled(frame.marginsRemoved(CardView::glowRoom)));
      const bool clear = std::none_of(bites.begin(), bites.end(),
                                      [&](const Bite& bite) { return bite.reaches(frame, CardState::filleting); });
      if (clear) {
        EXPECT_EQ(words->x(), home);
      }
    }
  };

  const double top = plate.frameInPlate(made.front().first).top();
  const double bottom = plate.frameInPlate(made.back().first).bottom();
  int most = 0;
  for (double y = top; y <= bottom; y += 9) {
    told.count = 0;
    plate.setBites({{{0, y}, 50}});
    QApplication::processEvents();
    // Coming onto the first card changes its height: that asks the layout,
    // whose hand-down tells every card.
    if (y > top + 20) most = std::max(most, told.count);
  }
  asThePlateStands("after the way down");
  // A card is some 40 high: the bite's reach before and after a step spans
  // a handful, not the list.
  EXPECT_GT(most, 0);
  EXPECT_LE(most, 8);

  // Gone from the list and back, then a card grown moves those below it.
  plate.setBites({{{0, bottom + 400}, 50}});
  QApplication::processEvents();
  plate.setBites({{{0, top + 200}, 50}});
  QApplication::processEvents();
  made[2].second->setMinimumHeight(made[2].second->height() + 120);
  QApplication::processEvents();
  asThePlateStands("after the cards below it moved");
}

// A panel that covers the plate (the "Edit tunnels" bubble, the status
// panel) and the window's attention change only the plate's own cover: a
// long list's cards draw neither, so none is told.
TEST(PlateView, APanelCoveringThePlateTellsItsCardsNothing) {
  qtApp();
  Motion::SteppedTimeline timeline;
  PlateView plate(nullptr, timeline);
  QVBoxLayout* cards = cardColumn(plate);
  QWidget* column = cards->parentWidget();
  Told seen;
  std::vector<CardView*> made;
  for (int i = 0; i < 300; ++i) {
    auto* card = new CardView(column, timeline);
    card->contentLayout()->addWidget(new QLabel(QString("Tunnel %1").arg(i)));
    cards->addWidget(card);
    card->installEventFilter(&seen);
    made.push_back(card);
  }
  plate.setBites({{{0, 80}, 40}});
  plate.resize(560, 900);
  plate.setAttribute(Qt::WA_DontShowOnScreen);
  plate.show();
  QApplication::processEvents();
  ASSERT_GE(seen.count, 300) << "shown, every card learns the plate's bites";
  // Placed, the cards' content flows around the bite and the column settles.
  for (int turn = 0; turn < 10 && seen.count > 0; ++turn) {
    seen.count = 0;
    timeline.advance(1);
    QApplication::processEvents();
  }
  ASSERT_EQ(seen.count, 0);

  struct Step {
    const char* name;
    PlateContext context;
  };
  for (const Step& step : {Step{"covered", {{}, true, true}}, Step{"left by the user", {{}, true, false}},
                           Step{"uncovered", {{}, false, true}}}) {
    SCOPED_TRACE(step.name);
    seen.count = 0;
    plate.setContext(step.context);
    timeline.advance(1);
    QApplication::processEvents();
    EXPECT_EQ(seen.count, 0);
    EXPECT_EQ(plate.context().plateBehind, step.context.plateBehind);
  }
  // The cards still follow the plate's bites.
  for (CardView* card : made) ASSERT_EQ(card->plateBites(), plate.plateBites());
}

}  // namespace

// A plate that scrolls inside a room shorter than its content takes all of
// the room for its view, down through its padding to its edge, and shows
// its content whole down to a fold line between two rows whenever it comes
// to rest (the rows under it fade out), its top edge between rows too:
// after the content grows or shrinks under a view scrolled to its end, and
// after the room changes.
TEST(PlateView, ItsViewAtRestEndsBetweenRows) {
  qtApp();
  Motion::SteppedTimeline timeline;
  PlateView plate(nullptr, timeline);
  plate.scrollInside();
  std::vector<QLabel*> rows;
  for (int i = 0; i < 40; ++i) {
    auto* row = new QLabel(QStringLiteral("Row %1").arg(i));
    row->setFixedHeight(30);
    plate.contentLayout()->addWidget(row);
    rows.push_back(row);
  }
  plate.setAttribute(Qt::WA_DontShowOnScreen);
  plate.resize(560, 520);
  int room = 520;
  plate.setRoom(room);
  plate.show();
  QScrollBar* bar = plate.scroller()->verticalScrollBar();
  const auto cutRows = [&] {
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    const QWidget* view = plate.scroller()->viewport();
    QString cut;
    const int fold = FoldFade::of(plate.scroller()).value_or(view->height());
    // Running on in a plate as tall as its room, the view reaches the
    // plate's edge.
    const int bottom = view->mapTo(&plate, QPoint(0, view->height())).y();
    const int edge = int(plate.plateRect().bottom());
    if (plate.height() == room && bar->value() < bar->maximum() && bottom != edge)
      cut += QStringLiteral("the view ends at %1, the plate at %2; ").arg(bottom).arg(edge);
    for (const QLabel* row : rows) {
      if (!row->isVisible()) continue;
      const QRect at(row->mapTo(view, QPoint(0, 0)), row->size());
      if (at.top() < fold && at.bottom() >= fold)
        cut += QStringLiteral("%1 at %2 under a fold %3 down, scrolled %4 of %5; ")
                   .arg(row->text())
                   .arg(at.top())
                   .arg(fold)
                   .arg(bar->value())
                   .arg(bar->maximum());
      if (at.top() < 0 && at.bottom() >= 0)
        cut += QStringLiteral("%1 at %2 over the view, scrolled %3 of %4; ")
                   .arg(row->text())
                   .arg(at.top())
                   .arg(bar->value())
                   .arg(bar->maximum());
    }
    return cut;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  const std::vector<Step> steps{
      {"opened", [] {}},
      {"scrolled to the end, rows at the end hidden",
       [&] {
         bar->setValue(bar->maximum());
         QApplication::processEvents();
         for (int i = 32; i < 40; ++i) rows[size_t(i)]->hide();
       }},
      {"rows taller",
       [&] {
         for (QLabel* row : rows) row->setFixedHeight(37);
       }},
      {"the room shorter", [&] { plate.setRoom(room = 433); }},
      {"the rows back, the room taller",
       [&] {
         for (QLabel* row : rows) row->show();
         plate.setRoom(room = 610);
       }},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(cutRows().toStdString(), "") << step.what;
  }
}

// Rows placed by hand (a page that turns in, a row stepped around a bite)
// move with no layout of the plate's to tell it: wherever they come to
// rest, the fold settles between them again.
TEST(PlateView, ItsFoldSettlesAgainWhenRowsPlacedByHandMove) {
  qtApp();
  Motion::SteppedTimeline timeline;
  PlateView plate(nullptr, timeline);
  plate.scrollInside();
  auto* page = new QWidget();
  page->setFixedSize(400, 1230);
  plate.contentLayout()->addWidget(page);
  std::vector<QLabel*> rows;
  for (int i = 0; i < 40; ++i) {
    auto* row = new QLabel(QStringLiteral("Row %1").arg(i), page);
    row->setGeometry(0, 30 * i, 400, 30);
    rows.push_back(row);
  }
  plate.setAttribute(Qt::WA_DontShowOnScreen);
  plate.resize(560, 520);
  plate.setRoom(520);
  plate.show();
  const auto cutRow = [&]() -> QString {
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    const QWidget* view = plate.scroller()->viewport();
    const int fold = FoldFade::of(plate.scroller()).value_or(view->height());
    for (const QLabel* row : rows) {
      const QRect at(row->mapTo(view, QPoint(0, 0)), row->size());
      if (at.top() < fold && at.bottom() >= fold)
        return QStringLiteral("%1 at %2 under a fold %3 down").arg(row->text()).arg(at.top()).arg(fold);
    }
    return {};
  };
  ASSERT_EQ(cutRow().toStdString(), "");
  for (const int by : {15, 7, -11}) {
    for (QLabel* row : rows) row->move(row->x(), row->y() + by);
    EXPECT_EQ(cutRow().toStdString(), "") << "moved by " << by;
  }
}

// A control the keyboard's focus comes to under the fold of a plate with a
// footer (a page with its main action held in sight) is brought whole
// above the fold; one already there leaves the view where it is.
TEST(PlateView, RevealingAControlUnderTheFoldBringsItAboveIt) {
  qtApp();
  Motion::SteppedTimeline timeline;
  PlateView plate(nullptr, timeline);
  plate.scrollInside();
  std::vector<QPushButton*> rows;
  for (int i = 0; i < 12; ++i) {
    auto* row = new QPushButton(QStringLiteral("Row %1").arg(i));
    row->setFixedHeight(44);
    plate.contentLayout()->addWidget(row);
    rows.push_back(row);
  }
  plate.setFooter(new QPushButton(QStringLiteral("Install")));
  plate.setAttribute(Qt::WA_DontShowOnScreen);
  plate.resize(560, 420);
  plate.setRoom(420);
  plate.show();
  for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
  QScrollBar* bar = plate.scroller()->verticalScrollBar();
  const QWidget* view = plate.scroller()->viewport();
  const auto inSight = [&](const QWidget* row) {
    for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
    const int fold = FoldFade::of(plate.scroller()).value_or(view->height());
    const QRect at(row->mapTo(view, QPoint(0, 0)), row->size());
    return at.top() >= 0 && at.bottom() < fold;
  };
  ASSERT_EQ(bar->value(), 0);
  ASSERT_TRUE(inSight(rows[0]));
  ASSERT_FALSE(inSight(rows[7]));
  Scrolling::reveal(rows[1]);
  EXPECT_EQ(bar->value(), 0) << "a row in sight moved the view";
  for (const std::size_t each : {std::size_t(7), std::size_t(11), std::size_t(2)}) {
    Scrolling::reveal(rows[each]);
    EXPECT_TRUE(inSight(rows[each])) << "row " << each << ", scrolled " << bar->value();
  }
}
