/*
 * Shared small widgets for the passphrase screen, and its three cards. SymbolView paints a named
 * symbol whose colour and rotation can tween, repainting on a 16 ms timer only while either one
 * runs. TextButton is a BareButton that paints its title in the accent, dimmed by its own ink
 * opacity. CardRow lays out a leading symbol, a title over a wrapped note, and a trailing symbol
 * as one clickable button. ScanCard, PasteCard and ReceivedCard fill CardView's content layout;
 * each draw call takes a look and sets colours, texts, accessible name and enabled state from it,
 * so repeated draws simply reapply the current state.
 */
#include "passphrase/passphrase_cards.hpp"
#include "visual/rest.hpp"

#include "controls/buttons.hpp"
#include "controls/fitted_labels.hpp"
#include "controls/symbols.hpp"
#include "passphrase/tone_colours.hpp"
#include "visual/platform.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

// Starts empty; callers set the text on each draw.
QLabel* wrappingLabel(const QFont& font, QWidget* parent) {
  return WrappedLabel::balanced(QString(), font, Qt::AlignLeft | Qt::AlignTop, parent);
}

// The role is set even when the colour is unchanged. The early return skips setPalette on repeated
// draws with the same colour.
void paintLabel(QLabel* label, const QColor& colour) {
  // Inside a button a label would take the button's text role.
  label->setForegroundRole(QPalette::WindowText);
  QPalette colours = label->palette();
  if (colours.color(QPalette::WindowText) == colour) return;
  colours.setColor(QPalette::WindowText, colour);
  label->setPalette(colours);
}

// ---- SymbolView ----------------------------------------------------------

SymbolView::SymbolView(const QString& name, double size, bool semibold, QWidget* parent, Motion::Timeline& timeline)
    : QWidget(parent), timeline(timeline), name(name), size(size), semibold(semibold) {
  // A 22 symbol gets a 26 px square: ceil(22) + 4.
  const int side = int(std::ceil(size)) + 4;
  setFixedSize(side, side);
  // Presses fall through to the button holding the symbol.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  frames.setInterval(16);
  Rest::framesOf(&frames, this);
  // The timer stops itself once neither the colour nor the turn is moving.
  connect(&frames, &QTimer::timeout, this, [this] {
    update();
    if (!moving()) frames.stop();
  });
}

bool SymbolView::moving() const {
  const double now = timeline.now();
  return ink.running(now) || turning.running(now);
}

void SymbolView::setSymbol(const QString& value) {
  if (value == name) return;
  name = value;
  update();
}

// Without an ease the tween gets a duration of 0. The timer starts only if the change left
// something running.
void SymbolView::setColour(const QColor& colour, std::optional<double> ease) {
  if (colour == ink.target()) return;
  ink.set(colour, timeline.now(), ease.value_or(0), !ease);
  update();
  if (moving()) frames.start();
}

void SymbolView::setTurn(double value, std::optional<double> ease) {
  if (value == turning.target()) return;
  // The turn eases out over the given time, or takes its value at once when no ease is given.
  turning.set(value, timeline.now(), ease ? std::optional(Motion::Curve::easeOut(*ease)) : std::nullopt);
  update();
  if (moving()) frames.start();
}

void SymbolView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPointF centre = QRectF(rect()).center();
  // Moving to the centre before rotating turns the symbol in place rather than about the widget's
  // corner.
  painter.translate(centre);
  painter.rotate(turnNow());
  Symbols::paint(painter, name, QPointF(0, 0), size, semibold ? Symbols::Weight::semibold : Symbols::Weight::regular,
                 colourNow());
}

// ---- TextButton ----------------------------------------------------------

TextButton::TextButton(const QString& title, std::function<void()> act, QWidget* parent, Motion::Timeline& timeline)
    : BareButton(
          [this](QPainter& painter, const QRectF& box) {
            painter.save();
            // Multiplying keeps any opacity the caller's painter already had, so setInk dims on
            // top of it; save and restore keep these settings from reaching later painting.
            painter.setOpacity(painter.opacity() * inkOpacity);
            painter.setFont(Theme::cta());
            painter.setPen(Theme::accent(scheme));
            painter.drawText(box, Qt::AlignCenter, text());
            painter.restore();
          },
          parent, timeline) {
  setText(title);
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  // An empty act makes the click do nothing.
  connect(this, &QAbstractButton::clicked, this, [act = std::move(act)] {
    if (act) act();
  });
}

void TextButton::setScheme(ColorScheme value) {
  scheme = value;
  update();
}

void TextButton::setInk(double opacity) {
  if (opacity == inkOpacity) return;
  inkOpacity = opacity;
  update();
}

QSize TextButton::sizeHint() const {
  const QFontMetrics metrics(Theme::cta());
  // Text width plus 8, at the shared action height.
  return QSize(metrics.horizontalAdvance(text()) + 8, int(Theme::actHeight));
}

// ---- CardRow -------------------------------------------------------------

CardRow::CardRow(const QString& symbol, const QString& trailingSymbol, double trailingSize, bool trailingSemibold,
                 QWidget* parent, Motion::Timeline& timeline)
    : QAbstractButton(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  lead = new SymbolView(symbol, 22, false, this, timeline);
  row->addWidget(lead, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  heading = new QLabel(this);
  heading->setFont(Theme::cardTitle());
  heading->setTextFormat(Qt::PlainText);
  words = wrappingLabel(Theme::cardNote(), this);
  texts->addWidget(heading);
  texts->addWidget(words);
  row->addLayout(texts, 1);
  row->addSpacing(8);
  trail = new SymbolView(trailingSymbol, trailingSize, trailingSemibold, this, timeline);
  row->addWidget(trail, 0, Qt::AlignVCenter);
  // Presses on the texts reach the row's button.
  for (QWidget* child : {static_cast<QWidget*>(heading), static_cast<QWidget*>(words)})
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A button keeps to its hinted height, which counts the note on one
  // line: the row takes the height its wrapped note needs at its width.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setCursor(Qt::PointingHandCursor);
}

// ---- the cards -------------------------------------------------------------

ScanCard::ScanCard(const QString& says, std::function<void()> press, QWidget* parent, Motion::Timeline& timeline)
    : CardView(parent, timeline) {
  button = new CardRow(Symbols::qrcodeViewfinder, Symbols::chevronRight, 14, true, this, timeline);
  button->title()->setText(QStringLiteral("Scan the code"));
  button->note()->setText(says);
  contentLayout()->addWidget(button);
  connect(button, &QAbstractButton::clicked, this, [press = std::move(press)] { press(); });
}

void ScanCard::draw(const PassphraseLook::ScanCard& look, ColorScheme scheme, std::optional<double> ease) {
  setScheme(scheme);
  button->leading()->setColour(Theme::accent(scheme));
  paintLabel(button->title(), Theme::ink(scheme));
  paintLabel(button->note(), Theme::muted(scheme));
  button->trailing()->setColour(Theme::muted(scheme));
  // The chevron points down (90°) when the look says turned, easing when given an ease.
  button->trailing()->setTurn(look.turned ? 90 : 0, ease);
  button->setAccessibleName(look.accessible);
  button->setEnabled(look.enabled);
}

PasteCard::PasteCard(std::function<void()> press, QWidget* parent, Motion::Timeline& timeline, Motion::Access access)
    : CardView(parent, timeline), timeline(timeline) {
  button = new CardRow(Symbols::docOnClipboard, PlatformWords::pressSymbol, 18, false, this, timeline);
  // The trailing symbol fades in and out as a whole, following look.pressSymbol in draw.
  pressing = new Fade(button->trailing(), timeline, access);
  contentLayout()->addWidget(button);
  connect(button, &QAbstractButton::clicked, this, [press = std::move(press)] { press(); });
  frames.setInterval(16);
  Rest::framesOf(&frames, this);
  // Each tick repaints only the title's colour.
  connect(&frames, &QTimer::timeout, this, [this] { paintTitle(); });
}

void PasteCard::paintTitle() {
  paintLabel(button->title(), titleColourNow());
  // Once titleInk settles the timer stops, and paintLabel's early return makes any last call
  // cheap.
  if (!titleInk.running(timeline.now())) frames.stop();
}

void PasteCard::draw(const PassphraseLook::PasteCard& look, ColorScheme scheme, std::optional<double> ease) {
  setScheme(scheme);
  button->leading()->setSymbol(look.icon);
  button->leading()->setColour(toneColour(look.iconTone, scheme), ease);
  button->title()->setText(look.title);
  // The title's colour tweens here rather than in a SymbolView, so paintTitle applies it through
  // the palette.
  titleInk.set(toneColour(look.titleTone, scheme), timeline.now(), ease.value_or(0), !ease);
  paintTitle();
  // The timer runs only while the colour is still moving; without an ease it is set at once.
  if (titleInk.running(timeline.now())) frames.start();
  button->note()->setText(look.note);
  paintLabel(button->note(), Theme::muted(scheme));
  button->trailing()->setColour(Theme::muted(scheme));
  pressing->setPresent(look.pressSymbol, ease);
  button->setAccessibleName(look.accessible);
  button->setEnabled(look.enabled);
}

ReceivedCard::ReceivedCard(std::function<void()> scanAgain, std::function<void()> keepIt, QWidget* parent,
                           Motion::Timeline& timeline)
    : CardView(parent, timeline) {
  auto* column = new QVBoxLayout();
  column->setSpacing(12);
  auto* top = new QHBoxLayout();
  top->setSpacing(14);
  seal = new SymbolView(Symbols::checkmarkSealFill, 22, false, this);
  top->addWidget(seal, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(2);
  heading = new QLabel(QStringLiteral("Code confirmed"), this);
  heading->setFont(Theme::cardTitle());
  note = wrappingLabel(Theme::cardNote(), this);
  texts->addWidget(heading);
  texts->addWidget(note);
  top->addLayout(texts, 1);
  column->addLayout(top);
  idLine = new QLabel(this);
  idLine->setFont(Theme::mono());
  // Under the heading's text, past the seal and the row's spacing.
  idLine->setContentsMargins(seal->width() + top->spacing(), 0, 0, 0);
  column->addWidget(idLine);
  auto* actions = new QHBoxLayout();
  actions->setSpacing(18);
  actions->setContentsMargins(0, 2, 0, 0);
  again = new TextButton(QStringLiteral("Scan again"), std::move(scanAgain), this, timeline);
  actions->addWidget(again);
  actions->addStretch(1);
  keep = new CTA(QStringLiteral("Continue"), true, std::move(keepIt), this);
  actions->addWidget(keep);
  column->addLayout(actions);
  contentLayout()->addLayout(column);
}

// Only the note and id change with the look; the heading keeps its fixed words and is only
// recoloured.
void ReceivedCard::draw(const PassphraseLook::Received& look, ColorScheme scheme) {
  setScheme(scheme);
  seal->setColour(Theme::accent(scheme));
  paintLabel(heading, Theme::ink(scheme));
  note->setText(look.note);
  paintLabel(note, Theme::muted(scheme));
  idLine->setText(look.id);
  paintLabel(idLine, Theme::muted(scheme));
  again->setScheme(scheme);
  keep->setScheme(scheme);
}
