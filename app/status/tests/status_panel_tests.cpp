#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "status/spots_field.hpp"
#include "visual/bare_button.hpp"
#include "visual/card_view.hpp"
#include "status/status_bubble_view.hpp"
#include "status/status_panel.hpp"
#include "readings.hpp"

namespace {

using statustest::reading;

struct PanelTest : ::testing::Test {
  Motion::SteppedTimeline timeline{0, 1'760'000'000 - 978'307'200};  // wall clock at 1'760'000'000 Unix
  int closed = 0;
  StatusPanel panel{[this] { ++closed; }, nullptr, timeline};

  void open(const StatusReading& first) {
    panel.setReading(first);
    panel.resize(560, 600);
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.show();
    QApplication::processEvents();
  }
};

TEST_F(PanelTest, RowsStayThoseAskedWhenItAppeared) {
  open(StatusReading{{reading("A", true, true, 10), reading("B", true, true, 5), reading("C", false, false)}});
  const StatusRowView* b = panel.row("B");
  panel.setReading(
      StatusReading{{reading("A", true, true, 10), reading("B", false, false, 5), reading("C", true, true)}});
  EXPECT_EQ(panel.rowOrder(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(panel.row("B"), b);  // updated in place, not rebuilt
  EXPECT_EQ(panel.row("B")->said(), "Off");
  EXPECT_EQ(panel.row("B")->figuresOpacity(), 0.4);
  EXPECT_EQ(panel.row("B")->dotOpacity(), 0.3);
  EXPECT_EQ(panel.row("C"), nullptr);
}

TEST_F(PanelTest, OrderFollowsTrafficStably) {
  open(StatusReading{{reading("A", true, true, 5), reading("B", true, true, 5)}});
  EXPECT_EQ(panel.rowOrder(), (std::vector<std::string>{"A", "B"}));
  panel.setReading(StatusReading{{reading("A", true, true, 5), reading("B", true, true, 6)}});
  EXPECT_EQ(panel.rowOrder(), (std::vector<std::string>{"B", "A"}));
}

TEST_F(PanelTest, NothingAskedWhenItAppearedShowsNoRows) {
  open(StatusReading{{reading("A", false, false)}});
  panel.setReading(StatusReading{{reading("A", true, true)}});
  EXPECT_FALSE(panel.showsQuiet());
  EXPECT_TRUE(panel.rowOrder().empty());
}

TEST_F(PanelTest, GoingQuietShowsTheQuietViewWhoseBackCloses) {
  open(StatusReading{{reading("A", true, true)}});
  EXPECT_FALSE(panel.showsQuiet());
  panel.setReading(StatusReading{{reading("A", false, false)}});
  EXPECT_TRUE(panel.showsQuiet());
  auto* back = panel.findChild<QAbstractButton*>("back");
  ASSERT_NE(back, nullptr);
  back->click();
  EXPECT_EQ(closed, 1);
}

TEST_F(PanelTest, QuietItemsStandFourteenApart) {
  open(StatusReading{});
  ASSERT_TRUE(panel.showsQuiet());
  QApplication::processEvents();
  const auto* title = panel.findChild<QWidget*>("quietTitle");
  const auto* note = panel.findChild<QWidget*>("quietNote");
  const auto* back = panel.findChild<QWidget*>("back");
  ASSERT_TRUE(title && note && back);
  EXPECT_EQ(note->y() - (title->y() + title->height()), 14);
  EXPECT_EQ(back->y() - (note->y() + note->height()), 14 + 2);  // the button's own 2 on top
}

TEST_F(PanelTest, WaitingTunnelReadsNotCarryingYet) {
  open(StatusReading{{reading("A", true, false)}});
  EXPECT_EQ(panel.row("A")->said(), "Not carrying yet");
  EXPECT_EQ(panel.row("A")->dotOpacity(), 0.3);
}

TEST_F(PanelTest, ARowShowsTheStartOfALongTitle) {
  Proto::TunnelState state;
  state.name = "wg0";
  state.label = std::string(1'000'000, 'm');
  state.desiredUp = state.actuallyUp = true;
  open(StatusReading{{TunnelReading(state, nullptr)}});
  ASSERT_NE(panel.row("wg0"), nullptr);
  EXPECT_EQ(panel.row("wg0")->reading().label, std::string(127, 'm') + "\u2026");
}

TEST_F(PanelTest, OneSpotPerLiveRow) {
  open(StatusReading{{reading("A", true, true, 10), reading("B", true, true, 30)}});
  EXPECT_EQ(panel.field()->count(), 2u);
  panel.setReading(StatusReading{{reading("A", true, true, 10), reading("B", false, false, 30)}});
  EXPECT_EQ(panel.field()->count(), 1u);
}

// More rows than the panel's height holds scroll: none is squeezed below
// what its content needs, which left empty cards with nothing drawn.
TEST_F(PanelTest, ManyRowsScrollRatherThanSqueeze) {
  std::vector<TunnelReading> many;
  for (int i = 0; i < 30; ++i) many.push_back(reading("T" + std::to_string(i), true, true, 10));
  open(StatusReading{many});
  QApplication::processEvents();
  ASSERT_EQ(panel.rowOrder().size(), 30u);
  for (const std::string& id : panel.rowOrder()) {
    const StatusRowView* row = panel.row(id);
    EXPECT_GE(row->height(), row->sizeHint().height()) << id;
  }
  const auto* summary = panel.findChild<StatusSummaryView*>();
  ASSERT_NE(summary, nullptr);
  EXPECT_GE(summary->height(), summary->sizeHint().height());
}

// Paint events by the class of the widget painted.
struct PaintsByClass final : QObject {
  std::map<std::string, int> of;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) ++of[watched->metaObject()->className()];
    return false;
  }
};

// The largest difference of any channel between two pictures of one size.
int farthest(const QImage& a, const QImage& b) {
  int most = 0;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const quint32*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const quint32*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      for (int shift = 0; shift < 32; shift += 8) {
        most = std::max(most, std::abs(int((p[col] >> shift) & 0xFF) - int((q[col] >> shift) & 0xFF)));
      }
    }
  }
  return most;
}

// The spots move under the summary card and the first row, on the glass.
// A frame repaints none of those: the layer over them composes the field
// between what lies under it and the cards, as a fresh paint draws it, in
// light and in dark (where the cards let the spots show through).
TEST(SpotsFrames, RepaintOnlyTheirLayerAndDrawWhatAFreshPaintDraws) {
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    Motion::SteppedTimeline timeline{0, 1'760'000'000 - 978'307'200};
    QWidget window;
    window.resize(560, 600);
    // A ground that is not flat, so what lies under the field counts.
    window.setAutoFillBackground(true);
    QPalette ground = window.palette();
    QLinearGradient wash(0, 0, 560, 600);
    wash.setColorAt(0, QColor(30, 120, 200));
    wash.setColorAt(1, QColor(240, 200, 90));
    ground.setBrush(QPalette::Window, wash);
    window.setPalette(ground);
    StatusPanel panel([] {}, &window, timeline);
    panel.setScheme(scheme);
    panel.setReading(
        StatusReading{{reading("A", true, true, 50), reading("B", true, true, 30), reading("C", true, true, 10)}});
    panel.resize(window.size());
    window.show();
    const auto settle = [] {
      for (int i = 0; i < 3; ++i) QApplication::processEvents();
    };
    settle();
    timeline.advance(1);
    settle();
    const FrameBetween* layer = panel.field()->frameLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->isVisible());
    const QRect area(layer->mapTo(&window, QPoint(0, 0)), layer->size());
    const auto onScreen = [&] { return window.screen()->grabWindow(window.winId()).toImage().copy(area); };
    timeline.advance(1.0 / 30);
    settle();
    const QImage before = onScreen();
    PaintsByClass paints;
    qApp->installEventFilter(&paints);
    const int frames = 30;
    for (int i = 0; i < frames; ++i) {
      timeline.advance(1.0 / 30);
      settle();
    }
    qApp->removeEventFilter(&paints);
    EXPECT_TRUE(layer->keeping());
    EXPECT_GT(paints.of["FrameBetween"], 0);
    for (const char* beneath : {"CardView", "StatusSummaryView", "StatusRowView", "SpotsField"}) {
      EXPECT_EQ(paints.of[beneath], 0) << beneath;
    }
    const QImage framed = onScreen();
    EXPECT_GT(farthest(before, framed), 2) << "the spots moved";
    // A grab is painted as Qt composes the widgets, the field under the
    // cards; it draws the spots where they stand now, as the last frame did.
    EXPECT_LE(farthest(framed, window.grab().toImage().copy(area)), 3)
        << "a frame drew what a fresh paint draws, but for rounding";
  }
}

TEST(PanelColour, SlotNineIsTheThirdColour) {
  for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
    EXPECT_EQ(StatusPanel::colour(9, scheme), Theme::tunnelColours(scheme)[2]);
  }
}

TEST(SpotsGlide, FromWhereTheyAreDrawnNow) {
  Motion::SteppedTimeline timeline;
  SpotsField field(nullptr, timeline);
  field.setSpots({{Qt::red, 10, {0, 0}}});
  field.setSpots({{Qt::red, 10, {100, 0}}});
  timeline.advance(0.25);
  const double halfway = field.drawn(0, timeline.now()).centre.x;
  EXPECT_GT(halfway, 0);
  EXPECT_LT(halfway, 100);
  field.setSpots({{Qt::red, 10, {200, 0}}});
  // No jump: the new glide starts where the spot stands.
  EXPECT_DOUBLE_EQ(field.drawn(0, timeline.now()).centre.x, halfway);
  timeline.advance(0.5);
  EXPECT_DOUBLE_EQ(field.drawn(0, timeline.now()).centre.x, 200);
  timeline.advance(0.1);
  EXPECT_EQ(timeline.pending(), 0u);  // settled spots run no timer
  // A new number of spots is drawn at once.
  field.setSpots({{Qt::red, 10, {5, 5}}, {Qt::blue, 10, {7, 7}}});
  EXPECT_DOUBLE_EQ(field.drawn(1, timeline.now()).centre.x, 7);
}

TEST(SpotsGlide, PaintsOnlyOnceASpotHasVisiblyMoved) {
  Motion::SteppedTimeline timeline;
  SpotsField field(nullptr, timeline);
  field.resize(200, 100);
  field.setAttribute(Qt::WA_DontShowOnScreen);
  field.show();
  field.setSpots({{Qt::red, 40, {50, 50}}});
  EXPECT_TRUE(field.movedSincePainted(timeline.now()));  // never painted yet
  field.repaint();
  EXPECT_FALSE(field.movedSincePainted(timeline.now()));
  // A creep of half a point: frames pass without a paint, until the glide
  // ends, whose place is painted however small the move.
  field.setSpots({{Qt::red, 40, {50.5, 50}}});
  timeline.advance(0.25);
  EXPECT_FALSE(field.movedSincePainted(timeline.now()));
  EXPECT_TRUE(field.movedSincePainted(timeline.now(), 0));
  // A step of ten points shows within the glide; so does a new colour.
  field.setSpots({{Qt::red, 40, {60, 50}}});
  timeline.advance(0.25);
  EXPECT_TRUE(field.movedSincePainted(timeline.now()));
  field.repaint();
  field.setSpots({{Qt::blue, 40, {60, 50}}});
  EXPECT_TRUE(field.movedSincePainted(timeline.now()));
}

// Frames follow what shows: the same few points of glide repaint a small
// spot, whose edge is sharp enough to see them, and not one so large and
// soft that its picture stays within a level, until the glide ends.
TEST(SpotsGlide, PaintsWhatWouldLookDifferent) {
  struct Case {
    double diameter;
    bool seen;
  };
  for (const Case& c : {Case{40, true}, Case{4000, false}}) {
    SCOPED_TRACE(c.diameter);
    Motion::SteppedTimeline timeline;
    SpotsField field(nullptr, timeline);
    field.resize(200, 100);
    field.setAttribute(Qt::WA_DontShowOnScreen);
    field.show();
    field.setSpots({{Qt::red, c.diameter, {100, 50}}});
    field.repaint();
    PaintsByClass paints;
    field.installEventFilter(&paints);
    field.setSpots({{Qt::red, c.diameter, {103, 50}}});
    for (int i = 0; i < 12; ++i) {  // 0.4 s of the 0.5 s glide
      timeline.advance(1.0 / 30);
      QApplication::processEvents();
    }
    EXPECT_EQ(paints.of["SpotsField"] > 0, c.seen);
    timeline.advance(0.2);
    QApplication::processEvents();
    EXPECT_GT(paints.of["SpotsField"], 0) << "where the glide ends is painted";
    field.removeEventFilter(&paints);
  }
}

// The field drawn for a screen of `scale`, the field `size` points big.
QImage paintedField(double scale, QSizeF size, const std::vector<DrawnSpot>& spots) {
  const double side = SpotsField::spread;
  QImage image(QSize(int((size.width() + 2 * side) * scale), int((size.height() + 2 * side) * scale)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.translate(side, side);
  SpotsField::paint(painter, size, spots, ColorScheme::light);
  return image;
}

TEST(SpotsFieldPicture, SoftSpotWhereItStandsOnEveryScale) {
  // One spot in the middle: strongest there, faded to 0.6, the same on both
  // sides of it, and the picture of a scale-2 screen is the scale-1 picture
  // at twice the pixels, not shifted by the scaling up.
  const QSizeF size(300, 100);
  const std::vector<DrawnSpot> spots{{QColor(0, 0, 255), 120, {150, 50}}};
  const QImage one = paintedField(1, size, spots), two = paintedField(2, size, spots);
  const int side = int(SpotsField::spread);
  const QColor middle = one.pixelColor(side + 150, side + 50);
  EXPECT_NEAR(middle.alphaF(), 0.6, 0.05);
  EXPECT_GT(middle.blueF(), 0.9);
  EXPECT_EQ(one.pixelColor(1, 1).alpha(), 0);  // outside the rounded field
  for (int x : {40, 80, 110}) {
    for (int y : {20, 50, 80}) {
      const int left = one.pixelColor(side + 150 - x, side + y).alpha();
      const int right = one.pixelColor(side + 150 + x, side + y).alpha();
      EXPECT_NEAR(left, right, 8) << x << "," << y;
      EXPECT_NEAR(two.pixelColor(2 * (side + 150 - x), 2 * (side + y)).alpha(), left, 12) << x << "," << y;
    }
  }
  EXPECT_GT(one.pixelColor(side + 150, side + 50).alpha(), one.pixelColor(side + 150 + 80, side + 50).alpha());
}

// The field is clipped to its rounded rectangle as a whole: where a spot's
// solid middle crosses the field's edge, a pile of such spots, one per
// tunnel, has the edge one of them has (clipped one by one, the pile's
// half-covered edge pixels built up to opaque).
TEST(SpotsFieldPicture, APileOfSpotsHasTheEdgeOfOne) {
  const QSizeF size(300, 100);
  const DrawnSpot one{QColor(0, 0, 255), 200, {150, 0}};
  const std::vector<DrawnSpot> pile(40, one);
  const int side = int(SpotsField::spread);
  // Around the top edge over the spot's solid middle, as far as the blur
  // reaches.
  const QRect edge(side + 120, 0, 60, side + 10);
  EXPECT_LE(farthest(paintedField(1, size, {one}).copy(edge), paintedField(1, size, pile).copy(edge)), 1);
}

TEST(StatusBubbleHost, NewPanelEveryOpeningAndHiddenWhileQuiet) {
  Motion::SteppedTimeline timeline;
  StatusBubbleView host(nullptr, timeline);
  host.resize(600, 500);
  host.setReading(StatusReading{{reading("A", false, false)}});
  EXPECT_FALSE(host.bubble()->bubble().showing());
  host.setReading(StatusReading{{reading("A", true, true)}});
  EXPECT_TRUE(host.bubble()->bubble().showing());
  EXPECT_TRUE(host.barsMoving());
  EXPECT_EQ(host.panel(), nullptr);

  host.setOpen(true);
  QPointer<StatusPanel> first = host.panel();
  ASSERT_TRUE(first);
  EXPECT_FALSE(host.barsMoving());
  host.setOpen(false);
  timeline.advance(5);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);  // dropped once closed
  host.setOpen(true);
  EXPECT_TRUE(host.panel());
}

// The summary card's glow reaches up past the card; the panel rises into
// the bubble's band so that glow fades out inside it rather than being cut
// by the panel's top edge, while the close button stays above the panel,
// drawn over it and taking its clicks.
TEST(StatusBubbleHost, TheSummaryGlowFadesInsideThePanelUnderTheCloseButton) {
  Motion::SteppedTimeline timeline;
  StatusBubbleView host(nullptr, timeline);
  host.resize(600, 700);
  host.setAttribute(Qt::WA_DontShowOnScreen);
  host.setReading(StatusReading{{reading("A", true, true)}});
  host.show();
  host.setOpen(true);
  timeline.advance(5);
  QApplication::processEvents();
  StatusPanel* panel = host.panel();
  ASSERT_TRUE(panel && panel->isVisible());
  BubbleView* bubble = host.bubble();
  const QRect glass = bubble->shape().panel.toAlignedRect();
  EXPECT_EQ(panel->geometry().top(), glass.top() + int(Bubbling::band) - StatusPanel::rise);

  CardView* summary = panel->findChild<CardView*>();
  ASSERT_NE(summary, nullptr);
  // The card's face, where its glow starts, and the spots' reach past it.
  const int face = summary->mapTo(panel, QPoint(0, 0)).y() + int(CardView::glowRoom.top());
  EXPECT_GE(face, int(SpotsField::spread) + 6) << "the glow above the card has room to fade";

  auto* close = bubble->findChild<BareButton*>();
  ASSERT_NE(close, nullptr);
  const QPoint middle = close->geometry().center();
  EXPECT_TRUE(panel->geometry().intersects(close->geometry()));
  EXPECT_EQ(bubble->childAt(middle), close) << "the close button lies over the panel";
  EXPECT_LT(bubble->children().indexOf(panel), bubble->children().indexOf(close));
  EXPECT_LE(close->geometry().bottom() - panel->geometry().top(), face - 12)
      << "the card stays clear of the close button";
}

TEST(StatusBubbleHost, StillBarsRunNoTimer) {
  Motion::SteppedTimeline timeline;
  StatusBubbleView host(nullptr, timeline);
  host.setReading(StatusReading{{reading("A", true, true)}});
  EXPECT_EQ(timeline.pending(), 1u);
  host.setAccess({true, false});
  EXPECT_EQ(timeline.pending(), 0u);
  host.setAccess({});
  host.setAttentive(false);
  EXPECT_EQ(timeline.pending(), 0u);
}

}  // namespace
