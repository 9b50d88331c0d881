/*
 * Draws a notice over its whole parent: a scrim, then the card scaled about its own centre, with
 * the buttons and close cross placed by hand from `NoticeLook::layout`. A showing starts two
 * tweens read against the shared timeline: `arrived` for the card's scale and `faded` for the
 * opacity. A 16 ms timer re-arranges, re-fades and repaints on each tick until both tweens settle.
 * While the fade runs, an opacity effect carries it to the child buttons; where an ancestor
 * already has an effect, `paintEvent` sets the painter's opacity instead. `setContent` rebuilds
 * the buttons and `setScheme` passes the scheme on to them.
 */
#include "tunnels/notice.hpp"
#include "visual/rest.hpp"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "controls/buttons.hpp"
#include "controls/symbols.hpp"
#include "visual/platform.hpp"
#include "visual/theme.hpp"
#include "visual/surface_paint.hpp"

namespace {

// Shared by `textHeight`'s measuring and `paintEvent`'s drawing, so the height measured is the
// height of the wrapped text drawn.
constexpr int textFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;

// The card's close control: a bold cross in a circle it answers to.
class CloseCross : public QAbstractButton {
 public:
  explicit CloseCross(QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName("Close");
    setCursor(Qt::PointingHandCursor);
    // A square at least 30 wide, or as wide as the platform's touch disc where that is larger.
    const int side = int(std::max(PlatformTouch::disc, 30.0));
    setFixedSize(side, side);
  }
  ColorScheme scheme = ColorScheme::light;

 protected:
  // Only presses inside the circle inscribed in the square count; a press in a corner goes to the
  // notice, which swallows it.
  bool hitButton(const QPoint& pos) const override {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return std::hypot(d.x(), d.y()) <= width() / 2.0;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(p, Symbols::xmark, QRectF(rect()).center(), 12, Symbols::Weight::semibold, Theme::muted(scheme));
  }
};

}  // namespace

Notice::Notice(QString text, std::vector<Act> acts, std::function<void()> dismiss, QWidget* parent,
               Motion::Timeline& timeline)
    : QWidget(parent), timeline(timeline), frames(new QTimer(this)) {
  setObjectName("notice");
  frames->setInterval(16);
  Rest::framesOf(frames, this);
  connect(frames, &QTimer::timeout, this, [this] {
    const double now = this->timeline.now();
    // The tick that finds both tweens settled still runs arrange and fade once more, so their
    // final values land and the veil is removed.
    if (!arrived.running(now) && !faded.running(now)) frames->stop();
    arrange();
    fade();
    update();
  });
  // With no dismiss callback there is no cross and `close` stays null, which `arrange` and
  // `setScheme` check for.
  if (dismiss) {
    auto* cross = new CloseCross(this);
    connect(cross, &QAbstractButton::clicked, this, [dismiss = std::move(dismiss)] { dismiss(); });
    close = cross;
  }
  setContent(std::move(text), std::move(acts));
}

void Notice::setContent(QString text, std::vector<Act> next) {
  words = std::move(text);
  // The old buttons are deleted and a new one is built for every act; `i == 0` makes the first one
  // the filled button.
  for (CTA* cta : ctas) delete cta;
  ctas.clear();
  acts = std::move(next);
  for (std::size_t i = 0; i < acts.size(); ++i) {
    auto* cta = new CTA(acts[i].title, i == 0, acts[i].press, this);
    cta->setScheme(scheme);
    cta->show();
    ctas.push_back(cta);
  }
  // Places the new buttons at once at the current scale, so a showing under way carries on with
  // them.
  arrange();
  update();
}

void Notice::setScheme(ColorScheme value) {
  scheme = value;
  for (CTA* cta : ctas) cta->setScheme(value);
  // `close` is only ever set to a `CloseCross`, so the downcast holds.
  if (close) static_cast<CloseCross*>(close)->scheme = value;
  update();
}

double Notice::scale() const { return arrived.value(timeline.now()); }

double Notice::opacity() const { return faded.value(timeline.now()); }

void Notice::fade() {
  // `veil` is a `QPointer`, so it reads null once the effect is deleted, and the next showing
  // makes a fresh one.
  if (!faded.running(timeline.now())) {
    if (veil) setGraphicsEffect(nullptr);  // deletes it
    return;
  }
  if (!veil) {
    // If any ancestor has an effect, no veil is made; `paintEvent` then fades only what the notice
    // itself paints.
    for (const QWidget* up = parentWidget(); up; up = up->parentWidget())
      if (up->graphicsEffect()) return;
    veil = new QGraphicsOpacityEffect;
    setGraphicsEffect(veil);
  }
  veil->setOpacity(opacity());
}

double Notice::textHeight() const {
  const QFontMetricsF metrics(Theme::tag());
  const double width = NoticeLook::textWidth(this->width());
  // The 1e6 height leaves the text room to wrap to its full height; the result is rounded up to
  // whole points.
  return std::ceil(metrics.boundingRect(QRectF(0, 0, width, 1e6), textFlags, words).height());
}

std::vector<QSizeF> Notice::buttonSizes() const {
  std::vector<QSizeF> sizes;
  for (const CTA* cta : ctas) sizes.emplace_back(cta->sizeHint());
  return sizes;
}

// Worked out afresh on each call from the current size, text and button size hints; nothing is
// cached.
NoticeLook::Card Notice::card() const { return NoticeLook::layout(QSizeF(size()), textHeight(), buttonSizes()); }

QRectF Notice::cardRect() const { return card().card; }

void Notice::arrange() {
  const NoticeLook::Card c = card();
  const double s = scale();
  const QPointF centre = c.card.center();
  // The buttons keep their size and move with the growing card.
  const auto scaled = [&](QPointF at) { return centre + (at - centre) * s; };
  for (std::size_t i = 0; i < ctas.size(); ++i) {
    const QRectF box = c.buttons[i];
    const QPointF middle = scaled(box.center());
    ctas[i]->setGeometry(
        QRect(QPoint(int(std::lround(middle.x() - box.width() / 2)), int(std::lround(middle.y() - box.height() / 2))),
              box.size().toSize()));
  }
  if (close) {
    // The cross's own box sits 6 in from the card's top and right edges; its centre is then pulled
    // toward the card's centre like the buttons.
    const QPointF corner = scaled(c.card.topRight() + QPointF(-6 - close->width() / 2.0, 6 + close->height() / 2.0));
    close->move(int(std::lround(corner.x() - close->width() / 2.0)),
                int(std::lround(corner.y() - close->height() / 2.0)));
  }
}

void Notice::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Keeps the buttons in step with the card, whose centre follows the widget's size.
  arrange();
}

void Notice::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every showing starts small and grows.
  arrived.jump(NoticeLook::startScale);
  // Scale and opacity both start from their initial values and ease out to 1 over `arrival`
  // seconds.
  arrived.set(1, timeline.now(), Motion::Curve::easeOut(NoticeLook::arrival));
  faded.jump(0);
  faded.set(1, timeline.now(), Motion::Curve::easeOut(NoticeLook::arrival));
  frames->start();
  // Arranging and fading now puts the start values in place before the timer's first tick.
  arrange();
  fade();
}

void Notice::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  frames->stop();
  arrived.jump(NoticeLook::startScale);
  faded.jump(0);
  // The fade is no longer running after the jump, so this removes the veil.
  fade();
}

// The scrim takes every click, so nothing behind the notice answers.
void Notice::mousePressEvent(QMouseEvent* event) { event->accept(); }
void Notice::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void Notice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // With a veil, the effect already fades everything, and setting the painter's opacity as well
  // would fade twice.
  if (!veil) p.setOpacity(opacity());
  // Drawn before the scale transform, so the scrim covers the whole widget and does not grow.
  p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, float(NoticeLook::scrimOpacity(scheme))));

  const NoticeLook::Card c = card();
  const double s = scale();
  // Translate, scale, translate back: the card grows about its own centre.
  p.translate(c.card.center());
  p.scale(s, s);
  p.translate(-c.card.center());

  QPainterPath shape;
  shape.addRoundedRect(c.card, Theme::cardRadius, Theme::cardRadius);
  SurfacePaint::shadow(p, shape, QColor::fromRgbF(0, 0, 0, float(NoticeLook::shadowOpacity)), NoticeLook::shadowRadius,
                       QPointF(0, NoticeLook::shadowDrop));
  p.setPen(Qt::NoPen);
  p.setBrush(Theme::solidCard(scheme));
  p.drawPath(shape);
  // The edge lies inside the card's outline.
  QPainterPath edge;
  // The radius shrinks by the same half point, so the edge's corners stay concentric with the
  // fill's.
  edge.addRoundedRect(c.card.adjusted(0.5, 0.5, -0.5, -0.5), Theme::cardRadius - 0.5, Theme::cardRadius - 0.5);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Theme::cardEdge(scheme), 1));
  p.drawPath(edge);

  Symbols::paint(p, Symbols::warningFill, c.symbol.center(), NoticeLook::symbolSize, Symbols::Weight::regular,
                 Theme::warn(scheme));
  p.setFont(Theme::tag());
  p.setPen(Theme::ink(scheme));
  p.drawText(c.text, textFlags, words);
}
