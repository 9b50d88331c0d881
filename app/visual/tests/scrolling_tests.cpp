// Scroll areas over a backdrop: what lies behind shows through, and the
// indicators show only while the content moves.

#include "visual/scroller_rest.hpp"
#include "visual/scrolling.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <optional>

namespace {

// Stands in for the window's backdrop: one colour no style draws.
class Backdrop : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 0, 200)); }
};

TEST(Scrolling, TheBackdropShowsThroughTheHeldContent) {
  qtApp();
  Backdrop backdrop;
  auto* layout = new QVBoxLayout(&backdrop);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* area = new QScrollArea(&backdrop);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  layout->addWidget(area);
  auto* content = new QWidget;
  Scrolling::holdSeeThrough(area, content);
  backdrop.resize(120, 80);
  backdrop.setAttribute(Qt::WA_DontShowOnScreen);
  backdrop.show();
  const QImage picture = backdrop.grab().toImage();
  for (const QPoint at : {QPoint(4, 4), QPoint(60, 30), QPoint(90, 70)})
    EXPECT_EQ(picture.pixelColor(at), QColor(200, 0, 200)) << at.x() << "," << at.y();
}

TEST(ScrollerRest, ShowsWhileTheContentMovesAndWhileHeldHiddenAtRest) {
  const double linger = ScrollerRest::linger;
  struct Case {
    const char* what;
    bool scrollable;
    std::optional<double> moved;  // at
    std::optional<double> letGo;  // held from 0 until then
    double at;
    bool shown;
    std::optional<double> hides;
  };
  const Case cases[] = {
      {"never moved: at rest", true, std::nullopt, std::nullopt, 5, false, std::nullopt},
      {"just moved", true, 2, std::nullopt, 2, true, 2 + linger},
      {"lingering", true, 2, std::nullopt, 2 + linger - 0.01, true, 2 + linger},
      {"the linger is over", true, 2, std::nullopt, 2 + linger, false, std::nullopt},
      {"content that fits shows nothing, moved or not", false, 2, std::nullopt, 2, false, std::nullopt},
      {"held: stays however long", true, std::nullopt, 100, 50, true, std::nullopt},
      {"let go: a moment more", true, std::nullopt, 3, 3 + linger / 2, true, 3 + linger},
      {"let go long ago", true, std::nullopt, 3, 3 + linger, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScrollerRest rest;
    rest.setScrollable(c.scrollable);
    if (c.moved) rest.moved(*c.moved);
    if (c.letGo) {
      rest.setHeld(true, 0);
      if (*c.letGo <= c.at) rest.setHeld(false, *c.letGo);
    }
    EXPECT_EQ(rest.shown(c.at), c.shown);
    EXPECT_EQ(rest.hidesAt(c.at), c.hides);
  }
}

// A text box of 200 lines, ten lines high, with the kit's indicators on
// both edges and time stepped by hand.
struct Indicated {
  // Made before the box, a widget: a test run first in its shard has no
  // application yet.
  QApplication& app = qtApp();
  Motion::SteppedTimeline timeline;
  QPlainTextEdit box;
  Scrolling::Indicators* indicators;

  Indicated() {
    QString text;
    for (int i = 0; i < 200; ++i) text += QString("line %1 ").arg(i).repeated(i % 7 + 1) + "\n";
    box.setPlainText(text);
    box.setLineWrapMode(QPlainTextEdit::NoWrap);
    box.resize(160, 120);
    indicators = new Scrolling::Indicators(&box, ColorScheme::light, {.along = Qt::Vertical | Qt::Horizontal},
                                           timeline);
    box.setAttribute(Qt::WA_DontShowOnScreen);
    box.show();
    QCoreApplication::processEvents();
  }
};

TEST(Indicators, HiddenAtRestShownWhileTheContentMovesNeverTheDesktopBars) {
  Indicated it;
  QScrollBar* down = it.indicators->vertical();
  QScrollBar* across = it.indicators->horizontal();
  ASSERT_GT(it.box.verticalScrollBar()->maximum(), 0);
  ASSERT_GT(it.box.horizontalScrollBar()->maximum(), 0);
  // Neither the desktop's bars nor the box between them (its corner) show.
  EXPECT_FALSE(it.box.verticalScrollBar()->isVisible());
  EXPECT_FALSE(it.box.horizontalScrollBar()->isVisible());
  EXPECT_FALSE(down->isVisible()) << "at rest";
  EXPECT_FALSE(across->isVisible()) << "at rest";

  it.box.verticalScrollBar()->setValue(30);
  EXPECT_TRUE(down->isVisible());
  EXPECT_FALSE(across->isVisible()) << "only the direction that moved";
  EXPECT_EQ(down->value(), 30);
  it.timeline.advance(ScrollerRest::linger - 0.1);
  EXPECT_TRUE(down->isVisible());
  it.timeline.advance(0.1);
  EXPECT_FALSE(down->isVisible()) << "at rest again once the moment is over";

  // Dragged, it stays while held, and scrolls the content.
  it.box.verticalScrollBar()->setValue(31);
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(down, &enter);
  it.timeline.advance(5);
  EXPECT_TRUE(down->isVisible()) << "the pointer rests on it";
  down->setValue(50);
  EXPECT_EQ(it.box.verticalScrollBar()->value(), 50);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(down, &leave);
  it.timeline.advance(ScrollerRest::linger);
  EXPECT_FALSE(down->isVisible());

  // Content that shrinks pulls the view back into range: no move of the
  // user's, nothing shows.
  it.box.setPlainText("short");
  QCoreApplication::processEvents();
  EXPECT_EQ(it.box.verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(down->isVisible());
}

// A glide that would pull the view back from where the wheel or a control
// brought into view took it gives way; one whose range shrank under it
// goes on to its end.
TEST(Glide, GivesWayToAScrollMadeOnTheWayAndRunsOnThroughARangeThatShrank) {
  qtApp();
  Motion::SteppedTimeline timeline;
  QScrollBar bar(Qt::Vertical);
  bar.setRange(0, 400);
  Scrolling::Glide glide(&bar, timeline);
  int arrived = 0;
  glide.to(200, 0.5, [&] { ++arrived; });
  timeline.advance(0.1);
  ASSERT_GT(bar.value(), 0);
  ASSERT_TRUE(glide.moving());
  bar.setValue(37);
  timeline.advance(1);
  EXPECT_EQ(bar.value(), 37) << "the scroll made on the way stands";
  EXPECT_FALSE(glide.moving());
  EXPECT_EQ(arrived, 0);

  glide.to(300, 0.5, [&] { ++arrived; });
  timeline.advance(0.2);
  ASSERT_TRUE(glide.moving());
  bar.setRange(0, bar.value() - 10);
  timeline.advance(1);
  EXPECT_EQ(bar.value(), bar.maximum());
  EXPECT_FALSE(glide.moving());
  EXPECT_EQ(arrived, 1);
}

// A view that stops scrolling while its page is hidden (a page turned to
// as its window is given back its height) hides its indicator then, so it
// does not show when the page comes back.
TEST(Indicators, AnIndicatorDueToGoWhileItsPageIsHiddenIsGoneWhenItShows) {
  Indicated it;
  QScrollBar* down = it.indicators->vertical();
  it.indicators->flash();
  ASSERT_TRUE(down->isVisible());
  it.box.hide();
  // No longer longer than its view, while hidden.
  it.box.setPlainText("short");
  QCoreApplication::processEvents();
  ASSERT_EQ(it.box.verticalScrollBar()->maximum(), 0);
  it.box.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(down->isVisible()) << "shown at rest with its page";
}

TEST(Indicators, LieOverTheEdgesClearOfTheEnds) {
  qtApp();
  QScrollArea area;
  area.setFrameShape(QFrame::NoFrame);
  auto* tall = new QWidget;
  tall->setFixedSize(200, 1000);
  area.setWidget(tall);
  area.resize(200, 300);
  Scrolling::Indicators indicators(&area, ColorScheme::dark, {.ends = 20});
  area.setAttribute(Qt::WA_DontShowOnScreen);
  area.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(area.viewport()->width(), 200) << "the content keeps the whole width";
  const QRect bar = indicators.vertical()->geometry();
  EXPECT_EQ(bar.right(), 199);
  EXPECT_EQ(bar.top(), 20);
  EXPECT_EQ(bar.bottom(), 299 - 20);
  EXPECT_EQ(indicators.horizontal(), nullptr);
}

}  // namespace
