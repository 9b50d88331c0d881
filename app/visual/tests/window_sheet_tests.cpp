// A sheet of a window: where it stands, how it scrolls what does not fit,
// and the scheme it follows while it is up.

#include "visual/fold_fade.hpp"
#include "visual/window_sheet.hpp"

#include "visual/scroller_rest.hpp"

#include "qt_app.hpp"
#include "visual/focus_ring.hpp"
#include "visual/tile_button.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cstdlib>

#include <optional>
#include <vector>

namespace {

TEST(SheetPlace, TheSheetStandsInsideItsWindow) {
  struct Case {
    const char* what;
    QSizeF room;
    double width, content;
    QRectF frame;
  };
  const Case cases[] = {
      {"fits: as tall as its content, centred", {600, 620}, 480, 300, {60, 16, 480, 300}},
      {"taller than the window: the room less both margins", {600, 620}, 480, 1050, {60, 16, 480, 588}},
      {"exactly the room", {600, 620}, 480, 588, {60, 16, 480, 588}},
      {"a narrow window: the room's width less both margins", {400, 620}, 480, 300, {16, 16, 368, 300}},
      {"no room at all", {20, 20}, 480, 300, {10, 16, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SheetPlace::frame(c.room, c.width, c.content), c.frame);
  }
}

TEST(SheetPlace, TheShadowFadesOutInsideTheWindow) {
  // The blur of radius 30 reaches 45 past what casts it.
  struct Case {
    const char* what;
    QRectF sheet, cast;
  };
  const Case cases[] = {
      {"short: moved down, kept off the top edge", {60, 16, 480, 300}, {60, 45, 480, 281}},
      {"as tall as the window: kept off both edges", {60, 16, 480, 588}, {60, 45, 480, 530}},
      {"as wide as the window: kept off the sides", {16, 16, 568, 300}, {45, 45, 510, 281}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SheetPlace::cast(c.sheet, {600, 620}), c.cast);
  }
}

// A body of a fixed height.
QWidget* bodyOf(int height) {
  qtApp();
  auto* body = new QWidget;
  body->setFixedHeight(height);
  return body;
}

// A body of items `heights` tall, 16 apart, as a sheet's column lays out
// a title, words, a code and its cards.
QWidget* columnOf(const std::vector<int>& heights) {
  qtApp();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  for (int height : heights) {
    auto* item = new QWidget(body);
    item->setFixedHeight(height);
    column->addWidget(item);
  }
  return body;
}

QWidget* footerOf(int height) {
  auto* footer = new QWidget;
  footer->setFixedHeight(height);
  return footer;
}

struct Shown {
  // The application comes before the window member: a widget made without
  // one aborts, whichever test of the program runs first.
  bool withApp = (qtApp(), true);
  Motion::SteppedTimeline time;
  QWidget window;
  WindowSheet* sheet = nullptr;

  Shown(int bodyHeight, std::function<void(ColorScheme)> told = {}) : Shown(bodyOf(bodyHeight), std::move(told)) {}
  explicit Shown(QWidget* body, std::function<void(ColorScheme)> told = {}) {
    window.resize(600, 620);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    sheet = new WindowSheet(&window, body, 480, QMargins(0, 22, 0, 0), std::move(told), time);
    sheet->open();
    QCoreApplication::processEvents();
  }
  QRect inWindow(const QWidget* widget) const { return QRect(widget->mapTo(&window, QPoint()), widget->size()); }
};

TEST(WindowSheet, AShortBodyGivesASheetAsTallAsItAndNothingToScroll) {
  Shown shown(300);
  EXPECT_FALSE(shown.sheet->isWindow()) << "a part of its window";
  EXPECT_EQ(shown.inWindow(shown.sheet), QRect(60, 16, 480, 322));
  EXPECT_EQ(shown.sheet->scroller()->verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(shown.sheet->indicator()->isVisible());
}

TEST(WindowSheet, ATallBodyScrollsInsideTheSheetWhichStaysInsideItsWindow) {
  Shown shown(1050);
  EXPECT_EQ(shown.inWindow(shown.sheet), QRect(60, 16, 480, 588));
  QScrollBar* own = shown.sheet->scroller()->verticalScrollBar();
  EXPECT_EQ(own->maximum(), 1072 - 588);
  QScrollBar* indicator = shown.sheet->indicator();
  EXPECT_TRUE(indicator->isVisible()) << "opened on more than it shows, it says so a moment";
  shown.time.advance(ScrollerRest::linger);
  EXPECT_FALSE(indicator->isVisible()) << "at rest it is hidden, though there is more to see";
  EXPECT_EQ(indicator->maximum(), own->maximum());
  own->setValue(40);
  EXPECT_TRUE(indicator->isVisible()) << "the content moves: it shows";
  // The indicator lies over the content's right edge, clear of the sheet's
  // round corners: the body keeps the sheet's whole width.
  EXPECT_EQ(shown.sheet->findChild<QWidget*>("sheetContent")->width(), 480);
  EXPECT_EQ(indicator->geometry().right(), 479);
  EXPECT_EQ(indicator->geometry().top(), SheetPlace::corner);
  EXPECT_EQ(indicator->geometry().bottom(), 588 - 1 - SheetPlace::corner);
  indicator->setValue(100);
  EXPECT_EQ(own->value(), 100) << "moving the indicator scrolls the content";

  // A taller window gives the sheet more room, then all it needs.
  shown.window.resize(600, 800);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.inWindow(shown.sheet).height(), 768);
  shown.window.resize(600, 1200);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.inWindow(shown.sheet).height(), 1072);
  EXPECT_EQ(own->maximum(), 0);
  EXPECT_FALSE(shown.sheet->indicator()->isVisible());
}

TEST(WindowSheet, AFooterStaysInSightUnderABodyThatScrolls) {
  Shown shown(1050);
  auto* footer = new QWidget;
  footer->setFixedHeight(44);
  shown.sheet->setFooter(footer);
  QCoreApplication::processEvents();
  // Still the room less both margins: the body takes what the footer
  // leaves, and scrolls.
  EXPECT_EQ(shown.inWindow(shown.sheet), QRect(60, 16, 480, 588));
  const QRect foot = shown.inWindow(footer);
  EXPECT_EQ(foot.bottom(), 16 + 588 - 1) << "the body's bottom padding (none here) goes under the footer";
  EXPECT_EQ(foot.height(), 44);
  const QRect scrolled = shown.inWindow(shown.sheet->scroller());
  EXPECT_EQ(scrolled.bottom() + 1 + 16, foot.top()) << "16 between the body and the footer";
  EXPECT_EQ(shown.sheet->scroller()->verticalScrollBar()->maximum(), 22 + 1050 - scrolled.height());

  // With room for all, the sheet is as tall as the body and the footer.
  shown.window.resize(600, 1300);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.inWindow(shown.sheet).height(), 22 + 1050 + 16 + 44);
  EXPECT_EQ(shown.sheet->scroller()->verticalScrollBar()->maximum(), 0);
}

TEST(WindowSheet, ABodyThatRunsOnFadesOutUnderAFoldBetweenTwoItemsWithAHairlineOverTheFooter) {
  // Under the top padding of 22 the items stand at 22-82, 98-178, 194-454,
  // 470-510, 526-544 and 560-630; the footer and its padding take 60 of
  // the 588 the window leaves, so the view's edge falls at 528, through the
  // fifth item, and the fade's least height from it at 500, through the
  // fourth, which ends inside the view.
  Shown shown(columnOf({60, 80, 260, 40, 18, 70}));
  shown.sheet->setFooter(footerOf(44));
  QCoreApplication::processEvents();
  const QWidget* content = shown.sheet->findChild<QWidget*>("sheetContent");
  const QScrollArea* area = shown.sheet->scroller();
  QScrollBar* bar = area->verticalScrollBar();
  EXPECT_EQ(area->viewport()->height(), 528) << "the view takes all the sheet leaves it";
  EXPECT_EQ(shown.inWindow(shown.sheet).height(), 588);
  EXPECT_EQ(FoldFade::of(area), 510) << "the fold under the fourth item, which shows whole, the fade shorter";
  EXPECT_FALSE(Fold::cuts(Scrolling::items(content), bar->value() + 510, Fold::Edges::bottom));
  EXPECT_EQ(bar->maximum(), 630 - 528);

  // A hairline over the footer while there is more below, none once the
  // content has come to its end, and no fold then.
  const int lineY = area->geometry().bottom() + 1;
  const auto lineAt = [&] { return shown.sheet->grab().toImage().pixelColor(240, lineY); };
  shown.time.advance(ScrollerRest::linger);
  const QColor more = lineAt();
  bar->setValue(bar->maximum());
  shown.time.advance(ScrollerRest::linger);
  const QColor end = lineAt();
  EXPECT_NE(more, end);
  const QColor edge = Theme::cardEdge(shown.sheet->scheme());
  const auto distance = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  EXPECT_LT(distance(more, edge), distance(end, edge)) << "the line is the cards' edge colour";
  EXPECT_EQ(FoldFade::of(area), std::nullopt);

  // A window with room for all shows all: nothing to stop short of.
  shown.window.resize(600, 800);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.inWindow(shown.sheet).height(), 22 + 630 - 22 + 60);
}

TEST(WindowSheet, APartRevealedGlidesIntoSightWithTheViewsEdgesBetweenItems) {
  // The seventh item stands at 506-636: brought up just far enough to show
  // it above the fold, the view's top edge would cut the second (98-178);
  // it goes on to the space under it, and the fold falls under the part.
  Shown shown(columnOf({60, 80, 120, 40, 18, 70, 130, 60}));
  shown.sheet->setFooter(footerOf(44));
  QCoreApplication::processEvents();
  const QWidget* content = shown.sheet->findChild<QWidget*>("sheetContent");
  const QScrollArea* area = shown.sheet->scroller();
  QWidget* part = content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).front()->findChildren<QWidget*>().at(6);
  ASSERT_EQ(part->height(), 130);
  shown.sheet->reveal(part);
  EXPECT_EQ(area->verticalScrollBar()->value(), 0) << "it glides, from where it stood";
  shown.time.advance(SheetPlace::revealTime);
  QCoreApplication::processEvents();
  const int top = area->verticalScrollBar()->value();
  const int fold = FoldFade::of(area).value_or(area->viewport()->height());
  const int partTop = part->mapTo(content, QPoint()).y();
  EXPECT_GE(partTop, top);
  EXPECT_LE(partTop + part->height(), top + fold) << "the part whole above the fold";
  const std::vector<Fold::Span> items = Scrolling::items(content);
  EXPECT_FALSE(Fold::cuts(items, top, Fold::Edges::top));
  EXPECT_FALSE(Fold::cuts(items, top + fold, Fold::Edges::bottom));
  EXPECT_EQ(top, 178);

  // A widget of another sheet, or of none, is not this sheet's to reveal.
  QWidget stray;
  shown.sheet->reveal(&stray);
  EXPECT_EQ(area->verticalScrollBar()->value(), top);
  EXPECT_EQ(WindowSheet::holding(part), shown.sheet);
  EXPECT_EQ(WindowSheet::holding(&stray), nullptr);
}

TEST(WindowSheet, TheSheetFollowsItsBodyAsItGrowsAndShrinks) {
  Shown shown(200);
  auto* body = shown.sheet->findChild<QWidget*>("sheetContent")->findChild<QWidget*>();
  ASSERT_NE(body, nullptr);
  body->setFixedHeight(400);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.inWindow(shown.sheet).height(), 422);
  body->setFixedHeight(100);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown.inWindow(shown.sheet).height(), 122);
}

// A code that arrives while the sheet is up in a short window grows its
// item past the view: the fold falls under it again, its footer under the
// view, once the content has its new size.
TEST(WindowSheet, AnItemGrownWhileUpInAShortWindowStillEndsTheViewBetweenItems) {
  Shown shown(columnOf({60, 80, 40, 40, 50}));
  shown.sheet->setFooter(footerOf(44));
  shown.window.resize(600, 600);
  QCoreApplication::processEvents();
  const QWidget* content = shown.sheet->findChild<QWidget*>("sheetContent");
  QWidget* grown = content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).front()->findChildren<QWidget*>().at(2);
  grown->setFixedHeight(260);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  const QScrollArea* area = shown.sheet->scroller();
  const int top = area->verticalScrollBar()->value();
  const int fold = FoldFade::of(area).value_or(area->viewport()->height());
  EXPECT_FALSE(Fold::cuts(Scrolling::items(content), top + fold, Fold::Edges::bottom)) << "a fold " << fold << " down";
  EXPECT_LE(grown->mapTo(content, QPoint()).y() + grown->height(), top + fold + 1) << "the code whole in sight";
  const QRect sheet = shown.inWindow(shown.sheet);
  const QRect scrolled = shown.inWindow(area);
  EXPECT_EQ(scrolled.bottom() + 1 + 16 + 44, sheet.bottom() + 1) << "the footer under the view";
}

TEST(WindowSheet, ASheetUpFollowsAChangeOfScheme) {
  qtApp();
  const QPalette before = QApplication::palette();
  std::vector<ColorScheme> told;
  QPalette light = before;
  light.setColor(QPalette::Window, Theme::ground(ColorScheme::light));
  QApplication::setPalette(light);
  {
    Shown shown(300, [&told](ColorScheme now) { told.push_back(now); });
    EXPECT_EQ(shown.sheet->scheme(), ColorScheme::light);
    QPalette dark = before;
    dark.setColor(QPalette::Window, Theme::ground(ColorScheme::dark));
    QApplication::setPalette(dark);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.sheet->scheme(), ColorScheme::dark);
    QApplication::setPalette(light);
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.sheet->scheme(), ColorScheme::light);
  }
  QApplication::setPalette(before);
  EXPECT_EQ(told, (std::vector<ColorScheme>{ColorScheme::dark, ColorScheme::light}));
}

TEST(WindowSheet, TheVeilTakesTheClicksAndGoesWithTheSheet) {
  Shown shown(300);
  auto* veil = shown.window.findChild<QWidget*>("sheetVeil");
  ASSERT_NE(veil, nullptr);
  EXPECT_TRUE(veil->isVisible());
  EXPECT_EQ(veil->geometry(), shown.window.rect());
  EXPECT_EQ(shown.window.childAt(5, 5), veil) << "beside the sheet, the window is out of reach";
  shown.sheet->reject();
  EXPECT_FALSE(veil->isVisible());
  delete shown.sheet;
  EXPECT_EQ(shown.window.findChild<QWidget*>("sheetVeil"), nullptr);
}

// A sheet that goes gives the focus back to what held it when it came,
// wearing the ring only when the keyboard had put it there: the keys typed
// into the sheet do not count, nor does the sheet's going hand the focus on
// to whatever button follows it. Over a pane that holds the keys when
// clicked (its pick is not drawn), under two cards' buttons.
TEST(WindowSheet, GoneItGivesTheFocusBackRingedOnlyWhereTheKeyboardPutIt) {
  qtApp();
  FocusRing ring([] { return ColorScheme::light; });
  Motion::SteppedTimeline timeline;
  struct Case {
    const char* what;
    bool byKeyboard;  // Tab brought the focus to Lab; else a click gave it to the pane
  };
  for (const Case c : {Case{"the pane, clicked", false}, Case{"Lab, reached by Tab", true}}) {
    SCOPED_TRACE(c.what);
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(600, 620);
    auto* pane = new QWidget(&window);
    pane->setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(pane);
    auto* office = new TileButton("Office", {}, pane, timeline);
    auto* lab = new TileButton("Lab", {}, pane, timeline);
    column->addWidget(office);
    column->addWidget(lab);
    (new QVBoxLayout(&window))->addWidget(pane);
    window.show();
    QApplication::setActiveWindow(&window);
    QCoreApplication::processEvents();

    QWidget* before = c.byKeyboard ? static_cast<QWidget*>(lab) : pane;
    if (c.byKeyboard) {
      QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
      QApplication::sendEvent(&window, &tab);
      lab->setFocus(Qt::TabFocusReason);
    } else {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 4), pane->mapToGlobal(QPointF(4, 4)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(pane, &press);
      pane->setFocus(Qt::MouseFocusReason);
    }
    ASSERT_EQ(QApplication::focusWidget(), before);
    ASSERT_EQ(ring.ringed(), c.byKeyboard ? lab : nullptr);

    // Typed into, then saved: the last thing the user did was a key.
    auto* field = new QLineEdit;
    auto* sheet = new WindowSheet(&window, field, 480, QMargins(24, 24, 24, 24));
    sheet->open();
    QCoreApplication::processEvents();
    field->setFocus(Qt::MouseFocusReason);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_G, Qt::NoModifier, QStringLiteral("g"));
    QApplication::sendEvent(field, &letter);
    ASSERT_EQ(field->text(), "g");
    sheet->accept();
    QCoreApplication::processEvents();

    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(ring.ringed(), c.byKeyboard ? lab : nullptr);
    EXPECT_FALSE(office->hasFocus());
    delete sheet;
  }
}

}  // namespace
