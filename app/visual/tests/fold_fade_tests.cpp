// The fold of a scrolled view: where its line falls between the items, and
// how the content under it fades into what lies behind the view.

#include "visual/fold_fade.hpp"
#include "visual/scrolling.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <optional>
#include <vector>

namespace {

using Fold::Span;

TEST(FoldFade, TheLineFallsBetweenItemsAtLeastTheFadeAboveTheEdge) {
  // Rows 40 tall, 16 apart, from 0: 0-40, 56-96, 112-152, 168-208, 224-264.
  std::vector<Span> rows;
  for (int i = 0; i < 5; ++i) rows.push_back({56.0 * i, 56.0 * i + 40});
  struct Case {
    const char* what;
    double top;
    double view;
    std::optional<double> line;
  };
  const Case cases[] = {
      // 200 - 28 = 172 cuts the row at 168: the line moves up into the
      // space above it.
      {"the fade's least height cuts a row", 0, 200, 160},
      // 180 - 28 = 152: the end of a row, which cuts nothing.
      {"the fade's least height ends on a row's end", 0, 180, 152},
      {"scrolled: measured from the view's top", 56, 200, 160},
      {"all of it in sight: no fold", 0, 264, std::nullopt},
      {"the view reaching the content's end: no fold", 64, 200, std::nullopt},
      // 214 - 28 = 186 cuts the row at 168-208, which ends inside the view:
      // the line goes under it, not up above it to fade it whole.
      {"the row the fade's least height cuts ends in sight", 0, 214, 208},
      {"it ends at the view's edge", 0, 208, 208},
  };
  for (const Case& each : cases) {
    const std::optional<double> line = FoldFade::lineOf(rows, each.top, each.view, 264);
    EXPECT_EQ(line, each.line) << each.what;
  }
  // A range that runs on over nothing (rows end at 150 of 264) hides
  // nothing: no fold.
  EXPECT_EQ(FoldFade::lineOf({{0, 40}, {110, 150}}, 0, 200, 264), std::nullopt);
}

TEST(FoldFade, TheContentFadesIntoWhatLiesBehindTheView) {
  qtApp();
  // Behind the view, a colour no style draws; in it, black rows.
  class Backdrop : public QWidget {
   protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 0, 200)); }
  };
  class Rows : public QWidget {
   protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
  };
  Backdrop backdrop;
  backdrop.setAttribute(Qt::WA_DontShowOnScreen);
  backdrop.resize(100, 200);
  auto* area = new QScrollArea(&backdrop);
  area->setFrameShape(QFrame::NoFrame);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setGeometry(0, 0, 100, 200);
  auto* content = new Rows;
  content->setFixedSize(100, 400);
  Scrolling::holdSeeThrough(area, content);
  auto* fade = new FoldFade(area);
  backdrop.show();
  fade->setLine(100);
  QImage picture = backdrop.grab().toImage();
  const auto at = [&](int y) { return picture.pixelColor(50, y); };
  EXPECT_EQ(at(60), QColor(Qt::black)) << "above the line the content shows whole";
  EXPECT_EQ(at(100), QColor(Qt::black)) << "at the line it has not begun to fade";
  EXPECT_GT(at(150).red(), 0) << "half-way it shows the backdrop through it";
  EXPECT_LT(at(150).red(), 200);
  EXPECT_GE(at(199).red(), 190) << "at the edge all but only the backdrop shows";
  EXPECT_EQ(at(199).red(), at(199).blue());
  EXPECT_EQ(FoldFade::of(area), 100);
  // Nothing below: no fade, and the content shows to the edge.
  fade->setLine(std::nullopt);
  picture = backdrop.grab().toImage();
  EXPECT_EQ(at(199), QColor(Qt::black));
  EXPECT_EQ(FoldFade::of(area), std::nullopt);
}

}  // namespace
