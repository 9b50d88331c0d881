#include "tunnels/blurred.hpp"
#include "visual/rest.hpp"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPaintEngine>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <optional>

#include "visual/blur.hpp"

namespace {

// A picture of the widget under it, blurred; it lies over the widget's
// whole face.
class Cover : public QWidget {
 public:
  explicit Cover(QWidget* parent) : QWidget(parent) {
    setObjectName("blurCover");
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QPixmap picture;
  double radius = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRectF bounds(rect());
    Blur::drawBlurred(p, bounds, radius,
                      [this, bounds](QPainter& under) { under.drawPixmap(bounds, picture, QRectF(picture.rect())); });
  }
};

// The kit's blur as a graphics effect: the widget stays live under it, and
// a radius means one Gaussian deviation, as it does over a picture (Qt's
// own blur effect spreads about a third as far for the same radius).
class GaussianEffect : public QGraphicsEffect {
 public:
  void setRadius(double next) {
    if (next == radius) return;
    radius = next;
    update();
  }
  // While holding, the blurred picture is kept from one paint to the next
  // until dropped, or until the radius or the widget's place changes.
  void setHolding(bool on) {
    holding = on;
    if (!on) {
      kept.reset();
      sharp.reset();
    }
  }
  void drop() {
    sharp.reset();
    if (!kept) return;
    kept.reset();
    update();
  }
  // Paints of the widget, or of what lies over it, drawn from the kept
  // picture since it was taken: none, and nothing in the widget asked to be
  // painted again.
  int drawsSinceTaken() const { return keptDraws; }

 protected:
  void draw(QPainter* painter) override {
    const QRect area = sourceBoundingRect(Qt::DeviceCoordinates).toAlignedRect();
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (holding && kept && kept->area == area && kept->scale == scale && kept->radius == radius) {
      ++keptDraws;
      drawKept(painter);
      return;
    }
    kept.reset();
    keptDraws = 0;
    // As the radius eases in or out, the widget's face is the one taken at
    // the first of its frames: each frame blurs it again at its own radius
    // rather than painting the whole widget anew.
    if (holding && radius > 0 && sharp && sharp->area == area && sharp->scale == scale) {
      const QRectF bounds(area);
      const QImage& face = sharp->face;
      kept = Kept{area, scale, radius,
                  Blur::blurredAnew(bounds, radius, scale, [&](QPainter& p) { p.drawImage(bounds.topLeft(), face); })};
      drawKept(painter);
      return;
    }
    sharp.reset();
    if (holding && radius > 0 && takeFromScreen(painter, area, scale)) return;
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull()) return;
    painter->save();
    painter->setWorldTransform(QTransform());
    const QRectF bounds(offset, QSizeF(source.size()) / source.devicePixelRatio());
    const auto under = [&](QPainter& p) { p.drawPixmap(bounds.topLeft(), source); };
    if (holding && radius > 0) {
      kept = Kept{area, scale, radius, Blur::blurredAnew(bounds, radius, scale, under)};
      if (!kept->layer.image.isNull()) painter->drawImage(kept->layer.at, kept->layer.image);
    } else {
      Blur::drawBlurred(*painter, bounds, radius, under);
    }
    painter->restore();
  }

 private:
  // The kept blur, laid in the device's own pixels where it was taken.
  void drawKept(QPainter* painter) const {
    if (kept->layer.image.isNull()) return;
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawImage(kept->layer.at, kept->layer.image);
    painter->restore();
  }

  // Takes the picture to keep by painting the widget straight onto the
  // window's screen picture and reading it back, then puts back what lay
  // there with the blur over it. A source picture of the widget would be a
  // render, and every render first walks all of the window's widgets, which
  // with hundreds of cards costs more than the paint. Only where the screen
  // is a picture it can read and this paint covers the whole widget: the
  // widget must paint every pixel of its face (as the pane does), for what
  // lies under it is blurred with it.
  //
  // The widget's children paint with painters of their own on the same
  // screen picture, and once they have, this painter draws nothing more in
  // this paint: the result is written into the picture's pixels instead.
  bool takeFromScreen(QPainter* painter, const QRect& area, qreal scale) {
    auto* screen = dynamic_cast<QImage*>(painter->device());
    if (!screen ||
        (screen->format() != QImage::Format_RGB32 && screen->format() != QImage::Format_ARGB32_Premultiplied)) {
      return false;
    }
    const QRect pixels(QPoint(qRound(area.x() * scale), qRound(area.y() * scale)),
                       QSize(qRound(area.width() * scale), qRound(area.height() * scale)));
    if (pixels.isEmpty() || !screen->rect().contains(pixels)) return false;
    const QRegion painting = painter->paintEngine() ? painter->paintEngine()->systemClip() : QRegion();
    if (painting.isEmpty() || !(QRegion(pixels) - painting).isEmpty()) return false;
    QImage shown = screen->copy(pixels);
    drawSource(painter);
    QImage face = screen->copy(pixels).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(scale);
    sharp = Sharp{area, scale, face};
    const QRectF bounds(area);
    kept = Kept{area, scale, radius,
                Blur::blurredAnew(bounds, radius, scale, [&](QPainter& p) { p.drawImage(bounds.topLeft(), face); })};
    // What lay under, with the blur over it, in the screen's own format.
    if (!kept->layer.image.isNull()) {
      shown.setDevicePixelRatio(scale);
      QPainter over(&shown);
      over.drawImage(kept->layer.at - bounds.topLeft(), kept->layer.image);
    }
    // Through the constant view: the screen picture is the one its paint
    // engine draws into, never a copy of it.
    const qsizetype row = qsizetype(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y) {
      auto* line = const_cast<uchar*>(screen->constScanLine(pixels.top() + y)) + qsizetype(pixels.left()) * 4;
      std::memcpy(line, shown.constScanLine(y), std::size_t(row));
    }
    return true;
  }
  struct Kept {
    QRect area;
    qreal scale;
    double radius;
    Blur::Layer layer;
  };
  // The widget's face as its children painted it, unblurred, while held.
  struct Sharp {
    QRect area;
    qreal scale;
    QImage face;
  };
  double radius = 0;
  bool holding = false;
  std::optional<Kept> kept;
  std::optional<Sharp> sharp;
  int keptDraws = 0;
};

}  // namespace

Blurred::Blurred(QWidget* target, Motion::Timeline& timeline, double radius)
    : QObject(target), target(target), timeline(timeline), full(radius), frames(new QTimer(this)) {
  frames->setInterval(16);
  Rest::framesOf(frames, target);
  connect(frames, &QTimer::timeout, this, [this] { frame(); });
  target->installEventFilter(this);
}

Blurred::~Blurred() {
  if (target) target->removeEventFilter(this);
}

double Blurred::radius() const { return tween.value(timeline.now()); }

void Blurred::setOn(bool on) {
  if (on == wanted) return;
  wanted = on;
  tween.set(on ? full : 0, timeline.now(), Motion::Curve::easeOut(NoticeLook::blurEase));
  frames->start();
  frame();
  // Lands at its end on the timeline's own time, whichever screen frame
  // comes after it.
  landing = Rest::after(timeline, NoticeLook::blurEase + 1e-6, target, [this] { frame(); });
}

namespace {

// Whether a widget drawn inside `widget` within `shown` (its own
// coordinates) carries an effect. Hidden widgets, and those wholly outside
// what their parent shows, draw nothing: a long list's cards out of sight
// are passed over without a look inside them.
bool effectDrawnIn(const QWidget* widget, const QRect& shown) {
  for (const QObject* object : widget->children()) {
    if (!object->isWidgetType()) continue;
    const auto* child = static_cast<const QWidget*>(object);
    if (child->isWindow() || child->isHidden()) continue;
    const QRect inChild = shown.intersected(child->geometry()).translated(-child->pos());
    if (inChild.isEmpty()) continue;
    if (child->graphicsEffect() || effectDrawnIn(child, inChild)) return true;
  }
  return false;
}

}  // namespace

bool Blurred::othersNear() const {
  for (const QWidget* up = target; up; up = up->parentWidget()) {
    if (up->graphicsEffect() && up->graphicsEffect() != effect) return true;
  }
  return effectDrawnIn(target, target->rect());
}

void Blurred::setHeld(bool next) {
  held = next;
  if (effect) static_cast<GaussianEffect*>(effect.data())->setHolding(held);
}

void Blurred::refresh() {
  if (effect) {
    static_cast<GaussianEffect*>(effect.data())->drop();
    // A change eases in over a few frames (a card's light, a switch): the
    // held picture is taken once more when they have landed, if anything
    // there was painted since (an ease asks for paints as it goes).
    if (held)
      eased = Rest::after(timeline, eases, target, [this] {
        auto* gaussian = static_cast<GaussianEffect*>(effect.data());
        if (gaussian && gaussian->drawsSinceTaken() > 0) gaussian->drop();
      });
    return;
  }
  if (!cover || !target) return;
  auto* face = static_cast<Cover*>(cover.data());
  face->hide();
  face->picture = target->grab();
  face->show();
  face->raise();
}

void Blurred::frame() {
  if (!target) return;
  const double now = radius();
  if (!tween.running(timeline.now())) frames->stop();
  if (now <= 0 && !wanted) {
    if (effect) target->setGraphicsEffect(nullptr);  // deletes it
    if (cover) delete cover.data();
    return;
  }
  if (!effect && !cover) {
    if (othersNear()) {
      auto* face = new Cover(target);
      face->setGeometry(target->rect());
      cover = face;
      refresh();
    } else {
      auto* gaussian = new GaussianEffect;
      gaussian->setHolding(held);
      effect = gaussian;
      target->setGraphicsEffect(effect);
    }
  }
  if (effect) static_cast<GaussianEffect*>(effect.data())->setRadius(now);
  if (cover) {
    static_cast<Cover*>(cover.data())->radius = now;
    cover->update();
  }
}

bool Blurred::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target && cover && event->type() == QEvent::Resize) {
    cover->setGeometry(target->rect());
    refresh();
  }
  return false;
}
