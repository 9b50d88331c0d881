#include "refusal_card.hpp"
#include "visual/rest.hpp"


#include "symbols.hpp"
#include "visual/balanced_lines.hpp"
#include "visual/plate.hpp"
#include "visual/scrolling.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The sign's box: the filled warning triangle at 15 points.
const QSizeF signBox(17, 15);

// The close button's hit square. The card paints its glyph, so the glyph
// moves and fades with the card.
class Close final : public QAbstractButton {
 public:
  explicit Close(QWidget* parent) : QAbstractButton(parent) {
    setAccessibleName(QStringLiteral("Dismiss"));
    setFocusPolicy(Qt::TabFocus);
  }

 protected:
  void paintEvent(QPaintEvent*) override {}
};

}  // namespace

RefusalCard::RefusalCard(const QString& words, std::function<void()> dismissed, QWidget* parent,
                         Motion::Timeline& timeline)
    : QWidget(parent),
      text(words),
      dismiss(std::move(dismissed)),
      close(new Close(this)),
      timeline(timeline),
      frames(new QTimer(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Its words and its edge are one thing: a view's edge falls above or
  // below the card, never through it.
  Scrolling::holdWhole(this);
  setAccessibleName(words);
  connect(close, &QAbstractButton::clicked, this, [this] {
    if (dismiss) dismiss();
  });
  frames->setInterval(16);
  Rest::framesOf(frames, this);
  connect(frames, &QTimer::timeout, this, [this] { step(); });
}

void RefusalCard::present() {
  whenGone = nullptr;
  leaving.reset();
  if (isHidden() || shown.target() <= 0) shown.jump(0);
  shown.set(1, timeline.now(), Motion::Curve::easeInOut(moveTime));
  show();
  close->setEnabled(true);
  frames->start();
  update();
}

void RefusalCard::withdraw(std::function<void()> gone) {
  whenGone = std::move(gone);
  close->setEnabled(false);
  shown.set(0, timeline.now(), Motion::Curve::easeInOut(moveTime));
  frames->start();
  // The end of the exit runs on the timeline, not on the frame timer, so it
  // happens even while nothing is painted.
  leaving = Rest::after(timeline, moveTime, this, [this] { step(); });
  update();
}

double RefusalCard::presence() const { return std::clamp(shown.value(timeline.now()), 0.0, 1.0); }

void RefusalCard::step() {
  update();
  if (shown.running(timeline.now())) return;
  frames->stop();
  if (shown.target() > 0) return;
  leaving.reset();
  hide();
  if (auto gone = std::move(whenGone)) {
    whenGone = nullptr;
    gone();
  }
}

void RefusalCard::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

RefusalLook::Layout RefusalCard::layout(double width) const {
  return RefusalLook::layout(width, signBox, [this](double textWidth) {
    return std::max(BalancedLines(text, Theme::cardNote(), textWidth).height(),
                    QFontMetricsF(Theme::cardNote()).height());
  });
}

int RefusalCard::heightForWidth(int width) const { return static_cast<int>(std::ceil(layout(width).height)); }

QSize RefusalCard::sizeHint() const { return QSize(360, heightForWidth(360)); }

QSize RefusalCard::minimumSizeHint() const {
  const auto laid = layout(0);
  return QSize(static_cast<int>(std::ceil(laid.close.right() + RefusalLook::padH)),
               static_cast<int>(std::ceil(laid.height)));
}

void RefusalCard::resizeEvent(QResizeEvent*) { close->setGeometry(layout(width()).closeHit.toAlignedRect()); }

void RefusalCard::paintEvent(QPaintEvent*) {
  const auto look = RefusalLook::of(drawnIn);
  const auto laid = layout(width());
  const double in = presence();
  if (in <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(in);
  p.translate(0, (1 - in) * height());
  const QRectF box(0, 0, width(), height());
  p.fillPath(continuousRoundedRect(box, Theme::cardRadius), look.fill);
  // The border lies inside the outline.
  p.strokePath(continuousRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), Theme::cardRadius - 0.5),
               QPen(look.border, 1));
  Symbols::paint(p, Symbols::warningFill, laid.sign.center(), RefusalLook::signSize, Symbols::Weight::semibold,
                 Theme::bad(drawnIn));
  Symbols::paint(p, Symbols::xmark, laid.close.center(), RefusalLook::closeGlyph, Symbols::Weight::semibold,
                 Theme::muted(drawnIn));
  p.setPen(Theme::ink(drawnIn));
  BalancedLines(text, Theme::cardNote(), laid.text.width()).draw(p, laid.text, Qt::AlignLeft);
}
