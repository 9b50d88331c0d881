// The visual kit's gallery pages.

#include "gallery.hpp"

#include "visual/backdrops.hpp"
#include "visual/pipe_views.hpp"
#include "visual/card_view.hpp"
#include "visual/plate_view.hpp"
#include "visual/surface_paint.hpp"

#include <QLabel>

#include <QPainterPath>

namespace {

// Fixed seeds, so each run draws the same ground and the same sparkle.
constexpr std::uint32_t groundSeed = 20240611;
constexpr std::uint32_t sparkleSeed = 77;

// A small muted caption; save and restore hand the caller back its own font and pen for the
// drawing that follows.
void label(QPainter& p, ColorScheme s, QPointF at, const QString& text) {
  p.save();
  p.setFont(Theme::meta());
  p.setPen(Theme::muted(s));
  p.drawText(at, text);
  p.restore();
}

// Paints the window ground for scheme s from groundSeed. blur passes straight through: 0 for the
// settled ground, Theme::groundBlur on the waiting page. The last argument is fixed at 0; only the
// seed-fade page paints with another value.
void paintGround(QPainter& p, ColorScheme s, QSizeF size, double blur) {
  Themed themed(s);
  PipeGround::Fade fade(groundSeed, s);
  GroundLook::paint(p, size, themed, fade, blur, 0);
}

// The card title sits 16 in from each side and 12 down. The optional note starts 34 down and is
// skipped when empty.
void title(QPainter& p, ColorScheme s, const QRectF& box, const QString& text, const QString& note = {}) {
  p.save();
  p.setFont(Theme::cardTitle());
  p.setPen(Theme::ink(s));
  p.drawText(box.adjusted(16, 12, -16, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
  if (!note.isEmpty()) {
    p.setFont(Theme::cardNote());
    p.setPen(Theme::muted(s));
    p.drawText(box.adjusted(16, 34, -16, 0), Qt::AlignLeft | Qt::AlignTop, note);
  }
  p.restore();
}

// A plus sign standing in for a symbol.
void plusSymbol(QPainter& p, const QRectF& r, const QColor& c) {
  p.save();
  p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(r.center().x(), r.top() + 2), QPointF(r.center().x(), r.bottom() - 2));
  p.drawLine(QPointF(r.left() + 2, r.center().y()), QPointF(r.right() - 2, r.center().y()));
  p.restore();
}

// A tick drawn as one stroke through three points set as fractions of r, so it scales with the
// box. For a 20×20 r at the origin it runs (3,10) → (8.4,16.4) → (18,3.6).
void checkSymbol(QPainter& p, const QRectF& r, const QColor& c) {
  p.save();
  p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPainterPath tick;
  tick.moveTo(r.left() + r.width() * 0.15, r.center().y());
  tick.lineTo(r.left() + r.width() * 0.42, r.bottom() - r.height() * 0.18);
  tick.lineTo(r.right() - r.width() * 0.1, r.top() + r.height() * 0.18);
  p.drawPath(tick);
  p.restore();
}

// Paints a card at `box` in a look, `age` seconds after the change to it.
void paintCard(QPainter& p, ColorScheme s, const QRectF& box, const CardLook& from, const CardLook& to, double age,
               const std::vector<Bite>& plateBites = {}, QPointF plateOrigin = {}) {
  // A stepped timeline started at a fixed date, so the card's motion depends only on age and not
  // on the clock.
  Motion::SteppedTimeline timeline(0, 800000000);
  // The generator hands out 41, 42, … on successive calls, the same sequence on every render.
  CardState card(timeline, {}, [n = std::uint32_t(40)]() mutable { return ++n; });
  // Placed in the plate's coordinates. Bites are given relative to the plate's corner, so the
  // card's box is shifted by plateOrigin before shape() cuts it. With no plate, both the bites and
  // the shift stay empty.
  card.place(box.translated(-plateOrigin));
  card.show(from);
  // Showing from and then updating to sets off the change between them. Identical looks skip the
  // update and draw as shown.
  if (!(from == to)) card.update(to);
  // Advancing by age puts the drawing that many seconds into the change, e.g. 0.26 for the lit
  // flare.
  timeline.advance(age);
  SurfacePaint::card(p, box, card.shape(plateBites), s, false, card, timeline.now(), timeline.date());
}

}  // namespace

// Each page gives a name, a size, a painter, a widget maker and whether the renderer fills the
// scheme's ground first. Pages that paint their own ground pass false.
void registerVisualGallery(std::vector<GalleryPage>& pages) {
  pages.push_back({"theme-colours",
                   QSize(360, 150),
                   [](QPainter& p, ColorScheme s) {
                     // Two swatch rows, each swatch 40 wide at a 48 pitch: the tunnel colours
                     // along y 12 and the seven named tokens along y 64. The seventh token ends at
                     // 12 + 6×48 + 40 = 340, inside the 360 width.
                     const auto colours = Theme::tunnelColours(s);
                     for (std::size_t i = 0; i < colours.size(); ++i) {
                       p.fillRect(QRectF(12 + 48 * double(i), 12, 40, 40), colours[i]);
                     }
                     const QColor tokens[] = {Theme::ink(s), Theme::muted(s), Theme::accent(s), Theme::warn(s),
                                              Theme::bad(s), Theme::go(s),    Theme::filter(s)};
                     for (std::size_t i = 0; i < std::size(tokens); ++i) {
                       p.fillRect(QRectF(12 + 48 * double(i), 64, 40, 40), tokens[i]);
                     }
                     p.setFont(Theme::cardTitle());
                     p.setPen(Theme::ink(s));
                     p.drawText(QPointF(12, 128), "Card title 15.5");
                     p.setFont(Theme::mono());
                     p.drawText(QPointF(180, 128), "mono 0123456789");
                   },
                   {},
                   true});

  pages.push_back({"ground",
                   QSize(640, 420),
                   [](QPainter& p, ColorScheme s) { paintGround(p, s, QSizeF(640, 420), 0); },
                   {},
                   false});
  pages.push_back({"ground-waiting",
                   QSize(640, 420),
                   [](QPainter& p, ColorScheme s) { paintGround(p, s, QSizeF(640, 420), Theme::groundBlur); },
                   {},
                   false});

  // The ground in mid cross-fade between two seeds.
  pages.push_back({"ground-seed-fade",
                   QSize(640, 420),
                   [](QPainter& p, ColorScheme s) {
                     Themed themed(s);
                     PipeGround::Fade fade(groundSeed, s);
                     // The fade learns of the next seed at time 0. It is painted with 0.3 as its
                     // last argument, where the still ground pages pass 0.
                     fade.seedChanged(groundSeed + 1, 0);
                     GroundLook::paint(p, QSizeF(640, 420), themed, fade, 0, 0.3);
                   },
                   {},
                   false});

  // The sparkle while waiting (moving and still) and at several ages after
  // landing, side by side, each over a strip of the window ground.
  pages.push_back(
      {"sparkle",
       QSize(6 * 160, 300),
       [](QPainter& p, ColorScheme s) {
         struct Frame {
           const char* name;
           std::optional<double> age;
           bool still;
         };
         // Two frames have no landing age, waiting and still, and they differ only in the still
         // flag; the rest give seconds since landing.
         const Frame frames[] = {{"waiting", {}, false},   {"still", {}, true},    {"landed +0.1 s", 0.1, false},
                                 {"+0.26 s", 0.26, false}, {"+0.6 s", 0.6, false}, {"+1.2 s", 1.2, false}};
         // One fixed date for every frame, so only the landing age differs between them.
         const double date = 800000000.9;
         for (std::size_t i = 0; i < std::size(frames); ++i) {
           p.save();
           // Each frame gets a 160 column clipped to 156, leaving a 4 pixel gap before the next.
           p.translate(double(i) * 160, 0);
           p.setClipRect(QRectF(0, 0, 156, 300));
           const auto& f = frames[i];
           // The landing date is date minus age, e.g. +0.26 s lands at 800000000.64. A frame with
           // no age leaves it unset.
           PipeSparkle sparkle{sparkleSeed, f.age ? std::optional<double>(date - *f.age) : std::nullopt, 260};
           sparkle.draw(p, QSizeF(156, 300), date, s, f.still);
           label(p, s, QPointF(6, 290), f.name);
           p.restore();
         }
       },
       {},
       true});

  pages.push_back({"sheet-glass",
                   QSize(640, 420),
                   [](QPainter& p, ColorScheme s) {
                     paintGround(p, s, QSizeF(640, 420), 0);
                     // The glass needs what lies under it. The same ground is painted again into a
                     // 280×300 image at twice the scale, shifted by (-40,-60) so its origin is the
                     // glass rectangle's corner.
                     QImage behind(QSize(280, 300) * 2, QImage::Format_ARGB32_Premultiplied);
                     behind.setDevicePixelRatio(2);
                     behind.fill(Qt::transparent);
                     {
                       QPainter b(&behind);
                       b.translate(-40, -60);
                       paintGround(b, s, QSizeF(640, 420), 0);
                     }
                     SheetGlass::paint(p, QRectF(40, 60, 280, 300), s, false, behind);
                     label(p, s, QPointF(52, 82), "glass");
                     // The reduce-transparency panel is given no backdrop image.
                     SheetGlass::paint(p, QRectF(340, 60, 260, 300), s, true, {});
                     label(p, s, QPointF(352, 82), "reduce transparency");
                   },
                   {},
                   false});

  // A plate with three bites: one across the top edge (two fillets), one
  // across the left edge, one near the top-right corner (a sharp edge on
  // the corner side); the cards inside are cut by the same bites. How a
  // card's content steps around a bite is the card view's: plate-widget
  // shows it.
  pages.push_back({"plate-bites",
                   QSize(620, 420),
                   [](QPainter& p, ColorScheme s) {
                     paintGround(p, s, QSizeF(620, 420), 0);
                     Motion::SteppedTimeline timeline;
                     PlateState state(timeline);
                     state.appear(false, false, false);
                     const QRectF plate(40, 30, 540, 330);
                     // Each bite is a centre in plate coordinates and a radius. (300,0) r34
                     // straddles the top edge, (0,170) r30 the left edge, and (505,4) r26 sits
                     // near the top-right corner of the 540-wide plate.
                     const std::vector<Bite> bites{{{300, 0}, 34}, {{0, 170}, 30}, {{505, 4}, 26}};
                     SurfacePaint::plate(p, plate, PlateShape{Theme::plateRadius, bites, 1.0 / 3.0},
                                         {s, false, false, Theme::plateVeil}, state, 0, 0);
                     // A resting disc in each bite, as the bubble's would sit.
                     for (const auto& b : bites) {
                       // Each disc is standoff smaller than its bite and is placed by moving the
                       // bite's centre from plate to page coordinates. For the left bite, r = 30 −
                       // standoff, centred at (40,200).
                       const double r = b.radius - Bubbling::standoff;
                       const QRectF disc(b.centre + plate.topLeft() - QPointF(r, r), QSizeF(2 * r, 2 * r));
                       p.fillPath(continuousRoundedRect(disc, r), Theme::plateSolid(s));
                       p.fillPath(PlateShape{r, {}, 0}.edged(disc, 1), Theme::plateEdge(s));
                     }
                     // The three cards sit at y 90, 176 and 262. The middle one spans 146–216 in
                     // plate coordinates, which takes in the left bite's centre at 170.
                     const QRectF card1(58, 90, 504, 70), card2(58, 176, 504, 70), card3(58, 262, 504, 70);
                     paintCard(p, s, card1, {}, {}, 0, bites, plate.topLeft());
                     title(p, s, card1, "A card under no bite");
                     paintCard(p, s, card2, {}, {}, 0, bites, plate.topLeft());
                     title(p, s, card2, "Cut by the left bite");
                     CardLook lit;
                     lit.lit = true;
                     // Only the third card changes, from plain to lit, and it is seen one second
                     // after the change.
                     paintCard(p, s, card3, {}, lit, 1.0, bites, plate.topLeft());
                     title(p, s, card3, "Lit");
                   },
                   {},
                   false});

  // The plate's other faces: sparkling, landing, covered, opaque.
  pages.push_back(
      {"plate-states",
       QSize(4 * 250, 300),
       [](QPainter& p, ColorScheme s) {
         paintGround(p, s, QSizeF(1000, 300), 0);
         struct Face {
           const char* name;
           int kind;
         };
         // kind picks the face. Kinds 0 and 1 appear sparkling; 1 then stops sparkling and is seen
         // 0.3 s later. Kind 2 is put behind. Kind 3, shown as reduce transparency, sets a flag in
         // both the state's options and the paint options.
         const Face faces[] = {{"sparkling", 0}, {"landed +0.3 s", 1}, {"panel behind", 2}, {"reduce transparency", 3}};
         for (int i = 0; i < 4; ++i) {
           // Each face gets its own timeline from a fixed date, and every face first runs one
           // second past its appearance.
           Motion::SteppedTimeline timeline(0, 800000000.7);
           PlateState state(timeline, {false, faces[i].kind == 3},
                            [n = std::uint32_t(7)]() mutable { return n += 11; });
           state.appear(faces[i].kind <= 1, true, false);
           timeline.advance(1);
           if (faces[i].kind == 1) {
             state.setSparkling(false);
             timeline.advance(0.3);
           }
           if (faces[i].kind == 2) {
             state.setBehind(true);
             timeline.advance(1);
           }
           // Plates step 250 across: the fourth starts at x 770 and ends at 980, inside the 1000
           // width.
           const QRectF plate(20 + i * 250, 20, 210, 220);
           SurfacePaint::plate(p, plate, PlateShape{}, {s, faces[i].kind == 3, false, Theme::plateVeil}, state,
                               timeline.now(), timeline.date());
           title(p, s, plate, faces[i].name);
         }
       },
       {},
       false});

  // A card in each state, settled, and the lit glow mid-way.
  pages.push_back({"cards",
                   QSize(3 * 300 + 40, 4 * 110 + 30),
                   [](QPainter& p, ColorScheme s) {
                     struct State {
                       const char* name;
                       CardLook from;
                       CardLook to;
                       double age;
                     };
                     CardLook lit;
                     lit.lit = true;
                     CardLook raised;
                     raised.raised = true;
                     CardLook alert;
                     alert.alert = Theme::bad(s);
                     CardLook wash;
                     wash.wash = Theme::warn(s);
                     CardLook sparkling;
                     sparkling.sparkling = true;
                     CardLook lifted;
                     lifted.lifted = true;
                     CardLook litLifted = lit;
                     litLifted.lifted = true;
                     CardLook litAlert = lit;
                     litAlert.alert = Theme::warn(s);
                     // Where from and to differ, the card shows the change age seconds in; an age
                     // of 0 catches it at its start.
                     const State states[] = {
                         {"plain", {}, {}, 0},
                         {"lit", {}, lit, 1.0},
                         {"lit, flare at +0.26 s", {}, lit, 0.26},
                         {"raised", {}, raised, 1},
                         {"alert", {}, alert, 0},
                         {"wash", {}, wash, 1},
                         {"sparkling", sparkling, sparkling, 0.9},
                         {"lifted", {}, lifted, 1},
                         {"lit and alert", litAlert, litAlert, 0},
                         {"lit and lifted", litLifted, litLifted, 0},
                         {"sparkle landing +0.5 s", sparkling, lit, 0.5},
                         {"lit, glow at +0.4 s", {}, lit, 0.4},
                     };
                     for (std::size_t i = 0; i < std::size(states); ++i) {
                       // Three per row, 300 across and 110 down: state 4 (alert) lands in column
                       // 1, row 1, at box (320,130).
                       const QRectF box(20 + double(i % 3) * 300, 20 + double(i / 3) * 110, 280, 86);
                       paintCard(p, s, box, states[i].from, states[i].to, states[i].age);
                       title(p, s, box, states[i].name, "Card note text");
                     }
                   },
                   {},
                   true});

  pages.push_back(
      {"tiles",
       QSize(3 * 140 + 20, 130),
       [](QPainter& p, ColorScheme s) {
         // The three tiles differ in the chosen flag, the second symbol and the number before the
         // scheme. The first has no check at 0, the second a check at 1 while chosen, the third a
         // check at 0.5.
         SurfacePaint::tile(p, QRectF(10, 14, 130, 100), "Command line", plusSymbol, false, {}, 0, s);
         SurfacePaint::tile(p, QRectF(150, 14, 130, 100), "Chosen tile", plusSymbol, true, checkSymbol, 1, s);
         SurfacePaint::tile(p, QRectF(290, 14, 130, 100), "Seal growing in", plusSymbol, false, checkSymbol, 0.5, s);
       },
       {},
       true});

  // The bubble resting, growing (spring at 0.08 s and 0.2 s) and open, and
  // the reduced-motion cross-fade half-way.
  pages.push_back(
      {"bubble",
       QSize(5 * 330, 420),
       [](QPainter& p, ColorScheme s) {
         struct Frame {
           const char* name;
           double age;
           bool open;
           bool still;
         };
         // Open frames call setOpen and are seen age seconds later. still goes into the bubble's
         // options for the reduced-motion frame.
         const Frame frames[] = {{"resting", 0, false, false},
                                 {"opening +0.08 s", 0.08, true, false},
                                 {"opening +0.2 s", 0.2, true, false},
                                 {"open", 2, true, false},
                                 {"reduce motion +0.1 s", 0.1, true, true}};
         for (std::size_t i = 0; i < std::size(frames); ++i) {
           p.save();
           // Each frame gets a 330 column clipped to 320, with its own ground and timeline.
           p.translate(double(i) * 330, 0);
           p.setClipRect(QRectF(0, 0, 320, 420));
           paintGround(p, s, QSizeF(320, 420), 0);
           Motion::SteppedTimeline timeline;
           BubbleState bubble(timeline, {frames[i].still, false});
           if (frames[i].open) bubble.setOpen(true);
           timeline.advance(frames[i].age);
           BubblePlacement placement;
           const QSizeF host(320, 420);
           const Shaped shape = BubbleGeometry::shape(placement, host);
           const QPointF f = BubbleGeometry::anchor(shape.origin, host);
           // The anchor comes back as a fraction of the host and is scaled to pixels, so a
           // fraction of (0.5,1) would land at (160,420).
           const QPointF anchor(f.x() * host.width(), f.y() * host.height());
           SurfacePaint::bubble(p, shape, anchor, 0, bubble, timeline.now(), s, [s](QPainter& q, const QRectF& r) {
             q.setPen(QPen(Theme::accent(s), 2.2, Qt::SolidLine, Qt::RoundCap));
             const QPointF c = r.center();
             // Three strokes 7 apart, each rising from y 6. The middle one reaches −6 and the
             // outer two only −1, so the middle stands tallest.
             for (int k = -1; k <= 1; ++k) q.drawLine(c + QPointF(k * 7, 6), c + QPointF(k * 7, -6 + std::abs(k) * 5));
           });
           // The close button and the surface title are drawn only once the bubble is open and no
           // longer animating at the frame's time.
           if (bubble.isOpen() && !bubble.animating(timeline.now())) {
             // A 34 square, 16 in from the panel's right edge and 12 down.
             SurfacePaint::closeButton(p, QRectF(shape.panel.right() - 16 - 34, shape.panel.top() + 12, 34, 34), s);
             title(p, s, shape.panel.adjusted(0, Bubbling::band, 0, 0), "Surface", "below the 56 band");
           }
           label(p, s, QPointF(12, 20), frames[i].name);
           p.restore();
         }
       },
       {},
       false});

  // The widgets themselves: a plate holding three cards, the first cut by
  // a shallow bite that leaves its content alone, the third by a deep one
  // whose content steps around it.
  pages.push_back({"plate-widget",
                   QSize(560, 420),
                   {},
                   [](ColorScheme s) -> std::unique_ptr<QWidget> {
                     auto root = std::make_unique<Ground>(nullptr, Motion::eventLoop());
                     root->setScheme(s);
                     auto* layout = new QVBoxLayout(root.get());
                     // Zero margins are set outright, so this root layout does not fall back to
                     // the style's margins under the layout check.
                     layout->setContentsMargins(0, 0, 0, 0);
                     auto* plate = new PlateView(root.get());
                     layout->addWidget(plate);
                     const QString titles[] = {"Tunnel one, cut by a shallow bite", "Tunnel two, lit",
                                               "Tunnel three, stepped around a deep bite"};
                     for (int i = 0; i < 3; ++i) {
                       auto* card = new CardView(plate);
                       auto* text = new QLabel(titles[i]);
                       text->setFont(Theme::cardTitle());
                       QPalette pal = text->palette();
                       pal.setColor(QPalette::WindowText, Theme::ink(s));
                       text->setPalette(pal);
                       card->contentLayout()->addWidget(text);
                       // The lit middle card carries only its title.
                       if (i != 1) {
                         auto* note = new QLabel(i == 0 ? "the card is cut; its content keeps its padding"
                                                        : "its content steps 6 past the bite's deepest point");
                         note->setFont(Theme::cardNote());
                         QPalette muted = note->palette();
                         muted.setColor(QPalette::WindowText, Theme::muted(s));
                         note->setPalette(muted);
                         card->contentLayout()->addWidget(note);
                       }
                       CardLook look;
                       look.lit = i == 1;
                       card->setLook(look);
                       plate->contentLayout()->addWidget(card);
                     }
                     plate->setScheme(s);
                     // Both bites sit on the plate's left edge in its coordinates: one at y 64
                     // with radius 36, one at y 236 with radius 50. They are set after the cards
                     // are added and the scheme is set.
                     plate->setBites({{{0, 64}, 36}, {{0, 236}, 50}});
                     return root;
                   },
                   false});
}
