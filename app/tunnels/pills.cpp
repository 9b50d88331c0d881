/*
 * Hand-painted pills and exception rows. `PillLabel` measures and paints a capsule, and
 * `ActionPill` wraps one in a button whose size hints and hit area come from the label.
 * `ExceptionRow` paints a dot, a symbol and words, eases the dot between in force and not, and
 * keeps a forget square at its trailing end.
 */
#include "tunnels/pills.hpp"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "controls/symbols.hpp"
#include "tunnels/pill_look.hpp"

namespace {

QSizeF titleSize(const QString& title) {
  const QFontMetricsF metrics(Theme::meta());
  // Measured in the unscaled meta font; `paint` shrinks the font from this width.
  return QSizeF(metrics.horizontalAdvance(title), metrics.height());
}

QPainterPath capsule(const QRectF& rect) {
  QPainterPath path;
  // A radius of half the height makes the ends fully round.
  const double radius = rect.height() / 2;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

}  // namespace

QSize PillLabel::natural() const {
  const QSizeF title = titleSize(this->title);
  const double width = PillLook::padAcross * 2 + PillLook::symbolSize + PillLook::spacing + title.width();
  // A title 60 by 15 gives a width of 20 + 11 + 5 + 60 = 96 and a height of 12 + 15 = 27.
  const double height = PillLook::padDown * 2 + std::max<double>(PillLook::symbolSize, title.height());
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void PillLabel::paint(QPainter& painter, const QRectF& rect, ColorScheme scheme) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor accent = Theme::accent(scheme);
  const QPainterPath shape = capsule(rect);
  // Lit pills are filled with the accent; unlit ones take the card fill and an accent outline at
  // 0.7 alpha, inset by half a point.
  painter.fillPath(shape, lit ? accent : Theme::card(scheme));
  if (!lit) {
    QColor edge = accent;
    edge.setAlphaF(PillLook::outlineOpacity);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(capsule(rect.adjusted(0.5, 0.5, -0.5, -0.5)));
  }
  const QColor ink = lit ? Theme::accentInk(scheme) : accent;

  // The title shrinks to fit, then is cut short at its smallest.
  const QRectF inner = rect.adjusted(PillLook::padAcross, PillLook::padDown, -PillLook::padAcross, -PillLook::padDown);
  // Never negative, so a pill squeezed below its padding and symbol draws no title.
  const double room = std::max(0.0, inner.width() - PillLook::symbolSize - PillLook::spacing);
  const double natural = titleSize(title).width();
  const double scale = PillLook::titleScale(natural, room);
  QFont font = Theme::meta();
  // A natural width of 100 in room 90 gives a scale of 0.9; in room 60 the scale stops at 0.8 and
  // the eliding below cuts the rest.
  font.setPointSizeF(font.pointSizeF() * scale);
  const QFontMetricsF metrics(font);
  const QString shown = metrics.elidedText(title, Qt::ElideRight, room);
  const double contentWidth = PillLook::symbolSize + PillLook::spacing + metrics.horizontalAdvance(shown);
  // Centred as one row; a filling pill keeps its content in the middle.
  const double left = inner.left() + std::max(0.0, (inner.width() - contentWidth) / 2);
  Symbols::paint(painter, symbol, QPointF(left + PillLook::symbolSize / 2, inner.center().y()), PillLook::symbolSize,
                 Symbols::Weight::semibold, ink);
  painter.setFont(font);
  painter.setPen(ink);
  const QRectF titleRect(left + PillLook::symbolSize + PillLook::spacing, inner.top(), room, inner.height());
  painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  painter.restore();
}

ActionPill::ActionPill(PillLabel label, std::function<void()> act, QWidget* parent, Motion::Timeline& timeline)
    : BareButton(
          [this](QPainter& p, const QRectF& r) {
            // Nothing on offer: the pill stays, faded.
            if (!isEnabled()) p.setOpacity(0.45);
            look.paint(p, r, scheme);
          },
          parent, timeline),
      look(std::move(label)),
      act(std::move(act)) {
  setCursor(Qt::PointingHandCursor);
  setLabel(look);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (this->act) this->act();
  });
}

void ActionPill::setLabel(PillLabel label) {
  look = std::move(label);
  if (accessibleName().isEmpty() || accessibleName() == look.title) setAccessibleName(look.title);
  // Filling pills take the row's spare width; the others keep their natural size.
  setSizePolicy(look.fills ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
  updateGeometry();
  update();
}

QSize ActionPill::sizeHint() const { return minimumSizeHint(); }

QSize ActionPill::minimumSizeHint() const {
  const QSize natural = look.natural();
  // A filling pill asks only for a square of its own height and leaves its width to the layout.
  return look.fills ? QSize(natural.height(), natural.height()) : natural;
}

void ActionPill::setScheme(ColorScheme next) {
  scheme = next;
  update();
}

bool ActionPill::hitButton(const QPoint& pos) const {
  // Tests against the rounded shape, so presses outside the round ends miss; the half-point shift
  // tests the pixel's centre.
  return capsule(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

namespace {

// The forget square: the mark drawn in its middle, the whole square answering.
class ForgetSquare : public QAbstractButton {
 public:
  ForgetSquare(QWidget* parent, std::function<ColorScheme()> scheme)
      : QAbstractButton(parent), scheme(std::move(scheme)) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(int(ExceptionLook::disc), int(ExceptionLook::disc));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, Symbols::xmark, QRectF(rect()).center(), ExceptionLook::symbolSize,
                   Symbols::Weight::semibold, Theme::muted(scheme()));
  }

 private:
  std::function<ColorScheme()> scheme;
};

}  // namespace

ExceptionRow::ExceptionRow(PolicyPlace place, bool enforced, std::function<void()> forget, QWidget* parent,
                           Motion::Timeline& timeline)
    : QWidget(parent),
      timeline(timeline),
      place(std::move(place)),
      inForce(enforced),
      forgetting(std::move(forget)),
      level(enforced ? 1 : 0),
      forgetter(new ForgetSquare(this, [this] { return scheme; })),
      frames(this, [this] { return level.running(this->timeline.now()); }) {
  connect(forgetter, &QAbstractButton::clicked, this, [this] {
    if (forgetting) forgetting();
  });
  // Also names the forget square for accessibility.
  setPlace(this->place);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ExceptionRow::setPlace(PolicyPlace next) {
  place = std::move(next);
  forgetter->setAccessibleName(QStringLiteral("Forget ") + QString::fromStdString(place.words));
  update();
}

void ExceptionRow::setEnforced(bool enforced) {
  // Leaves a running ease untouched when nothing changes.
  if (enforced == inForce) return;
  inForce = enforced;
  // Eases `level` toward 1 or 0 over `dotEase` seconds; `kick` restarts the frames.
  level.set(enforced ? 1 : 0, timeline.now(), Motion::Curve::easeOut(ExceptionLook::dotEase));
  frames.kick();
  update();
}

void ExceptionRow::setScheme(ColorScheme next) {
  scheme = next;
  update();
  forgetter->update();
}

QSize ExceptionRow::sizeHint() const {
  const QFontMetricsF metrics(Theme::cardNote());
  // A place whose words are 80 wide gives 4 + 9 + 10 + 12 + 10 + 80 + 8 + 34 = 167.
  const double width = ExceptionLook::leading + ExceptionLook::dot + ExceptionLook::spacing +
                       ExceptionLook::symbolSize + ExceptionLook::spacing +
                       metrics.horizontalAdvance(QString::fromStdString(place.words)) + ExceptionLook::gap +
                       ExceptionLook::disc;
  return QSize(int(std::ceil(width)), int(ExceptionLook::disc));
}

void ExceptionRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The square fills the widget's trailing end, which the host lets reach
  // `-ExceptionLook::trailing` past the content's edge.
  forgetter->move(int(width() - ExceptionLook::disc), 0);
}

void ExceptionRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double t = level.value(timeline.now());
  const double middle = height() / 2.0;
  const QColor accent = Theme::accent(scheme);
  const QColor muted = Theme::muted(scheme);
  const QRectF dot(ExceptionLook::leading, middle - ExceptionLook::dot / 2, ExceptionLook::dot, ExceptionLook::dot);
  // In force: a filled accent disc; not: a hollow muted ring. The ease
  // blends the two.
  QColor fill = accent;
  // `t` blends the two states: at `t = 0.5`, the fill and the ring are each at half alpha.
  fill.setAlphaF(t);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawEllipse(dot);
  QColor ring = muted;
  ring.setAlphaF(1 - t);
  // Inset by half the ring's width, so the stroke stays inside the dot's square.
  const double half = ExceptionLook::ring / 2;
  painter.setPen(QPen(ring, ExceptionLook::ring));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(dot.adjusted(half, half, -half, -half));

  // Muted at `t = 0`, full ink at `t = 1`.
  const QColor ink = mixColour(muted, Theme::ink(scheme), t);
  double x = dot.right() + ExceptionLook::spacing;
  Symbols::paint(painter, QString::fromStdString(place.symbol), QPointF(x + ExceptionLook::symbolSize / 2, middle),
                 ExceptionLook::symbolSize, Symbols::Weight::semibold, ink);
  x += ExceptionLook::symbolSize + ExceptionLook::spacing;
  painter.setFont(Theme::cardNote());
  painter.setPen(ink);
  const double room = std::max(
      0.0, forgetter->x() + (ExceptionLook::disc - ExceptionLook::glyph) / 2 - ExceptionLook::gap - x);
  const QString words =
      QFontMetricsF(Theme::cardNote()).elidedText(QString::fromStdString(place.words), Qt::ElideRight, room);
  painter.drawText(QRectF(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, words);
}
