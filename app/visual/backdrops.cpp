/*
 * Drives per-frame repaints with a 16 ms timer for as long as a busy predicate holds, keeping a
 * Rest::Underway marker while the motion is one that ends by itself. Ground paints a themed
 * vertical gradient with the pipe background over it, blurred while waiting. Its scheme, pipe seed
 * and waiting blur animate through Themed, PipeGround::Fade and GroundLook::Blur, and each change
 * kicks the frame clock. While nothing moves, Ground caches its picture in an image keyed by size,
 * scale, seed, scheme and blur radius. SheetGlass paints a supplied picture blurred under a
 * ground-coloured tint.
 */
#include "visual/backdrops.hpp"

#include "visual/blur.hpp"
#include "visual/rest.hpp"
#include "visual/shade.hpp"

#include <QPainter>

FrameClock::FrameClock(QWidget* view, std::function<bool()> busy, std::function<bool()> ends)
    : view(view), busy(std::move(busy)), ends(std::move(ends)) {
  // 16 ms gives about 60 frames a second.
  timer.setInterval(16);
  connect(&timer, &QTimer::timeout, this, [this] {
    // Repainting before the busy check means the frame after the motion ends is still drawn.
    if (this->view) this->view->update();
    if (!this->busy()) return stop();
    follow();
  });
}

FrameClock::~FrameClock() { stop(); }

// Repaints at once and starts the timer if it is idle; kicking while it ticks only refreshes the
// underway marker.
void FrameClock::kick() {
  if (view) view->update();
  if (!timer.isActive()) timer.start();
  follow();
}

void FrameClock::follow() {
  // When `ends` says the motion goes on for as long as it is wanted, the marker is dropped and the
  // view counts as at rest; otherwise one marker is held while the clock ticks.
  if (ends && !ends()) {
    moving.reset();
  } else if (!moving) {
    moving = Rest::Underway(view);
  }
}

void FrameClock::stop() {
  timer.stop();
  moving.reset();
}

void GroundLook::Blur::setWaiting(bool waiting, double now) {
  // Telling the same state again leaves a running tween alone.
  if (waiting == on) return;
  on = waiting;
  // The tween starts from the current radius, so a reversal midway eases back from where it stood.
  tween.set(waiting ? Theme::groundBlur : 0, now, Motion::Curve::easeOut(blurEase));
}

void GroundLook::paint(QPainter& painter, QSizeF size, const Themed& themed, const PipeGround::Fade& fade, double blur,
                       double now) {
  const QRectF rect(QPointF(0, 0), size);
  QLinearGradient gradient(rect.center().x(), rect.top(), rect.center().x(), rect.bottom());
  gradient.setColorAt(0, themed.colour([](ColorScheme s) { return Theme::groundGradient(s).top; }, now));
  gradient.setColorAt(1, themed.colour([](ColorScheme s) { return Theme::groundGradient(s).bottom; }, now));
  painter.fillRect(rect, gradient);
  // The pipes' ink cross-fades with the gradient.
  const double darkness = themed.darkness(now);
  ::Blur::drawBlurred(painter, rect, blur, [&](QPainter& p) { PipeGround::paint(p, size, fade, darkness, now); });
}

Ground::Ground(QWidget* parent, Motion::Timeline& timeline, PipeSeed& seed)
    : QWidget(parent),
      timeline(timeline),
      themed(ColorScheme::light),
      fade(seed.seed(), ColorScheme::light),
      frames(this, [this] { return busy(); }) {
  // The gradient covers every pixel: what casts a shadow past its own edges
  // draws it on the ground, not under it. (Qt is not told: a blur over the
  // page takes the page's picture differently from a widget it is told
  // paints opaquely.)
  Shade::paintsWhole(this);
  // A new seed starts the fade to the new pipes and starts the frames.
  connect(&seed, &PipeSeed::changed, this, [this](std::uint32_t, std::uint32_t to) {
    fade.seedChanged(to, this->timeline.now());
    frames.kick();
  });
  setScheme(ColorScheme::light);
}

void Ground::setWaiting(bool waiting) {
  // Told again with every status: only a change starts the blur's frames.
  if (waiting == blur.waiting()) return;
  blur.setWaiting(waiting, timeline.now());
  frames.kick();
}

void Ground::setScheme(ColorScheme scheme) {
  const double now = timeline.now();
  // While hidden, the scheme is taken at once: Themed and Fade are built afresh, with the current
  // seed kept.
  if (isVisible()) {
    themed.set(scheme, now);
    fade.schemeChanged(scheme, now);
  } else {
    themed = Themed(scheme);
    fade = PipeGround::Fade(fade.seed(), scheme);
  }
  QPalette p = palette();
  p.setColor(QPalette::Highlight, Theme::accent(scheme));
  setPalette(p);
  frames.kick();
}

bool Ground::busy() const {
  const double now = timeline.now();
  // The same test drives the frame clock and chooses between live painting and the cached picture.
  return themed.running(now) || fade.running(now) || blur.running(now);
}

void Ground::paintEvent(QPaintEvent*) {
  const double now = timeline.now();
  fade.settle(now);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // While anything moves, paint live and drop the key, so the picture is built again once the
  // motion stops.
  if (busy()) {
    stillKey.reset();
    GroundLook::paint(painter, size(), themed, fade, blur.radius(now), now);
    return;
  }
  const StillKey key{size(), devicePixelRatioF(), fade.seed(), themed.scheme(), blur.radius(now)};
  if (stillKey != key) {
    // The image is sized in device pixels, and its device pixel ratio maps it back to the widget's
    // logical size when drawn at (0, 0).
    still = QImage(size() * key.scale, QImage::Format_ARGB32_Premultiplied);
    still.setDevicePixelRatio(key.scale);
    still.fill(Qt::transparent);
    QPainter p(&still);
    p.setRenderHint(QPainter::Antialiasing);
    GroundLook::paint(p, size(), themed, fade, key.blur, now);
    stillKey = key;
  }
  painter.drawImage(QPointF(0, 0), still);
}

QColor SheetGlass::tint(ColorScheme scheme, bool plain) {
  QColor c = Theme::ground(scheme);
  // Plain gives full opacity; otherwise the alpha is 0.82.
  c.setAlphaF(plain ? 1.0f : float(strength));
  return c;
}

void SheetGlass::paint(QPainter& painter, const QRectF& rect, ColorScheme scheme, bool plain, const QImage& behind) {
  // The blur is drawn only when not plain and a picture is given, and it is clipped so it does not
  // spread past `rect`.
  if (!plain && !behind.isNull()) {
    painter.save();
    painter.setClipRect(rect);
    Blur::drawBlurred(painter, rect, blurRadius, [&](QPainter& p) { p.drawImage(rect, behind); });
    painter.restore();
  }
  painter.fillRect(rect, tint(scheme, plain));
}
