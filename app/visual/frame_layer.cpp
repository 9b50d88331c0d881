#include "visual/frame_layer.hpp"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

#include "visual/mapped_pixels.hpp"

namespace {

// Paints at once whatever waits to be painted in `window`, however its
// repaint was asked for.
void paintPending(QWidget* window) {
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window, &request);
}

// Whether a widget outside `w` lies over what shows of it: siblings later
// in a parent's list lie over the earlier ones, and so do those of every
// parent up to the window. Each parent clips what shows of its children.
bool overlaidFromOutside(const QWidget* w) {
  QRect area = w->rect();
  for (const QWidget* at = w; !at->isWindow(); at = at->parentWidget()) {
    const QWidget* parent = at->parentWidget();
    area = area.translated(at->pos()) & parent->rect();
    if (area.isEmpty()) return false;
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(at)) + 1; i < siblings.size(); ++i) {
      const auto* sibling = qobject_cast<const QWidget*>(siblings[i]);
      if (!sibling || sibling->isWindow() || sibling->isHidden()) continue;
      const QRegion mask = sibling->mask();
      const QRegion there = mask.isEmpty() ? QRegion(sibling->geometry()) : mask.translated(sibling->pos());
      if (there.intersects(area)) return true;
    }
  }
  return false;
}

// A rect of logical points in a picture's pixels at `scale`.
QRect inPixels(const QRect& logical, qreal scale) {
  return {(QPointF(logical.topLeft()) * scale).toPoint(), (QSizeF(logical.size()) * scale).toSize()};
}

// Rows of device pixels the raster engine fills on its own thread (it
// hands taller fills to its pool).
constexpr double band = 64;

}  // namespace

FrameLayer::FrameLayer(std::function<void(QPainter&)> paint, QWidget* parent)
    : QWidget(parent), draw(std::move(paint)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

void FrameLayer::frame() {
  if (!isVisible()) return;
  QWidget* top = window();
  const QWindow* handle = top->windowHandle();
  if (!handle || !handle->isExposed() || overlaid()) {
    update();
    return;
  }
  // What waits is painted first, while this layer still counts as
  // see-through: a change under it repaints it that way and drops the
  // picture, which is then taken again.
  paintPending(top);
  if (under.isNull() && wasted && moved) {
    // What lies under changed between the last two frames and dropped the
    // picture before a second frame drew from it (a scroll, most often): a
    // picture taken now would go the same way, and taking it walks every
    // widget in the window. Painted over what lies there, as any
    // see-through widget is, until it has held still for a frame.
    repaint();
    moved = false;
    return;
  }
  moved = false;
  if (under.isNull()) {
    take();
    // Painting for the picture may itself have asked for repaints.
    paintPending(top);
  }
  if (under.isNull()) {
    update();
    return;
  }
  // Opaque for this one repaint, so Qt paints nothing under it.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  repaint();
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool FrameLayer::overlaid() const { return overlaidFromOutside(this); }

void FrameLayer::take() {
  QWidget* top = window();
  const qreal scale = devicePixelRatioF();
  // Taken anew whenever what lies under changes, and let go with it: in
  // pixels of its own that go back to the system whole; transparent as
  // they come.
  QImage picture = MappedPixels::image((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(scale);
  taking = true;
  top->render(&picture, QPoint(), QRegion(QRect(mapTo(top, QPoint(0, 0)), size())),
              QWidget::DrawWindowBackground | QWidget::DrawChildren);
  taking = false;
  under = std::move(picture);
  uses = 0;
}

void FrameLayer::paintEvent(QPaintEvent*) {
  if (taking) return;
  QPainter painter(this);
  if (testAttribute(Qt::WA_OpaquePaintEvent) && !under.isNull()) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), under);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    ++uses;
  } else {
    // Painted over what lies under it: something there changed.
    if (!under.isNull()) wasted = uses < 2;
    under = QImage();
    moved = true;
  }
  draw(painter);
}

FrameBetween::FrameBetween(QWidget* moving, std::function<const QImage&(qreal scale)> picture)
    : QWidget(moving->parentWidget()), moving(moving), picture(std::move(picture)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(moving->geometry());
  setVisible(moving->isVisible());
  moving->installEventFilter(this);
}

bool FrameBetween::eventFilter(QObject* watched, QEvent* event) {
  if (watched == moving) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize: setGeometry(moving->geometry()); break;
      case QEvent::Show:
        setGeometry(moving->geometry());
        show();
        break;
      case QEvent::Hide: hide(); break;
      default: break;
    }
  }
  return false;
}

bool FrameBetween::composes(const QPaintDevice* device) const {
  if (!isVisible() || !device) return false;
  QBackingStore* store = window()->backingStore();
  const auto* screen = dynamic_cast<const QImage*>(device);
  // Pixels it can read as premultiplied ones.
  return store && device == store->paintDevice() && screen &&
         (screen->format() == QImage::Format_RGB32 || screen->format() == QImage::Format_ARGB32_Premultiplied);
}

bool FrameBetween::keeping() const {
  return !below.isNull() && (visibleRegion() - known).isEmpty() && placed == mapTo(window(), QPoint(0, 0));
}

void FrameBetween::frame() {
  QWidget* top = window();
  const QWindow* handle = top->windowHandle();
  // Widgets added to the parent since come after it: it stands over them
  // again (which repaints its rect once).
  if (isVisible()) {
    const QObjectList& siblings = parentWidget()->children();
    const auto last = std::find_if(siblings.crbegin(), siblings.crend(),
                                   [](const QObject* o) { return o->isWidgetType(); });
    if (last != siblings.crend() && *last != this) raise();
  }
  // Widgets over it from outside its parent (the open panel's close button
  // over the spots) need nothing of a frame: Qt paints them over whatever
  // this widget repaints, as it does over a fresh paint of the rect.
  if (!isVisible() || !handle || !handle->isExposed()) {
    update();
    return;
  }
  // What waits is painted first; it reads the screen afresh.
  paintPending(top);
  if (!keeping()) {
    known = QRegion();
    update();
    return;
  }
  framing = true;
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  repaint();
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  framing = false;
}

void FrameBetween::read(const QImage& screen, QPoint at, const QRegion& fresh) {
  const qreal scale = screen.devicePixelRatio();
  const QSize pixels = (QSizeF(size()) * scale).toSize();
  if (below.size() != pixels) {
    below = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    above = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    below.setDevicePixelRatio(scale);
    above.setDevicePixelRatio(scale);
    below.fill(Qt::transparent);
    above.fill(Qt::transparent);
    known = QRegion();
  }
  if (placed != mapTo(window(), QPoint(0, 0))) known = QRegion();
  placed = mapTo(window(), QPoint(0, 0));
  // The widgets over the moving one, alone, where the screen is fresh.
  {
    QPainter clear(&above);
    clear.setClipRegion(fresh);
    clear.setCompositionMode(QPainter::CompositionMode_Clear);
    clear.fillRect(rect(), Qt::transparent);
  }
  const QObjectList& siblings = parentWidget()->children();
  for (qsizetype i = siblings.indexOf(moving) + 1; i < siblings.size(); ++i) {
    auto* sibling = qobject_cast<QWidget*>(siblings[i]);
    if (!sibling || sibling == this || sibling->isWindow() || sibling->isHidden()) continue;
    const QRegion there = fresh.translated(pos()) & sibling->geometry();
    if (there.isEmpty()) continue;
    // A render places the top left of the region it paints, not of the
    // widget, at the offset given.
    sibling->render(&above, there.boundingRect().topLeft() - pos(), there.translated(-sibling->pos()),
                    QWidget::DrawChildren);
  }
  // The screen there is what lies over the moving widget composed onto
  // what lies under it, and opaque: what is left once `over` is taken
  // away is under × (1 − over's alpha), from which under is worked out
  // (where over is opaque, under never shows and is left black).
  const QRect bounds(QPoint(0, 0), pixels);
  const QPoint from = (QPointF(at) * scale).toPoint();
  for (const QRect& logical : fresh) {
    const QRect area = inPixels(logical, scale) & bounds;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      const int sy = y + from.y();
      if (sy < 0 || sy >= screen.height()) continue;
      const auto* line = reinterpret_cast<const quint32*>(screen.constScanLine(sy));
      const auto* on = reinterpret_cast<const quint32*>(above.constScanLine(y));
      auto* out = reinterpret_cast<quint32*>(below.scanLine(y));
      for (int x = area.left(); x <= area.right(); ++x) {
        const int sx = x + from.x();
        if (sx < 0 || sx >= screen.width()) continue;
        const int keep = 255 - int(on[x] >> 24);
        quint32 value = 0xFF000000u;
        for (int shift = 0; keep > 0 && shift < 24; shift += 8) {
          const int left = std::clamp(int((line[sx] >> shift) & 0xFF) - int((on[x] >> shift) & 0xFF), 0, keep);
          value |= quint32((left * 255 + keep / 2) / keep) << shift;
        }
        out[x] = value;
      }
    }
  }
  known += fresh;
}

void FrameBetween::paintEvent(QPaintEvent* event) {
  QPoint offset;
  QPaintDevice* device = redirected(&offset);
  auto* screen = dynamic_cast<QImage*>(device);
  // A grab or a render: the moving widget painted itself.
  if (!screen || !composes(device)) return;
  const QRegion region = event->region() & rect();
  // Qt has just painted everything here but the moving picture.
  if (!framing) read(*screen, -offset, region);
  if (below.isNull()) return;
  const qreal scale = below.devicePixelRatio();
  const QImage* moved = &picture(scale);
  // The moving widget painted nothing here: its picture is composed, fitted
  // to this widget's pixels if its own rounding differs.
  QImage fitted;
  if (moved->size() != below.size() || moved->format() != QImage::Format_ARGB32_Premultiplied) {
    fitted = moved->convertToFormat(QImage::Format_ARGB32_Premultiplied)
                 .scaled(below.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    moved = &fitted;
  }
  // What lies under, the moving picture over it, and what lies over that:
  // three of the raster engine's own blends, which beat any loop here. In
  // bands of fewer rows than it hands to its threads: a band this small
  // costs less than waking them.
  const QRect bounds = inPixels(region.boundingRect(), scale) & below.rect();
  const QRectF logical(QPointF(bounds.topLeft()) / scale, QSizeF(bounds.size()) / scale);
  const double rows = band / scale;
  QPainter painter(this);
  for (double top = logical.top(); top < logical.bottom(); top += rows) {
    const QRectF strip(logical.left(), top, logical.width(), std::min(rows, logical.bottom() - top));
    const QRectF from(strip.topLeft() * scale, strip.size() * scale);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(strip, below, from);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(strip, *moved, from);
    painter.drawImage(strip, above, from);
  }
}
