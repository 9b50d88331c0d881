#include "tunnels/blurred.hpp"

#include <QEvent>
#include <QGraphicsEffect>
#include <QPainter>
#include <QTimer>
#include <QWidget>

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
    Blur::drawBlurred(p, bounds, radius, [this, bounds](QPainter& under) { under.drawPixmap(bounds, picture, QRectF(picture.rect())); });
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

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull()) return;
    painter->save();
    painter->setWorldTransform(QTransform());
    const double scale = source.devicePixelRatio();
    const QRectF bounds(offset, QSizeF(source.size()) / scale);
    Blur::drawBlurred(*painter, bounds, radius, [&](QPainter& under) { under.drawPixmap(bounds.topLeft(), source); });
    painter->restore();
  }

 private:
  double radius = 0;
};

}  // namespace

Blurred::Blurred(QWidget* target, Motion::Timeline& timeline, double radius)
    : QObject(target), target(target), timeline(timeline), full(radius), frames(new QTimer(this)) {
  frames->setInterval(16);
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
  landing = timeline.after(NoticeLook::blurEase + 1e-6, [this] { frame(); });
}

bool Blurred::othersNear() const {
  for (const QWidget* up = target; up; up = up->parentWidget()) {
    if (up->graphicsEffect() && up->graphicsEffect() != effect) return true;
  }
  for (const QWidget* child : target->findChildren<QWidget*>()) {
    if (child->graphicsEffect()) return true;
  }
  return false;
}

void Blurred::refresh() {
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
      effect = new GaussianEffect;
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
