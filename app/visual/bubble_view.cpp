#include "visual/bubble_view.hpp"
#include "visual/rest.hpp"

#include "visual/access_settings.hpp"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

BubbleView::BubbleView(QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), timeline(timeline), state(timeline), frames(this, [this] {
        const bool busy = state.animating(this->timeline.now());
        if (!busy) arrange();
        return busy;
      }) {
  close = new BareButton([this](QPainter& p, const QRectF& r) { SurfacePaint::closeButton(p, r, scheme); }, this,
                         timeline);
  close->setAccessibleName(QStringLiteral("Close"));
  close->setToolTip(QStringLiteral("Close"));
  close->resize(int(Bubbling::closeSize), int(Bubbling::closeSize));
  close->hide();
  layer = new FrameLayer(
      [this](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(-layer->pos());
        const Shaped s = shape();
        SurfacePaint::bubbleControl(p, s, anchor(s), placement.squeeze, state, this->timeline.now(), control);
      },
      this);
  layer->hide();
  stage = new QWidget(this, Qt::Window);
  stage->setObjectName("bubbleStage");
  stage->setAttribute(Qt::WA_DontShowOnScreen);
  // Sized, so a picture taken on it does not first fit it to its content.
  stage->resize(1, 1);
  dressStage();
  connect(close, &QAbstractButton::clicked, this, [this] {
    setOpen(false);
    emit openRequested(false);
  });
  state.changed = [this] {
    picture = {};
    arrange();
    frames.kick();
    const auto settles = state.settlesAt();
    const double now = this->timeline.now();
    // A microsecond past the end, so rounding in the subtraction cannot land
    // the call a hair before the animations count as done.
    // Arranged again once the panel's glass settles either way: the
    // surface shows once open, and the area that takes clicks shrinks to
    // the panel or the disc.
    const bool moves = surface && settles && *settles > now;
    settling = moves ? Rest::after(this->timeline, *settles - now + 1e-6, this, [this] { arrange(); }) : nullptr;
  };
  AccessSettings::shared().follow(this, [this](Motion::Access access) { setAccess(access); });
}

void BubbleView::follow(QWidget* host, BubbleView* view) {
  connect(view, &BubbleView::takingChanged, host, [host, view](const QRegion& area) {
    if (area == QRegion(view->rect())) {
      host->clearMask();
    } else if (area.isEmpty()) {
      // An empty mask would mean none at all: one pixel outside instead.
      host->setMask(QRegion(-2, -2, 1, 1));
    } else {
      host->setMask(area.translated(view->pos()));
    }
  });
}

void BubbleView::setPlacement(const BubblePlacement& next) {
  // Told again with every status: the same place repaints nothing.
  if (next == placement) return;
  placement = next;
  arrange();
  update();
}

void BubbleView::setOpen(bool open) { state.setOpen(open); }
void BubbleView::setShowing(bool showing) { state.setShowing(showing); }

void BubbleView::setScheme(ColorScheme next) {
  scheme = next;
  picture = {};
  update();
}

void BubbleView::setAccess(Motion::Access access) {
  state.setAccess(access);
  update();
}

void BubbleView::setControl(std::function<void(QPainter&, const QRectF&)> next, QSizeF box) {
  control = std::move(next);
  controlBox = box;
  arrange();
  update();
}

void BubbleView::controlFrame() {
  if (layer->isVisibleTo(this)) {
    layer->frame();
  } else if (const auto area = controlArea()) {
    update(*area);
  } else {
    update();
  }
}

QPointF BubbleView::anchor(const Shaped& s) const {
  const QPointF fraction = BubbleGeometry::anchor(s.origin, size());
  return {fraction.x() * width(), fraction.y() * height()};
}

std::optional<QRect> BubbleView::controlArea() const {
  const double now = timeline.now();
  if (!control || !state.showing() || state.isOpen() || state.animating(now)) return std::nullopt;
  const Shaped s = shape();
  for (const auto& glass : state.layers(s, placement.squeeze, now)) {
    if (glass.control <= 0 || glass.opacity <= 0 || glass.scale <= 0) continue;
    QRectF at(QPointF(0, 0), controlBox.isEmpty() ? s.rect(Beat::resting).size() : controlBox);
    at.moveCenter(glass.rect.center());
    const QPointF a = anchor(s);
    QTransform scaled;
    scaled.translate(a.x(), a.y());
    scaled.scale(glass.scale, glass.scale);
    scaled.translate(-a.x(), -a.y());
    // A little room for the anti-aliased edges.
    return scaled.mapRect(at).toAlignedRect().adjusted(-2, -2, 2, 2);
  }
  return std::nullopt;
}

void BubbleView::setSurface(QWidget* next, int rise) {
  if (surface && surface != next && surface->parentWidget() == stage) surface->setParent(this);
  surface = next;
  surfaceRise = std::clamp(rise, 0, int(Bubbling::band));
  picture = {};
  if (surface) stageSurface(false);
  if (!surface) glass = {};
  arrange();
}

void BubbleView::stageSurface(bool shown) {
  QWidget* holder = shown ? this : stage;
  if (surface->parentWidget() == holder) return;
  // Hidden where it stands first, so the keyboard's focus leaves it as it
  // leaves any widget hidden.
  surface->hide();
  surface->setParent(holder);
}

void BubbleView::surfaceChanged() {
  if (picture.isNull()) return;
  picture = {};
  update();
}

void BubbleView::dressStage() {
  // A surface takes the same colours and font on the stage as here.
  stage->setPalette(palette());
  stage->setFont(font());
}

void BubbleView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) dressStage();
}

QPixmap BubbleView::surfacePicture(const QRect& area) const {
  const qreal ratio = devicePixelRatioF();
  QPixmap taken(area.size() * ratio);
  taken.setDevicePixelRatio(ratio);
  taken.fill(Qt::transparent);
  surface->render(&taken, QPoint(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
  return taken;
}

void BubbleView::setPinned(QWidget* next) {
  pinned = next;
  if (pinned) pinned->setParent(this);
  arrange();
}

QRect BubbleView::surfaceArea(const Shaped& s) const {
  return s.panel.toAlignedRect().adjusted(0, int(Bubbling::band) - surfaceRise, 0, 0);
}

Shaped BubbleView::shape() const { return BubbleGeometry::shape(placement, size()); }

void BubbleView::arrange() {
  const double now = timeline.now();
  const Shaped s = shape();
  const bool present = state.contentPresent(now);
  const bool settledOpen = state.isOpen() && !state.animating(now);
  const QRectF closeBox(s.panel.right() - 16 - Bubbling::closeSize, s.panel.top() + 12, Bubbling::closeSize,
                        Bubbling::closeSize);
  // The resting control goes on its own layer once the disc has settled.
  const auto area = controlArea();
  if (area) layer->setGeometry(*area);
  if (layer->isVisibleTo(this) != bool(area)) {
    layer->setVisible(bool(area));
    // The glass draws the control itself while the layer is away.
    update(layer->geometry());
  }
  if (surface) {
    // Only once the panel has grown is the surface shown; it is painted
    // through the growing window while the glass moves.
    stageSurface(settledOpen);
    surface->setGeometry(surfaceArea(s));
    surface->setVisible(settledOpen);
  }
  close->move(closeBox.topLeft().toPoint());
  close->setVisible(present);
  close->raise();
  if (pinned) {
    pinned->adjustSize();
    pinned->move(int(closeBox.left() - 8 - pinned->width()), int(closeBox.center().y() - pinned->height() / 2.0));
    pinned->setVisible(present);
  }
  setAttribute(Qt::WA_TransparentForMouseEvents, !state.takesClicks());
  // Clicks outside the disc or the panel fall through to the pane below.
  QRegion taking;
  if (state.animating(now)) {
    taking = QRegion(rect());
  } else if (state.isOpen()) {
    // The panel and its shadow's room: the shadow is drawn within the
    // mask, so a mask of the panel alone would cut it square at the
    // panel's edges and show it in the corners behind the glass.
    const QMarginsF room = SurfacePaint::shadowRoom(Bubbling::shadowRadius, QPointF(0, Bubbling::shadowY));
    taking = QRegion(s.panel.marginsAdded(room).toAlignedRect() & rect());
  } else {
    const QRectF disc = s.rect(Beat::resting);
    const double k = BubbleGeometry::squeezeScale(placement.squeeze);
    const QRectF drawn(disc.center() - QPointF(disc.width() * k / 2, disc.height() * k / 2), disc.size() * k);
    taking = QRegion(drawn.toAlignedRect().adjusted(-24, -24, 24, 24), QRegion::Ellipse);
  }
  if (taking == QRegion(rect())) {
    clearMask();
  } else {
    setMask(taking);
  }
  if (!state.takesClicks()) taking = QRegion();
  // The host spans the same area; it takes clicks only where this does, so
  // a click beside the panel reaches whatever lies under the bubble.
  if (taking != taken) {
    taken = taking;
    emit takingChanged(taken);
  }
}

void BubbleView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

void BubbleView::mousePressEvent(QMouseEvent* event) {
  if (state.isOpen()) {
    event->accept();
    // Over the shadow beside the glass: a click outside the panel, which
    // closes it as the tap catcher under the bubble would.
    const Shaped s = shape();
    if (!state.animating(timeline.now()) && !continuousRoundedRect(s.panel, s.corner).contains(event->position())) {
      setOpen(false);
      emit openRequested(false);
    }
    return;
  }
  const Shaped s = shape();
  const QRectF disc = s.rect(Beat::resting);
  const QPointF d = event->position() - disc.center();
  if (std::hypot(d.x(), d.y()) <= disc.width() / 2 * BubbleGeometry::squeezeScale(placement.squeeze)) {
    emit openRequested(true);
    event->accept();
  } else {
    event->ignore();
  }
}

void BubbleView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double now = timeline.now();
  const Shaped s = shape();
  const QPointF anchor = this->anchor(s);
  SurfacePaint::bubble(painter, s, anchor, placement.squeeze, state, now, scheme,
                       layer->isVisibleTo(this) ? nullptr : control, &glass);
  // While the panel grows or shrinks, its band with the close button shows
  // through the growing window.
  if (state.contentPresent(now) && state.animating(now)) {
    const auto window = state.window(s, placement.squeeze, now);
    painter.save();
    painter.setOpacity(std::clamp(window.opacity, 0.0, 1.0));
    painter.translate(anchor);
    painter.scale(window.scale, window.scale);
    painter.translate(-anchor);
    painter.setClipPath(continuousRoundedRect(window.rect, std::max(window.radius, 0.0)));
    if (surface) {
      // The surface widget waits hidden until the panel settles; meanwhile
      // its picture grows in through the window.
      const QRect area = surfaceArea(s);
      if (surface->size() != area.size()) surface->resize(area.size());
      if (picture.isNull() || picture.deviceIndependentSize() != QSizeF(area.size()) ||
          picture.devicePixelRatio() != devicePixelRatioF()) {
        picture = surfacePicture(area);
      }
      painter.drawPixmap(area.topLeft(), picture);
    }
    SurfacePaint::closeButton(painter,
                              QRectF(s.panel.right() - 16 - Bubbling::closeSize, s.panel.top() + 12,
                                     Bubbling::closeSize, Bubbling::closeSize),
                              scheme);
    painter.restore();
  }
}
