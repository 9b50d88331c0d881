/*
 * CopyDisc and CopyCard each own a CopyConfirmation whose change callback redraws them. A click
 * hands a text to the confirmation's press: the disc asks its text function at that moment, the
 * card passes the link it was made with. The disc then swaps its RoundIcon face between the copy
 * symbol and "Copied". The card refreshes its accessible name and runs a 16 ms frame timer that
 * repaints while the confirmation's fade moves. Its height and its painting both come from
 * CopyCardLook::layout at a given width.
 */
#include "controls/copy_buttons.hpp"
#include "visual/rest.hpp"

#include "controls/symbols.hpp"
#include "visual/balanced_lines.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

// The base starts with the idle face's symbol and an empty action; the copy itself runs from the
// clicked connection below.
CopyDisc::CopyDisc(std::function<QString()> text, const QString& label, bool concealed, QWidget* parent,
                   CopyConfirmation::Outside outside)
    : RoundIcon(CopyDiscFace::of(false, label).symbol, label, false, {}, parent),
      text(std::move(text)),
      label(label),
      concealed(concealed),
      state(std::move(outside), [this] { refresh(); }) {
  // A missing text function copies an empty string rather than calling an empty std::function,
  // which would throw.
  connect(this, &QAbstractButton::clicked, this,
          [this] { state.press(this->text ? this->text() : QString(), this->concealed); });
}

// While "Copied" shows, the new label waits: CopyDiscFace::of ignores the label when copied, so it
// appears once the confirmation clears.
void CopyDisc::setLabel(const QString& newLabel) {
  label = newLabel;
  refresh();
}

// Runs from setLabel and from the confirmation on each change of copied.
void CopyDisc::refresh() {
  const CopyDiscFace face = CopyDiscFace::of(state.copied(), label);
  setFace(face.symbol, face.label, face.filled);
}

// The state's callback uses frames, which is set after state. That works only because
// CopyConfirmation's constructor never calls it; it runs first at a press.
CopyCard::CopyCard(const QString& link, const QString& says, bool secret, QWidget* parent,
                   CopyConfirmation::Outside outside)
    : QAbstractButton(parent),
      link(link),
      says(says),
      secret(secret),
      state(std::move(outside),
            [this] {
              setAccessibleName(look().accessible);
              frames->start();
              // The title's words differ between the two faces, so the layout is asked again.
              updateGeometry();
              update();
            }),
      frames(new QTimer(this)) {
  setAccessibleName(look().accessible);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setCursor(Qt::PointingHandCursor);
  // About sixty repaints a second while the cross-fade runs.
  frames->setInterval(16);
  Rest::framesOf(frames, this);
  connect(frames, &QTimer::timeout, this, [this] {
    // Stops once the fade settles, but still paints this last time so the final level of 0 or 1 is
    // drawn.
    if (!state.moving(state.timeline().now())) frames->stop();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] { state.press(this->link, this->secret); });
}

void CopyCard::setScheme(ColorScheme scheme) {
  drawnIn = scheme;
  update();
}

CopyCardLook::Layout CopyCard::laid(double width) const {
  return CopyCardLook::layout(width, look().title, says, Theme::cardTitle(), Theme::cardNote());
}

// Rounded up so a fractional last line is not cut off, for example 61.3 becomes 62.
int CopyCard::heightForWidth(int width) const { return int(std::ceil(laid(width).height)); }

QSize CopyCard::sizeHint() const { return QSize(360, heightForWidth(360)); }

QSize CopyCard::minimumSizeHint() const { return QSize(200, heightForWidth(200)); }

void CopyCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect());
  QPainterPath shape;
  // Inset by half a pixel so the 1-pixel edge is drawn whole inside the widget.
  shape.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), Theme::cardRadius, Theme::cardRadius);
  p.fillPath(shape, Theme::solidCard(drawnIn));
  p.setPen(QPen(Theme::cardEdge(drawnIn), 1));
  p.drawPath(shape);

  const CopyCardLook::Layout at = laid(box.width());
  // The two faces cross-fade as "Copied" comes and goes.
  const double level = state.level(state.timeline().now());
  // At level 0.25 the idle face draws at opacity 0.75 and "Copied" at 0.25; a zero weight is
  // skipped. Each title is drawn in the full text width (at.says), not at.title, which is sized to
  // the current face's title only.
  for (bool copied : {false, true}) {
    const double weight = copied ? level : 1 - level;
    if (weight <= 0) continue;
    const CopyCardLook face = CopyCardLook::of(copied, drawnIn);
    p.setOpacity(weight);
    Symbols::paint(p, face.lead, at.lead.center(), CopyCardLook::leadGlyph, Symbols::Weight::regular, face.leadColour);
    p.setFont(Theme::cardTitle());
    p.setPen(Theme::ink(drawnIn));
    p.drawText(QRectF(at.title.topLeft(), QSizeF(at.says.width(), at.title.height())), Qt::AlignLeft | Qt::AlignVCenter,
               face.title);
  }
  // Reset so the note and the trailing symbol draw fully whichever face shows.
  p.setOpacity(1);
  p.setPen(Theme::muted(drawnIn));
  BalancedLines(says, Theme::cardNote(), at.says.width()).draw(p, at.says, Qt::AlignLeft);
  Symbols::paint(p, CopyCardLook::trail, at.trail.center(), CopyCardLook::trailGlyph, Symbols::Weight::regular,
                 Theme::muted(drawnIn));
}
