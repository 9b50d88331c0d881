#include "small_views.hpp"

#include "looks.hpp"
#include "visual/blur.hpp"
#include "visual/plate.hpp"
#include "visual/platform.hpp"
#include "visual/shade.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// ---- Mark --------------------------------------------------------------

Mark::Mark(QWidget* parent) : Mark(Theme::markSize, true, parent) {}

Mark::Mark(double size, bool shadowed, QWidget* parent) : QWidget(parent), side(size), hasShadow(shadowed) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Mark::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
  placeShade();
}

const QImage& Mark::art() {
  static const QImage image = PlatformImage::loose(QStringLiteral("appicon")).value_or(QImage());
  return image;
}

QRectF Mark::square() const { return QRectF(0, 0, side, side); }

QPainterPath Mark::outline() const { return continuousRoundedRect(square(), MarkLook::radius(side)); }

QSize Mark::sizeHint() const {
  const int edge = static_cast<int>(std::ceil(side));
  return QSize(edge, edge);
}

bool Mark::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  // The shade follows the mark once made; it is made once there is a
  // parent to hold it.
  if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) placeShade();
  return handled;
}

void Mark::placeShade() {
  if (!hasShadow || !parentWidget()) return;
  if (!shade_) {
    const int room = int(std::ceil(MarkLook::margin));
    // The shadow is cast by the clipped icon: its square, offset down.
    shade_ = new Shade(this, QMargins(room, room, room, room), [this](QPainter& p) {
      const auto shadow = MarkLook::shadow(drawnIn, hasShadow);
      if (shadow.color.alpha() == 0 || art().isNull()) return;
      const QPainterPath shape = outline().translated(0, shadow.y);
      Blur::drawBlurred(p, QRectF(rect()).marginsAdded(QMarginsF(shade_->room())), shadow.radius / 2, [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(shadow.color);
        q.drawPath(shape);
      });
    });
  }
  shade_->update();
}

void Mark::paintArt(QPainter& painter, double size) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.setClipPath(continuousRoundedRect(QRectF(0, 0, size, size), MarkLook::radius(size)));
  if (!art().isNull()) painter.drawImage(QRectF(0, 0, size, size), art());
}

void Mark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintArt(p, side);
}

QPixmap Mark::picture(double size, double scale) {
  const int edge = int(std::ceil(size * scale));
  QPixmap pixmap(edge, edge);
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  paintArt(painter, size);
  return pixmap;
}

// ---- Rule --------------------------------------------------------------

Rule::Rule(const QString& word, QWidget* parent) : QWidget(parent), text(word) {
  setAccessibleName(word);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Rule::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

QFont Rule::font() {
  QFont font = Theme::meta();
  font.setLetterSpacing(QFont::AbsoluteSpacing, RuleLayout::tracking);
  return font;
}

QSizeF Rule::wordSize() const {
  const QFontMetricsF metrics(font());
  return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

QSize Rule::sizeHint() const {
  const QSizeF word = wordSize();
  return QSize(static_cast<int>(std::ceil(word.width() + 2 * RuleLayout::spacing + 40)),
               static_cast<int>(std::ceil(word.height())));
}

QSize Rule::minimumSizeHint() const {
  const QSizeF word = wordSize();
  return QSize(static_cast<int>(std::ceil(word.width())), static_cast<int>(std::ceil(word.height())));
}

void Rule::paintEvent(QPaintEvent*) {
  const QSizeF word = wordSize();
  auto layout = RuleLayout::in(width(), word);
  const double top = (height() - word.height()) / 2;
  QPainter p(this);
  p.translate(0, top);
  p.fillRect(layout.leading, Theme::cardEdge(drawnIn));
  p.fillRect(layout.trailing, Theme::cardEdge(drawnIn));
  p.setFont(font());
  p.setPen(Theme::muted(drawnIn));
  p.drawText(layout.word, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}
