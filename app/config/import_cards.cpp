/*
 * Painted widgets for the import panel: a Glyph draws one named symbol at a fixed size, an
 * IconButton draws a symbol as a small pressable button, and a ChoiceCard is a whole-card button
 * with a lead symbol, a title, a wrapped note and an optional trailing symbol. A ChoiceCard keeps
 * the last Look it was given and eases its opacity and its trailing symbol's turn toward new
 * targets, and a timer repaints it for as long as anything moves. Its height follows its width,
 * from the note wrapped by BalancedLines in the room left beside the symbols.
 */
#include "config/import_cards.hpp"

#include "controls/symbols.hpp"
#include "visual/balanced_lines.hpp"
#include "visual/pipe_views.hpp"
#include "visual/platform.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Pixel sizes shared by ChoiceCard's layout, painting and height.
constexpr double padH = 16, padV = 14, spacing = 12, leadFrame = 28, gap = 8, textGap = 2;

QPainterPath roundedCard(const QRectF& box) {
  QPainterPath path;
  path.addRoundedRect(box, Theme::cardRadius, Theme::cardRadius);
  return path;
}

double wrappedHeight(const QFont& font, const QString& text, double width) {
  // An empty note adds no height, and the width never drops below 1.
  if (text.isEmpty()) return 0;
  return BalancedLines(text, font, std::max(1.0, width)).height();
}

}  // namespace

// ---- the glyph -------------------------------------------------------------

Glyph::Glyph(const QString& symbol, double size, bool semibold, double frame, QWidget* parent)
    : QWidget(parent), name(symbol), size(size), semibold(semibold), frame(frame) {
  // Clicks pass through to the button or card beneath. A size of 22 with no frame gives a fixed 22
  // by 24.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

void Glyph::setSymbol(const QString& symbol) {
  // Same symbol: no repaint.
  if (symbol == name) return;
  name = symbol;
  update();
}

void Glyph::setColour(const QColor& value) {
  colour = value;
  update();
}

QSize Glyph::sizeHint() const {
  const int side = int(std::ceil(std::max(size, frame)));
  return QSize(side, int(std::ceil(size)) + 2);
}

void Glyph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  Symbols::paint(p, name, QRectF(rect()).center(), size,
                 semibold ? Symbols::Weight::semibold : Symbols::Weight::regular, colour);
}

// ---- the choice card -------------------------------------------------------

ChoiceCard::ChoiceCard(QWidget* parent, Motion::Timeline& timeline)
    : QAbstractButton(parent), timeline(timeline), frames(new QTimer(this)) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // About 30 frames a second; each tick repaints and stops the timer once nothing moves, while a
  // sparkle keeps it running.
  frames->setInterval(33);
  connect(frames, &QTimer::timeout, this, [this] {
    update();
    if (!moving()) frames->stop();
  });
}

bool ChoiceCard::moving() const {
  const double now = timeline.now();
  return shown.sparkle || opacityLevel.running(now) || turning.running(now);
}

void ChoiceCard::setLook(const Look& look, ColorScheme scheme, Eases eases) {
  // Geometry is updated only when text or the trailing symbol changes, the things that can change
  // the card's height.
  const bool resized = look.title != shown.title || look.note != shown.note || look.trailing != shown.trailing;
  const double now = timeline.now();
  const auto ease = [](std::optional<double> seconds) {
    return seconds ? std::optional(Motion::Curve::easeOut(*seconds)) : std::nullopt;
  };
  // Only a new target restarts an animation, so redraws repeating the same look leave a running
  // ease alone; with no ease given the level is set with no curve.
  if (look.opacity != opacityLevel.target()) opacityLevel.set(look.opacity, now, ease(eases.opacity));
  if (look.turn != turning.target()) turning.set(look.turn, now, ease(eases.turn));
  shown = look;
  drawnIn = scheme;
  setAccessibleDescription(look.note);
  if (moving()) {
    frames->start();
  } else {
    frames->stop();
  }
  if (resized) updateGeometry();
  update();
}

double ChoiceCard::textWidth(double width) const {
  const double trailing = shown.trailing ? shown.trailingSize + 4 : 0;
  // At 440 wide with an 18-point trailing symbol: 440 - 32 - 28 - 12 - (12 + 8 + 22) = 326 for the
  // text.
  return width - 2 * padH - leadFrame - spacing - (shown.trailing ? spacing + gap + trailing : 0);
}

int ChoiceCard::heightForWidth(int width) const {
  const double text = QFontMetricsF(Theme::cardTitle()).height() + textGap +
                      wrappedHeight(Theme::cardNote(), shown.note, textWidth(width));
  // The title's height plus 2 plus the wrapped note, at least the 28 of the lead frame, plus 14
  // above and below.
  return int(std::ceil(2 * padV + std::max(text, leadFrame)));
}

QSize ChoiceCard::sizeHint() const { return QSize(440, heightForWidth(440)); }
QSize ChoiceCard::minimumSizeHint() const { return QSize(240, heightForWidth(240)); }

void ChoiceCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(drawnOpacity());
  // Half a pixel in keeps the 1-pixel outline on whole pixels.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath shape = roundedCard(box);
  p.fillPath(shape, Theme::solidCard(drawnIn));
  if (shown.sparkle) {
    p.save();
    // The sparkle is clipped to the rounded card.
    p.setClipPath(shape);
    PipeSparkle{*shown.sparkle, std::nullopt, 260}.draw(p, QSizeF(size()), timeline.date(), drawnIn, false);
    p.restore();
  }
  p.setPen(QPen(Theme::cardEdge(drawnIn), 1));
  p.drawPath(shape);

  const double middle = height() / 2.0;
  Symbols::paint(p, shown.symbol, QPointF(padH + leadFrame / 2, middle), 22, Symbols::Weight::regular,
                 shown.symbolColour);

  const double left = padH + leadFrame + spacing;
  const double width = textWidth(this->width());
  const double titleHeight = QFontMetricsF(Theme::cardTitle()).height();
  const double noteHeight = wrappedHeight(Theme::cardNote(), shown.note, width);
  // The title and note together are centred on the card's middle.
  double top = middle - (titleHeight + textGap + noteHeight) / 2;
  p.setFont(Theme::cardTitle());
  p.setPen(shown.titleColour);
  p.drawText(QRectF(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             QFontMetricsF(Theme::cardTitle()).elidedText(shown.title, Qt::ElideRight, width));
  top += titleHeight + textGap;
  p.setFont(Theme::cardNote());
  p.setPen(Theme::muted(drawnIn));
  BalancedLines(shown.note, Theme::cardNote(), width).draw(p, QRectF(left, top, width, noteHeight), Qt::AlignLeft);

  if (shown.trailing) {
    // At 440 wide with an 18-point symbol the centre is 440 - 16 - 11 = 413; the symbol is rotated
    // about that point.
    const QPointF centre(this->width() - padH - (shown.trailingSize + 4) / 2, middle);
    p.save();
    p.translate(centre);
    p.rotate(drawnTurn());
    Symbols::paint(p, *shown.trailing, QPointF(0, 0), shown.trailingSize,
                   shown.trailingSemibold ? Symbols::Weight::semibold : Symbols::Weight::regular,
                   Theme::muted(drawnIn));
    p.restore();
  }
}

// ---- the icon button -------------------------------------------------------

IconButton::IconButton(const QString& symbol, const QString& label, QWidget* parent)
    : QAbstractButton(parent), symbol(symbol) {
  setAccessibleName(label);
  setToolTip(label);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(sizeHint());
}

void IconButton::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

QSize IconButton::sizeHint() const {
  // At least 30 pixels square, larger when the platform's touch disc is.
  const int side = int(std::max(PlatformTouch::disc, 30.0));
  return QSize(side, side);
}

void IconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A pressed button draws at 0.6 opacity.
  if (isDown()) p.setOpacity(0.6);
  Symbols::paint(p, symbol, QRectF(rect()).center(), 15, Symbols::Weight::semibold, Theme::muted(drawnIn));
}
