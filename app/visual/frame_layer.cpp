#include "visual/frame_layer.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QWindow>

namespace {

// Paints at once whatever waits to be painted in `window`, however its
// repaint was asked for.
void paintPending(QWidget* window) {
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window, &request);
}

}  // namespace

FrameLayer::FrameLayer(std::function<void(QPainter&)> paint, QWidget* parent) : QWidget(parent), draw(std::move(paint)) {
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

bool FrameLayer::overlaid() const {
  // Siblings later in a parent's list lie over the earlier ones; so do
  // those of every parent up to the window.
  QRect area = rect();
  for (const QWidget* w = this; !w->isWindow(); w = w->parentWidget()) {
    const QWidget* parent = w->parentWidget();
    area.translate(w->pos());
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
      const auto* sibling = qobject_cast<const QWidget*>(siblings[i]);
      if (!sibling || sibling->isWindow() || sibling->isHidden()) continue;
      const QRegion mask = sibling->mask();
      const QRegion there = mask.isEmpty() ? QRegion(sibling->geometry()) : mask.translated(sibling->pos());
      if (there.intersects(area)) return true;
    }
  }
  return false;
}

void FrameLayer::take() {
  QWidget* top = window();
  const qreal scale = devicePixelRatioF();
  QImage picture((QSizeF(size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
  picture.setDevicePixelRatio(scale);
  picture.fill(Qt::transparent);
  taking = true;
  top->render(&picture, QPoint(), QRegion(QRect(mapTo(top, QPoint(0, 0)), size())),
              QWidget::DrawWindowBackground | QWidget::DrawChildren);
  taking = false;
  under = std::move(picture);
}

void FrameLayer::paintEvent(QPaintEvent*) {
  if (taking) return;
  QPainter painter(this);
  if (testAttribute(Qt::WA_OpaquePaintEvent) && !under.isNull()) {
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), under);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  } else {
    // Painted over what lies under it: something there changed.
    under = QImage();
  }
  draw(painter);
}
