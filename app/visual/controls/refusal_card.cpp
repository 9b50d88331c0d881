#include "refusal_card.hpp"

#include "symbols.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

namespace {

// The sign's box: the filled warning triangle at 15 points.
const QSizeF signBox(17, 15);

// Lays `text` out wrapped to `width`, breaking inside a word only when the
// word is wider than the line; returns the height taken.
double wrap(QTextLayout& layout, double width) {
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  double y = 0;
  for (;;) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(std::max(1.0, width));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

class Close final : public QAbstractButton {
 public:
  Close(ColorScheme* scheme, QWidget* parent) : QAbstractButton(parent), scheme(scheme) {
    setAccessibleName(QStringLiteral("Dismiss"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    Symbols::paint(p, Symbols::xmark, QRectF(rect()).center(), RefusalLook::closeGlyph,
                   Symbols::Weight::semibold, Theme::muted(*scheme));
  }

 private:
  ColorScheme* scheme;
};

}  // namespace

RefusalCard::RefusalCard(const QString& words, std::function<void()> dismissed, QWidget* parent)
    : QWidget(parent), text(words), dismiss(std::move(dismissed)), close(new Close(&drawnIn, this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setAccessibleName(words);
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (dismiss) dismiss();
  });
}

void RefusalCard::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
  close->update();
}

RefusalLook::Layout RefusalCard::layout(double width) const {
  return RefusalLook::layout(width, signBox, [this](double textWidth) {
    QTextLayout laid(text, Theme::cardNote());
    return std::max(wrap(laid, textWidth), QFontMetricsF(Theme::cardNote()).height());
  });
}

int RefusalCard::heightForWidth(int width) const {
  return static_cast<int>(std::ceil(layout(width).height));
}

QSize RefusalCard::sizeHint() const { return QSize(360, heightForWidth(360)); }

QSize RefusalCard::minimumSizeHint() const {
  const auto laid = layout(0);
  return QSize(static_cast<int>(std::ceil(laid.close.right() + RefusalLook::padH)),
               static_cast<int>(std::ceil(laid.height)));
}

void RefusalCard::resizeEvent(QResizeEvent*) {
  close->setGeometry(layout(width()).closeHit.toAlignedRect());
}

void RefusalCard::paintEvent(QPaintEvent*) {
  const auto look = RefusalLook::of(drawnIn);
  const auto laid = layout(width());
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box(0, 0, width(), height());
  QPainterPath shape;
  shape.addRoundedRect(box, Theme::cardRadius, Theme::cardRadius);
  p.fillPath(shape, look.fill);
  QPainterPath edge;
  edge.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), Theme::cardRadius - 0.5, Theme::cardRadius - 0.5);
  p.setPen(QPen(look.border, 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(edge);
  Symbols::paint(p, Symbols::warningFill, laid.sign.center(), RefusalLook::signSize,
                 Symbols::Weight::semibold, Theme::bad(drawnIn));
  QTextLayout text_(text, Theme::cardNote());
  wrap(text_, laid.text.width());
  p.setPen(Theme::ink(drawnIn));
  text_.draw(&p, laid.text.topLeft());
}
