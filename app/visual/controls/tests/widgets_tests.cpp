/*
 * Exercises the small controls and their looks in both colour schemes. These are wrapping and
 * one-line labels, call-to-action buttons, round icon and plus discs, the mark with its shadow,
 * the worded rule, the refusal card and the presence card. Look functions are checked by value.
 * Widgets get synthetic mouse events from click, which sends a press and a release straight to the
 * widget without a window, and the timed ones run on a stepped timeline.
 */
#include "controls/buttons.hpp"
#include "controls/fitted_labels.hpp"
#include "controls/looks.hpp"
#include "controls/presence_views.hpp"
#include "controls/refusal_card.hpp"
#include "controls/small_views.hpp"

#include "app.hpp"

#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Each look test runs once per scheme.
const ColorScheme schemes[] = {ColorScheme::light, ColorScheme::dark};

// A left click (press and release) at `at` in `widget`.
void click(QWidget& widget, QPointF at) {
  const QPointF global = widget.mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QApplication::sendEvent(&widget, &release);
}

// A wrapped label asked for its height at no width takes only its margins,
// without laying its text out; with room it wraps as ever.
TEST(WrappedLabel, NoWidthTakesNoLines) {
  testApp();
  for (const bool balanced : {false, true}) {
    WrappedLabel label;
    label.setBalanced(balanced);
    label.setShortensLongWords(true);
    label.setContentsMargins(2, 3, 2, 5);
    label.setText(QString(20'000, QLatin1Char('m')));
    // Vertical margins 3 + 5 = 8 is all a width of 4, zero or a large negative takes, even with
    // twenty thousand characters of text.
    for (const int width : {4, 0, -6'684'672}) EXPECT_EQ(label.heightForWidth(width), 8) << balanced << " " << width;
    label.setText(QStringLiteral("Office"));
    // With real room the label wraps as usual and grows past its margins.
    EXPECT_GT(label.heightForWidth(200), 8) << balanced;
  }
}

// ---- CTA ---------------------------------------------------------------

TEST(OneLineLabel, OnlyANewTextLaysOutItsParentAgain) {
  testApp();
  class Requests : public QObject {
   public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      // Counts layout requests reaching the parent and lets every event through.
      count += event->type() == QEvent::LayoutRequest;
      return false;
    }
  };
  QWidget parent;
  parent.setAttribute(Qt::WA_DontShowOnScreen);
  auto* label = new OneLineLabel(&parent);
  (new QVBoxLayout(&parent))->addWidget(label);
  label->setFullText("Up for 3 minutes");
  parent.show();
  QApplication::processEvents();
  Requests requests;
  parent.installEventFilter(&requests);
  // Setting the same text again must not ask the parent to lay out.
  label->setFullText("Up for 3 minutes");
  QApplication::processEvents();
  EXPECT_EQ(requests.count, 0);
  label->setFullText("Up for 4 minutes, a longer line");
  QApplication::processEvents();
  EXPECT_GT(requests.count, 0);
  EXPECT_EQ(label->fullText(), "Up for 4 minutes, a longer line");
}

TEST(CtaLook, DisabledFadesEveryColourTo35Percent) {
  for (auto scheme : schemes) {
    for (bool filled : {true, false}) {
      const auto on = CtaLook::of(scheme, filled, true);
      const auto off = CtaLook::of(scheme, filled, false);
      const QColor colours[][2] = {{on.text, off.text}, {on.fill, off.fill}, {on.edge, off.edge}};
      for (const auto& pair : colours) {
        // Disabling keeps each colour's hue and only scales its alpha by 0.35.
        EXPECT_EQ(pair[1].rgb(), pair[0].rgb());
        EXPECT_NEAR(pair[1].alphaF(), pair[0].alphaF() * 0.35, 1e-3);
      }
    }
    const auto filled = CtaLook::of(scheme, true, true);
    EXPECT_EQ(filled.fill, Theme::accent(scheme));
    EXPECT_EQ(filled.text, Theme::accentInk(scheme));
    // A filled button has no visible edge, and an outlined one below has no visible fill.
    EXPECT_EQ(filled.edge.alpha(), 0);
    const auto outlined = CtaLook::of(scheme, false, true);
    EXPECT_EQ(outlined.fill.alpha(), 0);
    EXPECT_EQ(outlined.edge, Theme::accent(scheme));
    EXPECT_EQ(outlined.text, Theme::accent(scheme));
  }
}

TEST(Cta, DisabledIgnoresClicksAndLongTitlesWiden) {
  testApp();
  int ran = 0;
  CTA shortOne("Go", true, [&] { ++ran; });
  CTA longOne("Import the tunnels from this account", false, [&] { ++ran; });
  // Both titles share the 44-high capsule; only the width follows the title.
  EXPECT_EQ(shortOne.sizeHint().height(), 44);
  EXPECT_EQ(longOne.sizeHint().height(), 44);
  EXPECT_GT(longOne.sizeHint().width(), shortOne.sizeHint().width() + 100);
  shortOne.resize(shortOne.sizeHint());
  click(shortOne, QPointF(shortOne.width() / 2.0, 22));
  EXPECT_EQ(ran, 1);
  shortOne.setEnabled(false);
  click(shortOne, QPointF(shortOne.width() / 2.0, 22));
  // Neither a synthetic click nor a programmatic click() runs a disabled button.
  shortOne.click();
  EXPECT_EQ(ran, 1);
  // The capsule's rounded ends do not answer.
  shortOne.setEnabled(true);
  // (1, 1) lies in the square corner of the capsule, outside its rounded end.
  click(shortOne, QPointF(1, 1));
  EXPECT_EQ(ran, 1);
}

// ---- RoundIcon and Plus -------------------------------------------------

// Bare and captioned alike: the label is announced and shown as the
// tooltip; only the disc answers, wherever the caption puts it.
TEST(RoundIcon, AnnouncesItsLabelAndAnswersInsideTheCircle) {
  testApp();
  for (const bool captioned : {false, true}) {
    SCOPED_TRACE(captioned ? "captioned" : "bare");
    int ran = 0;
    RoundIcon icon("doc.on.doc", "Copy the link", false, [&] { ++ran; });
    icon.setCaptioned(captioned);
    icon.resize(icon.sizeHint());
    EXPECT_EQ(icon.accessibleName(), QStringLiteral("Copy the link"));
    EXPECT_EQ(icon.toolTip(), QStringLiteral("Copy the link"));
    const QRectF disc = icon.disc();
    // The disc stays 44 by 44 and horizontally centred whether or not a caption widens the widget.
    EXPECT_EQ(disc.size(), QSizeF(44, 44));
    EXPECT_DOUBLE_EQ(disc.center().x(), icon.width() / 2.0);
    if (captioned) {
      const QFontMetricsF caption(Theme::meta());
      EXPECT_GE(icon.width(), caption.horizontalAdvance("Copy the link"));
      EXPECT_GE(icon.height(), 44 + caption.height());
      // Three above the bottom lies on the caption, below the disc.
      click(icon, QPointF(icon.width() / 2.0, icon.height() - 3));  // on the caption
      EXPECT_EQ(ran, 0);
    } else {
      EXPECT_EQ(icon.sizeHint(), QSize(44, 44));
    }
    // (2, 2) from the disc's top-left is about 28 from its centre, outside the 22 radius.
    click(icon, disc.topLeft() + QPointF(2, 2));  // a corner of the frame, outside the circle
    EXPECT_EQ(ran, 0);
    // (22, 40) from the top-left is 18 below the centre, inside the circle.
    click(icon, disc.topLeft() + QPointF(22, 40));
    EXPECT_EQ(ran, 1);
    // Changing the face renames the tooltip too.
    icon.setFace("checkmark", "Copied", true);
    EXPECT_EQ(icon.toolTip(), QStringLiteral("Copied"));
  }
  for (auto scheme : schemes) {
    EXPECT_EQ(RoundIconLook::of(scheme, false).fill, Theme::card(scheme));
    EXPECT_EQ(RoundIconLook::of(scheme, false).edge, Theme::cardEdge(scheme));
    EXPECT_EQ(RoundIconLook::of(scheme, true).fill, Theme::accent(scheme));
  }
}

TEST(Plus, HoverLightensAndEnlargesWithinItsCircle) {
  testApp();
  Motion::SteppedTimeline timeline;
  Plus plus(false, nullptr, timeline);
  plus.resize(plus.sizeHint());
  const auto move = [&](QPointF at) {
    QMouseEvent event(QEvent::MouseMove, at, plus.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&plus, &event);
  };
  EXPECT_FALSE(Plus::hits(QPointF(1, 1)));
  // (22, 43) is 21 below the disc's centre at (22, 22), just inside its edge; (22, 47) is below
  // the frame.
  EXPECT_TRUE(Plus::hits(QPointF(22, 43)));
  EXPECT_FALSE(Plus::hits(QPointF(22, 47)));  // below the frame, in the room for the dip
  move(QPointF(1, 1));
  EXPECT_FALSE(plus.hovered());
  move(QPointF(22, 22));
  EXPECT_TRUE(plus.hovered());
  // Once the hover has eased in, the light lies over the glyph too: the
  // dark scheme's near-black plus is lifted toward white.
  plus.setScheme(ColorScheme::dark);
  timeline.advance(1);
  const QImage picture = plus.grab().toImage();
  const QColor glyph = picture.pixelColor(22, 22);
  const QColor ink = Theme::accentInk(ColorScheme::dark);
  // After the hover has fully eased in, the glyph pixel should be the ink colour mixed 14% toward
  // white, within 3 per channel.
  const QColor lit = mixColour(ink, Qt::white, 0.14);
  EXPECT_NEAR(glyph.red(), lit.red(), 3);
  EXPECT_NEAR(glyph.blue(), lit.blue(), 3);
  // At full hover the disc grows by 6% and the light reaches 0.14 alpha; with no hover there is no
  // light.
  EXPECT_DOUBLE_EQ(PlusLook::scale(1), 1.06);
  EXPECT_NEAR(PlusLook::light(1).alphaF(), 0.14, 1e-3);
  EXPECT_EQ(PlusLook::light(0).alpha(), 0);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&plus, &leave);
  EXPECT_FALSE(plus.hovered());
}

TEST(Plus, BeckonsOnlyWhileShown) {
  testApp();
  Motion::SteppedTimeline timeline;
  Plus plus(true, nullptr, timeline);
  plus.setAttribute(Qt::WA_DontShowOnScreen);
  timeline.advance(10);
  // Ten seconds pass unshown and no spin is started.
  EXPECT_EQ(plus.beckoning().spin().target(), 0);  // not shown yet
  plus.show();
  // Showing starts the 3.5 s rest, after which the first spin targets 360.
  timeline.advance(3.5);
  EXPECT_EQ(plus.beckoning().spin().target(), 360);
  timeline.advance(0.6);  // first dip going down
  plus.hide();
  // Hiding while the dip is going down sends it straight back to 0.
  EXPECT_EQ(plus.beckoning().dip().target(), 0);
  timeline.advance(30);
  // Thirty seconds hidden bring no further beckon, so the spin target stays 360.
  EXPECT_EQ(plus.beckoning().spin().target(), 360);
}

// ---- Mark and Rule ------------------------------------------------------

TEST(Mark, RadiusScalesWithSizeAndTheShadowNeverMovesTheLayout) {
  testApp();
  const struct {
    double size;
    double radius;
  } cases[] = {{104, 23}, {52, 11.5}, {208, 46}, {0, 0}};
  // The radius is size times 23/104, so 52 gives 11.5 and 0 gives 0.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(MarkLook::radius(c.size), c.radius) << c.size;

  Mark shadowed(52, true);
  Mark plain(52, false);
  EXPECT_EQ(shadowed.sizeHint(), plain.sizeHint());
  EXPECT_EQ(shadowed.square(), plain.square());
  EXPECT_EQ(shadowed.square().size(), QSizeF(52, 52));
  // The shadow takes no room in the layout: a sibling under the mark draws
  // it, reaching past the mark on every side.
  EXPECT_EQ(shadowed.sizeHint(), QSize(52, 52));
  {
    QWidget holder;
    holder.setAttribute(Qt::WA_DontShowOnScreen);
    holder.resize(200, 200);
    auto* inside = new Mark(52, true, &holder);
    inside->setGeometry(60, 60, 52, 52);
    holder.show();
    ASSERT_NE(inside->shade(), nullptr);
    // The shade is a sibling sized to reach at least 20 past the mark on every side, leaving the
    // mark's own size free of the shadow.
    EXPECT_TRUE(inside->shade()->geometry().contains(inside->geometry().adjusted(-20, -20, 20, 20)));
    // Earlier in the parent's children means painted first, beneath the mark.
    EXPECT_LT(holder.children().indexOf(const_cast<QWidget*>(inside->shade())), holder.children().indexOf(inside))
        << "drawn under the mark";
  }
  {
    // A row cut to the mark's own height (a header) would cut the shadow
    // with it: the shadow lies in the widget around the row instead, under
    // the row, and follows the row as it moves.
    QWidget holder;
    holder.setAttribute(Qt::WA_DontShowOnScreen);
    holder.resize(300, 300);
    auto* header = new QWidget(&holder);
    header->setGeometry(40, 40, 200, 52);
    auto* below = new QWidget(&holder);
    below->setGeometry(40, 100, 200, 100);
    auto* inside = new Mark(52, true, header);
    inside->setGeometry(0, 0, 52, 52);
    holder.show();
    const QWidget* shade = inside->shade();
    ASSERT_NE(shade, nullptr);
    // The shade belongs to the widget around the header, so the header's 52-high bounds cannot
    // clip it.
    EXPECT_EQ(shade->parentWidget(), &holder);
    EXPECT_TRUE(shade->geometry().contains(QRect(40, 40, 52, 52).adjusted(-20, -20, 20, 20)));
    const QObjectList& order = holder.children();
    EXPECT_LT(order.indexOf(const_cast<QWidget*>(shade)), order.indexOf(header)) << "drawn under the header";
    header->move(40, 60);
    // Moving the header moves the shade with it.
    EXPECT_TRUE(shade->geometry().contains(QRect(40, 60, 52, 52).adjusted(-20, -20, 20, 20)));
    header->hide();
    EXPECT_FALSE(shade->isVisible()) << "it goes with the row";
  }
  // The outline fills the square less its rounded corners.
  const QPointF corner = shadowed.square().topLeft();
  EXPECT_EQ(shadowed.outline().boundingRect(), shadowed.square());
  EXPECT_FALSE(shadowed.outline().contains(corner + QPointF(1, 1)));
  // 11.5 in from the corner is the corner radius at this size, inside the rounded outline, while 1
  // in is cut away.
  EXPECT_TRUE(shadowed.outline().contains(corner + QPointF(11.5, 11.5)));
  EXPECT_TRUE(shadowed.outline().contains(shadowed.square().center()));

  for (auto scheme : schemes) {
    EXPECT_EQ(MarkLook::shadow(scheme, false).color.alpha(), 0);
    EXPECT_EQ(MarkLook::shadow(scheme, true).color, Theme::markShadow(scheme).color);
    // Turning the shadow off clears its colour but keeps its offset.
    EXPECT_EQ(MarkLook::shadow(scheme, false).y, Theme::markShadow(scheme).y);
  }
  // A default mark is 104 wide and shadowed.
  Mark reference;
  EXPECT_EQ(reference.size(), 104);
  EXPECT_TRUE(reference.shadowed());
  EXPECT_FALSE(Mark::art().isNull());
}

TEST(RuleLayout, LinesShareTheRestAndTheWordStaysWhole) {
  const struct {
    const char* name;
    double width;
    double word;
    double line;
  } cases[] = {
      {"wide", 320, 20, 140},
      {"exactly the word and its spacing", 120, 100, 0},
      {"narrower than the word", 50, 100, 0},
  };
  // Each line is (width − word − 2 × 10) / 2, so 320 with a 20 word gives 140. At 120 with a 100
  // word nothing is left, and at 50 the lines stay at zero while the word keeps its width,
  // centred.
  for (const auto& c : cases) {
    const auto layout = RuleLayout::in(c.width, QSizeF(c.word, 14));
    EXPECT_DOUBLE_EQ(layout.leading.width(), c.line) << c.name;
    EXPECT_DOUBLE_EQ(layout.trailing.width(), c.line) << c.name;
    EXPECT_DOUBLE_EQ(layout.word.width(), c.word) << c.name;
    EXPECT_DOUBLE_EQ(layout.word.center().x(), c.width / 2) << c.name;
    EXPECT_DOUBLE_EQ(layout.leading.height(), 1) << c.name;
    if (c.line > 0) {
      EXPECT_DOUBLE_EQ(layout.word.left() - layout.leading.right(), 10) << c.name;
      EXPECT_DOUBLE_EQ(layout.trailing.left() - layout.word.right(), 10) << c.name;
    }
  }
}

TEST(Rule, IsOneAccessibleElementNamedByItsWord) {
  testApp();
  Rule rule("PASSPHRASE");
  EXPECT_EQ(rule.accessibleName(), QStringLiteral("PASSPHRASE"));
  // The rule has no child widgets, so assistive tools meet it as one element.
  EXPECT_TRUE(rule.children().isEmpty());
  EXPECT_GT(rule.minimumSizeHint().width(), 40);
}

// ---- RefusalCard ---------------------------------------------------------

TEST(RefusalCard, CloseAnswersOverThe34PointSquareOnly) {
  testApp();
  int dismissed = 0;
  RefusalCard card("The daemon refused it.", [&] { ++dismissed; });
  card.setAttribute(Qt::WA_DontShowOnScreen);
  card.resize(360, card.heightForWidth(360));
  card.show();
  const auto laid = card.layout(360);
  EXPECT_EQ(laid.close.size(), QSizeF(24, 24));
  // The 24-point close mark answers over a 34-point square centred on it.
  EXPECT_EQ(laid.closeHit.size(), QSizeF(34, 34));
  EXPECT_EQ(laid.closeHit.center(), laid.close.center());
  auto* close = card.closeButton();
  EXPECT_EQ(close->accessibleName(), QStringLiteral("Dismiss"));
  EXPECT_EQ(QRectF(close->geometry()), laid.closeHit);
  // All four corners and the centre of the 34 square each dismiss once.
  for (QPointF at : {QPointF(0, 0), QPointF(33, 0), QPointF(0, 33), QPointF(33, 33), QPointF(17, 17)}) {
    click(*close, at);
  }
  EXPECT_EQ(dismissed, 5);
  // The card does not remove itself.
  EXPECT_TRUE(card.isVisible());
  // Two points above and left of the hit square, on the card itself, does nothing.
  click(card, laid.closeHit.topLeft() - QPointF(2, 2));
  EXPECT_EQ(dismissed, 5);
}

TEST(RefusalCard, LongWordsWrapAndTheSignAndCloseStayOnTop) {
  testApp();
  const QString longWords = QString("The daemon refused it because the config could not be read. ").repeated(6);
  RefusalCard single("Refused.", [] {});
  RefusalCard several(longWords, [] {});
  RefusalCard empty("", [] {});
  const auto one = single.layout(360);
  const auto many = several.layout(360);
  const auto none = empty.layout(360);
  EXPECT_GT(many.height, one.height + 60);
  EXPECT_EQ(many.sign.top(), one.sign.top());
  EXPECT_EQ(many.close.top(), one.close.top());
  // The close button and sign stay at the same tops however long the text grows.
  EXPECT_EQ(many.close.top(), 12);
  EXPECT_EQ(many.sign.top(), 13);
  EXPECT_EQ(many.text.top(), 12);
  // An empty text still leaves room for the sign and the close button.
  EXPECT_GE(none.height, 12 + 24 + 12);
  EXPECT_EQ(none.close, one.close);
  // A long text never runs under the close button.
  EXPECT_LE(many.text.right() + 12 + 8 + 12, many.close.left() + 1e-9);
  // The close button sits 14 in from the right edge of the 360 card.
  EXPECT_EQ(many.close.right(), 360 - 14);
}

TEST(RefusalLook, TintPerScheme) {
  const auto dark = RefusalLook::of(ColorScheme::dark);
  const auto light = RefusalLook::of(ColorScheme::light);
  EXPECT_EQ(dark.fill.rgb(), QColor(0xF8, 0x71, 0x71).rgb());
  EXPECT_NEAR(dark.fill.alphaF(), 0.16, 1e-3);
  // Both schemes draw the border at half alpha.
  EXPECT_NEAR(dark.border.alphaF(), 0.5, 1e-3);
  EXPECT_EQ(light.fill.rgb(), QColor(0xB9, 0x1C, 0x1C).rgb());
  EXPECT_NEAR(light.fill.alphaF(), 0.10, 1e-3);
  EXPECT_NEAR(light.border.alphaF(), 0.5, 1e-3);
}

// ---- Presence views ------------------------------------------------------

TEST(PresenceCard, ShowsAQuarterSecondAfterAnUntakenRequestAndFadesWithIt) {
  testApp();
  Motion::SteppedTimeline timeline;
  Presence::Pending keys(&timeline);
  QWidget pane;
  pane.resize(600, 400);
  PresenceCard card(keys, &pane, timeline);
  PresenceView view(keys, "show the code");
  EXPECT_FALSE(card.showing());
  EXPECT_EQ(card.opacity(), 0);
  // Hidden while it has nothing to show, so it lies over nothing.
  EXPECT_FALSE(card.isVisibleTo(&pane));
  EXPECT_EQ(view.line(), QStringLiteral("Confirm it\u2019s you to show the code."));

  keys.ask("draw a tunnel's code", false, [](auto) {});
  timeline.advance(0.24);
  EXPECT_FALSE(card.showing());
  // The card shows when the request turns unslotted at 0.25 s.
  timeline.advance(0.01);
  EXPECT_TRUE(card.showing());
  EXPECT_TRUE(card.isVisibleTo(&pane));
  // The card words the request's own reason.
  EXPECT_EQ(card.line(), QStringLiteral("Confirm it\u2019s you to draw a tunnel's code."));
  timeline.advance(PresenceCard::fade);
  EXPECT_DOUBLE_EQ(card.opacity(), 1);
  const auto frame = card.cardRect(pane.width());
  // On a 600 pane the card is 300 wide, centred and 44 from the top; a 200 pane gives a 200-wide
  // card.
  EXPECT_EQ(frame.width(), 300);
  EXPECT_EQ(frame.top(), 44);
  EXPECT_EQ(frame.center().x(), 300);
  EXPECT_EQ(card.cardRect(200).width(), 200);

  keys.clear();
  EXPECT_FALSE(card.showing());
  // After the request clears, the card fades out still showing the words it had, and is hidden
  // once the fade ends.
  EXPECT_GT(card.opacity(), 0.5);  // fading out, still naming the action
  EXPECT_EQ(card.line(), QStringLiteral("Confirm it\u2019s you to draw a tunnel's code."));
  EXPECT_TRUE(card.isVisibleTo(&pane));
  timeline.advance(PresenceCard::fade);
  EXPECT_EQ(card.opacity(), 0);
  EXPECT_FALSE(card.isVisibleTo(&pane));
}

}  // namespace

namespace {

TEST(RefusalCard, ComesInAndLeavesOverTheSameMove) {
  testApp();
  Motion::SteppedTimeline timeline;
  int dismissed = 0;
  bool gone = false;
  RefusalCard card(
      "Refused.", [&] { ++dismissed; }, nullptr, timeline);
  card.setAttribute(Qt::WA_DontShowOnScreen);
  card.resize(360, card.heightForWidth(360));
  // A card shown without present() stands fully in place.
  EXPECT_EQ(card.presence(), 1);  // a card that is simply shown stands in place
  card.present();
  EXPECT_EQ(card.presence(), 0);
  timeline.advance(RefusalCard::moveTime / 2);
  // Ease-in-out is half way at half time, so presence is 0.5 at moveTime / 2.
  EXPECT_NEAR(card.presence(), 0.5, 1e-6);  // ease-in-out is half way at half time
  timeline.advance(RefusalCard::moveTime / 2);
  EXPECT_EQ(card.presence(), 1);
  EXPECT_TRUE(card.isVisible());

  card.withdraw([&] { gone = true; });
  // A withdrawing card ignores its close button, so dismissal does not run.
  card.closeButton()->click();  // a leaving card no longer answers
  EXPECT_EQ(dismissed, 0);
  EXPECT_FALSE(gone);
  timeline.advance(RefusalCard::moveTime);
  EXPECT_EQ(card.presence(), 0);
  // The withdraw callback runs only once the move out ends, and the card is then hidden.
  EXPECT_TRUE(gone);
  EXPECT_FALSE(card.isVisible());
}

}  // namespace
