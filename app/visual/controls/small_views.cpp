#include "small_views.hpp"

#include "looks.hpp"
#include "visual/blur.hpp"
#include "visual/plate.hpp"
#include "visual/platform.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

// ---- Mark --------------------------------------------------------------

Mark::Mark(QWidget* parent) : Mark(Theme::markSize, true, parent) {}

Mark::Mark(double size, bool shadowed, QWidget* parent)
    : QWidget(parent), side(size), hasShadow(shadowed) {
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

namespace {

// The mark's shadow, cast by its clipped square, offset down.
class MarkShade : public QWidget {
 public:
  MarkShade(const Mark* mark, QWidget* parent) : QWidget(parent), mark(mark) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }
  ColorScheme scheme = ColorScheme::light;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!mark) return;
    const auto shadow = MarkLook::shadow(scheme, mark->shadowed());
    if (shadow.color.alpha() == 0 || Mark::art().isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = mark->outline().translated(MarkLook::margin, MarkLook::margin + shadow.y);
    Blur::drawBlurred(p, QRectF(rect()), shadow.radius / 2, [&](QPainter& q) {
      q.setRenderHint(QPainter::Antialiasing);
      q.setPen(Qt::NoPen);
      q.setBrush(shadow.color);
      q.drawPath(shape);
    });
  }

 private:
  QPointer<const Mark> mark;
};

}  // namespace

bool Mark::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  switch (event->type()) {
    case QEvent::ParentChange:
      delete shade_.data();
      placeShade();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
      placeShade();
      break;
    default:
      break;
  }
  return handled;
}

void Mark::placeShade() {
  if (!hasShadow || !parentWidget()) return;
  if (!shade_) shade_ = new MarkShade(this, parentWidget());
  auto* shade = static_cast<MarkShade*>(shade_.data());
  shade->scheme = drawnIn;
  const int room = int(std::ceil(MarkLook::margin));
  shade->setGeometry(geometry().adjusted(-room, -room, room, room));
  shade->setVisible(isVisible());
  if (shade->isVisible()) shade->stackUnder(this);
  shade->update();
}

void Mark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setClipPath(outline());
  if (!art().isNull()) p.drawImage(square(), art());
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
