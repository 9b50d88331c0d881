// The bubble view: its close button and the open requests it sends, and
// the frames of its resting control, which paint only the control's layer.

#include "visual/bare_button.hpp"
#include "visual/bubble_view.hpp"

#include "qt_app.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(BubbleView, CloseButtonClosesAndTheDiscAsksToOpen) {
  qtApp();
  Motion::SteppedTimeline timeline;
  BubbleView bubble(nullptr, timeline);
  bubble.resize(400, 500);
  bubble.setAttribute(Qt::WA_DontShowOnScreen);
  bubble.show();
  std::vector<bool> asked;
  QObject::connect(&bubble, &BubbleView::openRequested, [&](bool open) { asked.push_back(open); });
  bubble.setOpen(true);
  auto* close = bubble.findChild<BareButton*>();
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->accessibleName(), "Close");
  close->click();
  EXPECT_FALSE(bubble.isOpen());
  EXPECT_EQ(asked, std::vector<bool>{false});
}

// Open, the panel's shadow shows beside it and below it (not cut square
// at the panel's edges, nor shown square in its corners), and a click on
// that shadow is a click outside the panel: it closes.
TEST(BubbleView, TheOpenPanelsShadowFadesOutBesideItAndAClickThereCloses) {
  qtApp();
  Motion::SteppedTimeline timeline;
  // Drawn inside a host, as in the app: a child's mask cuts its drawing.
  QWidget host;
  host.resize(400, 500);
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.setAttribute(Qt::WA_TranslucentBackground);
  BubbleView& bubble = *new BubbleView(&host, timeline);
  bubble.resize(host.size());
  bubble.setSurface(new QWidget);
  host.show();
  std::vector<bool> asked;
  QObject::connect(&bubble, &BubbleView::openRequested, [&](bool open) { asked.push_back(open); });
  bubble.setOpen(true);
  timeline.advance(2);
  QApplication::processEvents();
  const QRect panel = bubble.shape().panel.toAlignedRect();
  QImage picture(bubble.size(), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  host.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
  const auto alpha = [&](QPoint at) { return qAlpha(picture.pixel(at)); };
  EXPECT_GT(alpha(QPoint(panel.left() - 4, panel.center().y())), 0) << "beside the panel";
  EXPECT_GT(alpha(QPoint(panel.center().x(), panel.bottom() + 8)), 0) << "below the panel";
  // Past the corner of the panel's square the shadow goes on fading.
  EXPECT_GT(alpha(panel.bottomLeft() + QPoint(-2, 2)), 0) << "past the corner";

  const QPointF beside(panel.left() - 4, panel.center().y());
  QMouseEvent press(QEvent::MouseButtonPress, beside, bubble.mapToGlobal(beside), Qt::LeftButton, Qt::LeftButton, {});
  QApplication::sendEvent(&bubble, &press);
  EXPECT_FALSE(bubble.isOpen());
  EXPECT_EQ(asked, std::vector<bool>{false});
}

// A layout that counts the times it lays out its widget.
class CountedColumn : public QVBoxLayout {
 public:
  using QVBoxLayout::QVBoxLayout;
  int laidOut = 0;
  void setGeometry(const QRect& rect) override {
    ++laidOut;
    QVBoxLayout::setGeometry(rect);
  }
};

// While the glass grows or shrinks, the hidden surface's picture is drawn
// through it on every frame. Taking that picture lays out the surface
// alone: never the window's other widgets, here a long column of cards
// that each have something to lay out again (in the app, a thousand
// tunnels' cards under the "Edit tunnels" panel).
TEST(BubbleView, TheSurfacesPictureLaysOutNothingElseInTheWindow) {
  qtApp();
  Motion::SteppedTimeline timeline;
  QWidget window;
  window.resize(400, 500);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  auto* list = new QWidget(&window);
  auto* column = new QVBoxLayout(list);
  std::vector<CountedColumn*> cards;
  for (int i = 0; i < 200; ++i) {
    auto* card = new QWidget(list);
    auto* inside = new CountedColumn(card);
    inside->addWidget(new QLabel(QString("Tunnel %1").arg(i), card));
    column->addWidget(card);
    cards.push_back(inside);
  }
  const auto cardsLaidOut = [&] {
    int sum = 0;
    for (const CountedColumn* card : cards) sum += card->laidOut;
    return sum;
  };
  list->setGeometry(0, 0, 400, list->sizeHint().height());
  auto* bubble = new BubbleView(&window, timeline);
  bubble->setGeometry(window.rect());
  auto* surface = new QWidget;
  auto* surfaceColumn = new QVBoxLayout(surface);
  auto* words = new QLabel("Edit tunnels", surface);
  surfaceColumn->addWidget(words);
  bubble->setSurface(surface);
  window.show();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

  struct Step {
    const char* name;
    bool open;
  };
  for (const Step& step : {Step{"growing", true}, Step{"shrinking", false}}) {
    SCOPED_TRACE(step.name);
    bubble->setOpen(step.open);
    timeline.advance(0.1);
    ASSERT_TRUE(bubble->bubble().animating(timeline.now()));
    ASSERT_FALSE(surface->isVisible());
    // Every card has its layout to run again when its turn comes, and so
    // has the surface.
    for (CountedColumn* card : cards) card->invalidate();
    const int before = cardsLaidOut();
    words->resize(0, 0);
    surfaceColumn->invalidate();
    bubble->repaint();
    EXPECT_FALSE(words->size().isEmpty()) << "the surface's picture lays out the surface";
    EXPECT_EQ(cardsLaidOut(), before) << "and no card";
    timeline.advance(2);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(surface->isVisible(), step.open);
    if (step.open) {
      EXPECT_EQ(surface->parentWidget(), bubble);
      EXPECT_EQ(surface->geometry(), bubble->shape().panel.toAlignedRect().adjusted(0, int(Bubbling::band), 0, 0));
    }
  }
}

// A plain colour that counts its paints.
class Swatch : public QWidget {
 public:
  Swatch(QColor colour, QWidget* parent) : QWidget(parent), colour(colour) {}
  QColor colour;
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    ++paints;
    QPainter(this).fillRect(rect(), colour);
  }
};

// A window with a colour under a resting bubble whose control is a bar
// that climbs with the timeline's time.
struct ControlScene {
  ControlScene() {
    window.resize(300, 300);
    ground = new Swatch(QColor(40, 120, 200), &window);
    ground->setGeometry(window.rect());
    bubble = new BubbleView(&window, timeline);
    bubble->setGeometry(window.rect());
    bubble->setControl(control, QSizeF(24, 24));
    window.show();
    settle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  // `count` frames of the control, a 30th of a second apart.
  void frames(int count) {
    for (int i = 0; i < count; ++i) {
      timeline.advance(1.0 / 30);
      bubble->controlFrame();
      settle();
    }
  }
  // The window's pixels as they stand.
  QImage shown() { return window.screen()->grabWindow(window.winId()).toImage(); }
  // The same after the whole window is painted afresh (take shown() first).
  QImage repainted() {
    window.repaint();
    return shown();
  }

  QApplication& app = qtApp();
  Motion::SteppedTimeline timeline;
  std::function<void(QPainter&, const QRectF&)> control = [this](QPainter& p, const QRectF& disc) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const double h = 4 + std::fmod(timeline.now(), 1.0) * 16;
    p.drawRoundedRect(QRectF(disc.center().x() - 3.3, disc.center().y() + 10 - h, 6.2, h), 3, 3);
  };
  QWidget window;
  Swatch* ground = nullptr;
  BubbleView* bubble = nullptr;
};

TEST(ControlFrames, AFrameOfTheRestingControlPaintsNothingUnderIt) {
  ControlScene s;
  ASSERT_TRUE(s.bubble->controlLayer()->isVisible());
  s.frames(1);
  s.ground->paints = 0;
  const QImage before = s.shown();
  s.frames(10);
  const QImage after = s.shown();
  EXPECT_EQ(s.ground->paints, 0);
  EXPECT_TRUE(s.bubble->controlLayer()->keeping());
  EXPECT_TRUE(before != after) << "the control moved";
  EXPECT_TRUE(after == s.repainted()) << "as a fresh paint draws it";
}

TEST(ControlFrames, TheDiscWithItsLayerLooksAsTheControlDrawnOnTheGlass) {
  ControlScene s;
  s.frames(3);
  ASSERT_TRUE(s.bubble->controlLayer()->keeping());
  const QImage framed = s.shown();
  // The glass and the control in one paint, as the bubble draws them
  // while no layer carries the control.
  QImage whole(framed.size(), framed.format());
  whole.fill(s.ground->colour);
  {
    QPainter p(&whole);
    p.setRenderHint(QPainter::Antialiasing);
    const Shaped shape = s.bubble->shape();
    const QPointF fraction = BubbleGeometry::anchor(shape.origin, s.bubble->size());
    SurfacePaint::bubble(p, shape, QPointF(fraction.x() * s.bubble->width(), fraction.y() * s.bubble->height()), 0,
                         s.bubble->bubble(), s.timeline.now(), ColorScheme::light, s.control);
  }
  EXPECT_TRUE(framed == whole);
}

TEST(ControlFrames, FramesShowWhatChangedUnderTheControl) {
  ControlScene s;
  s.frames(2);
  s.ground->paints = 0;
  s.ground->colour = QColor(200, 60, 30);
  s.ground->update();
  s.frames(10);
  // Painted for its own change and once for the layer's new picture, not
  // once a frame.
  EXPECT_LE(s.ground->paints, 2);
  const QImage framed = s.shown();
  EXPECT_TRUE(framed == s.repainted()) << "as a fresh paint draws it";
}

TEST(ControlFrames, FramesPaintWhatLiesUnderWhereTheLayerCannotKeepIt) {
  struct Case {
    std::string name;
    std::function<void(ControlScene&)> set;
  };
  const std::vector<Case> cases = {
      {"a widget over the control",
       [](ControlScene& f) {
         auto* over = new Swatch(QColor(255, 255, 255, 90), &f.window);
         over->setGeometry(f.bubble->controlLayer()->geometry().adjusted(4, 4, 4, 4));
         over->show();
       }},
      {"the disc opening", [](ControlScene& f) { f.bubble->setOpen(true); }},
  };
  for (const auto& c : cases) {
    ControlScene f;
    c.set(f);
    f.settle();
    f.frames(1);
    f.ground->paints = 0;
    f.frames(3);
    EXPECT_GE(f.ground->paints, 3) << c.name;
    EXPECT_FALSE(f.bubble->controlLayer()->keeping()) << c.name;
    const QImage framed = f.shown();
    EXPECT_TRUE(framed == f.repainted()) << c.name << ": as a fresh paint draws it";
  }
}

}  // namespace
