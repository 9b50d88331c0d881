/*
 * Draws the app's own round buttons: CTA, a capsule whose title shrinks or elides to fit; Plus, a
 * disc that brightens on hover and runs a Beckon loop while shown; and RoundIcon, a disc with a
 * symbol and an optional caption beneath. Each paints from look tables for the scheme handed in by
 * setScheme, and takes clicks only inside its drawn shape. Plus drives its own frame timer,
 * started whenever a hover or beckon move begins and stopped once nothing runs.
 */
#include "buttons.hpp"
#include "visual/rest.hpp"

#include "looks.hpp"
#include "symbols.hpp"
#include "visual/access_settings.hpp"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// A capsule with its stroke kept inside its outline.
QPainterPath capsule(const QRectF& rect) {
  // A radius of half the height makes the short ends full semicircles, so a box wider than tall
  // gives a capsule.
  const double r = rect.height() / 2;
  QPainterPath path;
  path.addRoundedRect(rect, r, r);
  return path;
}

bool insideCircle(const QRectF& box, QPointF pos) {
  const QPointF d = pos - box.center();
  // Half the smaller side, so a non-square box hits only within its inscribed circle; comparing
  // squares avoids a square root.
  const double r = std::min(box.width(), box.height()) / 2;
  return d.x() * d.x() + d.y() * d.y() <= r * r;
}

}  // namespace

// ---- CTA ---------------------------------------------------------------

CTA::CTA(const QString& title, bool filled, std::function<void()> act, QWidget* parent)
    : QAbstractButton(parent), isFilled(filled), act(std::move(act)) {
  setText(title);
  setAccessibleName(title);
  setFont(Theme::cta());
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (this->act) this->act();
  });
}

void CTA::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

QSize CTA::sizeHint() const {
  const QSizeF size = CtaLook::size(QFontMetricsF(Theme::cta()).horizontalAdvance(text()));
  // Width rounded up so the title's advance never loses a fraction of a pixel; height truncated.
  return QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(size.height()));
}

QSize CTA::minimumSizeHint() const {
  // A fixed button never goes below its natural size; a stretched one may shrink to twice the
  // capsule height, and fitTitles then shrinks its title to match.
  if (!isStretched) return sizeHint();
  // Room for the capsule's round ends and a few letters.
  return QSize(int(CtaLook::height * 2), sizeHint().height());
}

void CTA::setStretched(bool value) {
  isStretched = value;
  setSizePolicy(value ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
}

QFont CTA::titleFont(double scale) {
  QFont font = Theme::cta();
  if (scale < 1) font.setPointSizeF(font.pointSizeF() * scale);
  return font;
}

void CTA::fitTitles(const std::vector<CTA*>& buttons) {
  // One scale for the whole group, the smallest any button needs, so the titles of a row stay the
  // same size.
  double scale = 1;
  for (const CTA* button : buttons) {
    const auto wide = [&](double at) { return QFontMetricsF(titleFont(at)).horizontalAdvance(button->text()); };
    // A first estimate from the title's width at full size and the button's width.
    double fits = CtaLook::titleScale(wide(1), button->width());
    // A font is not quite proportional to its size: smaller by steps until
    // the title really stands within the padding.
    while (fits > CtaLook::leastScale && CtaLook::size(wide(fits)).width() > button->width())
      fits = std::max(CtaLook::leastScale, fits - 0.01);
    scale = std::min(scale, fits);
  }
  for (CTA* button : buttons) {
    if (button->scaled == scale) continue;
    button->scaled = scale;
    button->update();
  }
}

bool CTA::hitButton(const QPoint& pos) const { return capsule(QRectF(rect())).contains(QPointF(pos)); }

void CTA::paintEvent(QPaintEvent*) {
  const auto look = CtaLook::of(drawnIn, isFilled, isEnabled());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The capsule keeps the look's height, centred vertically in whatever height the widget has.
  const QRectF box(QPointF(0, (height() - CtaLook::height) / 2), QSizeF(width(), CtaLook::height));
  p.setPen(Qt::NoPen);
  p.setBrush(look.fill);
  p.drawPath(capsule(box));
  if (look.edge.alpha() > 0) {
    // A pen straddles its path, so insetting by half its width keeps the stroke inside the fill's
    // outline.
    const double half = CtaLook::edgeWidth / 2;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(look.edge, CtaLook::edgeWidth));
    p.drawPath(capsule(box.adjusted(half, half, -half, -half)));
  }
  const QFont font = titleFont(scaled);
  p.setFont(font);
  p.setPen(look.text);
  const QFontMetricsF metrics(font);
  const double room = box.width() - CtaLook::height / 2;
  // Text that fits the box is drawn whole; otherwise it is elided to the box's width less half a
  // capsule height, leaving room in the round ends.
  const QString shown = metrics.horizontalAdvance(text()) <= box.width()
                            ? text()
                            : metrics.elidedText(text(), Qt::ElideRight, room);
  p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

// ---- Plus --------------------------------------------------------------

Plus::Plus(QWidget* parent) : Plus(false, parent) {}

Plus::Plus(bool beckons, QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), timeline(timeline), beckons(beckons), beckon(timeline), frames(new QTimer(this)) {
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // About sixty frames a second; the timer runs only while a move is under way.
  frames->setInterval(16);
  Rest::framesOf(frames, this);
  connect(frames, &QTimer::timeout, this, [this] { animateFrames(); });
  // A beckon move starts: repaint, and wake the timer if animateFrames stopped it.
  beckon.changed = [this] {
    update();
    if (!this->frames->isActive()) this->frames->start();
  };
  // Reduced motion becomes stillness, which keys the beckon loop off.
  AccessSettings::shared().follow(this, [this](Motion::Access access) { setStillness(access.reduceMotion); });
}

Plus::~Plus() { beckon.changed = nullptr; }

void Plus::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

void Plus::setBeckons(bool value) {
  beckons = value;
  keyChanged();
}

void Plus::setStillness(bool value) {
  stillness = value;
  keyChanged();
}

void Plus::keyChanged() {
  // A hidden disc starts no loop; showEvent sets it when the disc appears.
  if (isVisible()) beckon.set(beckons, stillness);
}

void Plus::showEvent(QShowEvent*) { beckon.set(beckons, stillness); }

// Hiding ends the loop so nothing moves out of sight; the next show starts a loop afresh,
// beginning with a full rest.
void Plus::hideEvent(QHideEvent*) { beckon.stop(); }

QSize Plus::sizeHint() const {
  // The extra height below the frame leaves room for the disc at the bottom of a dip.
  return QSize(static_cast<int>(frame().width()), static_cast<int>(frame().height() + Beckon::dipDepth));
}

void Plus::setHovered(bool value) {
  if (value == isHovered) return;
  isHovered = value;
  // Hover eases the lit value between 0 and 1; paintEvent reads it on each frame.
  hover.set(value ? 1 : 0, timeline.now(), Motion::Curve::easeOut(PlusLook::hoverTime));
  update();
  if (!frames->isActive()) frames->start();
}

bool Plus::hits(QPointF pos) { return insideCircle(frame(), pos); }

void Plus::mouseMoveEvent(QMouseEvent* event) {
  setHovered(hits(event->position()));
  event->ignore();  // the owner's button takes the pointer too
}

void Plus::leaveEvent(QEvent*) { setHovered(false); }

void Plus::animateFrames() {
  const double now = timeline.now();
  update();
  // The timer stops once hover, spin and dip are all at rest, after one last repaint at their end
  // values.
  if (!hover.running(now) && !beckon.spin().running(now) && !beckon.dip().running(now)) frames->stop();
}

void Plus::paintEvent(QPaintEvent*) {
  const double now = timeline.now();
  const double lit = hover.value(now);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The dip moves everything down first; the origin then goes to the disc's centre so scale and
  // rotation turn about it.
  p.translate(0, beckon.dip().value(now));
  p.translate(frame().center());
  p.scale(PlusLook::scale(lit), PlusLook::scale(lit));
  const double r = PlusLook::disc / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(Theme::accent(drawnIn));
  p.drawEllipse(QPointF(0, 0), r, r);
  p.save();
  // The spin only grows, by 360 per beckon, so only the remainder is drawn: 720 draws as 0.
  p.rotate(std::fmod(beckon.spin().value(now), 360.0));
  Symbols::paint(p, Symbols::plus, QPointF(0, 0), PlusLook::glyph, Symbols::Weight::semibold,
                 Theme::accentInk(drawnIn));
  p.restore();
  // The hover light lies over the glyph as well as the disc.
  if (lit > 0) {
    p.setBrush(PlusLook::light(lit));
    p.drawEllipse(QPointF(0, 0), r, r);
  }
}

// ---- RoundIcon ---------------------------------------------------------

RoundIcon::RoundIcon(const QString& symbol, const QString& label, bool filled, std::function<void()> act,
                     QWidget* parent)
    : QAbstractButton(parent), symbolName(symbol), isFilled(filled), act(std::move(act)) {
  setAccessibleName(label);
  setToolTip(label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (this->act) this->act();
  });
}

void RoundIcon::setCaptioned(bool captioned) {
  hasCaption = captioned;
  updateGeometry();
  update();
}

QRectF RoundIcon::disc() const {
  const double side = RoundIconLook::side;
  // With a caption the widget may be wider than the disc, so the disc is centred horizontally;
  // without one it sits at the left.
  return QRectF(hasCaption ? (width() - side) / 2 : 0, 0, side, side);
}

int RoundIcon::captionedWidth(const QString& caption) {
  // At least the disc's side, otherwise the caption's advance rounded up plus 4 px.
  return std::max(int(RoundIconLook::side),
                  int(std::ceil(QFontMetricsF(Theme::meta()).horizontalAdvance(caption))) + 4);
}

QSize RoundIcon::sizeHint() const {
  const int side = int(RoundIconLook::side);
  if (!hasCaption) return QSize(side, side);
  return QSize(captionedWidth(accessibleName()),
               side + int(std::ceil(RoundIconLook::captionGap + QFontMetricsF(Theme::meta()).height())));
}

void RoundIcon::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

void RoundIcon::setFace(const QString& symbol, const QString& label, bool filled) {
  symbolName = symbol;
  isFilled = filled;
  setAccessibleName(label);
  setToolTip(label);
  // Only a captioned icon's size depends on its label, so only then is a new size hint needed.
  if (hasCaption) updateGeometry();
  update();
}

bool RoundIcon::hitButton(const QPoint& pos) const { return insideCircle(disc(), QPointF(pos)); }

void RoundIcon::paintEvent(QPaintEvent*) {
  const auto look = RoundIconLook::of(drawnIn, isFilled);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = disc();
  p.setPen(Qt::NoPen);
  p.setBrush(look.fill);
  p.drawEllipse(box);
  if (look.edge.alpha() > 0) {
    const double half = RoundIconLook::edgeWidth / 2;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(look.edge, RoundIconLook::edgeWidth));
    p.drawEllipse(box.adjusted(half, half, -half, -half));
  }
  Symbols::paint(p, symbolName, box.center(), RoundIconLook::glyph, Symbols::Weight::semibold, look.symbol);
  if (hasCaption) {
    p.setFont(Theme::meta());
    p.setPen(Theme::muted(drawnIn));
    const QRectF under(0, box.bottom() + RoundIconLook::captionGap, width(), height() - box.bottom());
    p.drawText(under, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, accessibleName());
  }
}
