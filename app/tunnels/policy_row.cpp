/*
 * Builds the widget for one tunnel's row and keeps it in step with a PolicyRowModel, which holds
 * the entry and what the user is doing in the row. Each change the model reports runs refresh(),
 * which shows, hides, relabels or rebuilds each part. The row is a column: a header (grip, flag,
 * name or name box, note, ended words, switch with its rolling caption), then pills, exceptions,
 * refusal, stopped note, editor and code block. Every part below the header sits behind a Fade.
 * eased() drops the animation under reduced motion, while the row appears, or while it is hidden.
 * An application-wide event filter turns presses and keys into model taps. The row emits opened()
 * for a part that should be brought into sight.
 */
#include "tunnels/policy_row.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "controls/copy_buttons.hpp"
#include "controls/refusal_card.hpp"
#include "controls/small_views.hpp"
#include "tunnels/add_exception_button.hpp"
#include "tunnels/name_field.hpp"
#include "tunnels/pill_look.hpp"
#include "tunnels/pills.hpp"
#include "config/small_switch.hpp"
#include "tunnels/policy_views.hpp"
#include "visual/access_settings.hpp"
#include "visual/bare_button.hpp"
#include "visual/backdrops.hpp"
#include "visual/card_view.hpp"
#include "visual/fade.hpp"
#include "visual/symbol_names.hpp"

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// QLabel draws its text in the palette's WindowText role, so this recolours the text alone.
void colour(QLabel* label, const QColor& colour) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
}

// Plain text format, so that entry words are never read as rich text markup.
QLabel* wrapping(QWidget* parent, const QFont& font, Qt::Alignment alignment) {
  auto* label = new QLabel(parent);
  label->setFont(font);
  label->setWordWrap(true);
  label->setAlignment(alignment);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A hairline in the card edge colour, inset at its leading end and
// `trailing` (negative: reaching past) at its trailing end.
class Divider : public QWidget {
 public:
  // One pixel tall, with an expanding width, so the line spans whatever width the layout gives it.
  Divider(double inset, double trailing, std::function<ColorScheme()> scheme, QWidget* parent)
      : QWidget(parent), inset(inset), trailing(trailing), scheme(std::move(scheme)) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The fill runs from x = inset for width − inset + trailing. For example, width 300, inset 20
    // and trailing 0 fill 280 px, ending flush with the edge.
    painter.fillRect(QRectF(inset, 0, width() - inset + trailing, 1), Theme::cardEdge(scheme()));
  }

 private:
  double inset;
  double trailing;
  std::function<ColorScheme()> scheme;
};

// The ended words as a button: a capsule outline around accent text.
class EndedButton : public BareButton {
 public:
  // The size comes from the words: 12 px of room on each side of their advance, and 6 px above and
  // below a line.
  EndedButton(const QString& words, std::function<void()> act, std::function<ColorScheme()> scheme, QWidget* parent)
      : BareButton([this](QPainter& p, const QRectF& r) { paintLabel(p, r); }, parent),
        words(words),
        scheme(std::move(scheme)) {
    setAccessibleName(words);
    setCursor(Qt::PointingHandCursor);
    const QFontMetricsF metrics(Theme::cardNote());
    // Advances are fractional, so they are rounded up. An advance of 80.3 gives a width of
    // ceil(104.3) = 105.
    setFixedSize(int(std::ceil(metrics.horizontalAdvance(words) + 24)), int(std::ceil(metrics.height() + 12)));
    connect(this, &QAbstractButton::clicked, this, [act = std::move(act)] {
      // Calling an empty std::function would throw std::bad_function_call, so an empty action
      // makes the click do nothing.
      if (act) act();
    });
  }

 private:
  void paintLabel(QPainter& painter, const QRectF& rect) {
    painter.setRenderHint(QPainter::Antialiasing);
    QColor edge = Theme::accent(scheme());
    edge.setAlphaF(0.7);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset puts the 1 px pen on pixel centres inside the rect. A radius of half
    // the height makes the ends round.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    painter.setFont(Theme::cardNote());
    painter.setPen(Theme::accent(scheme()));
    painter.drawText(rect, Qt::AlignCenter, words);
  }

  QString words;
  std::function<ColorScheme()> scheme;
};

}  // namespace

// The name box: the field in a rounded card-coloured box, outlined in the
// accent, or in the refusal colour while a refusal shows; the outline
// turns from one to the other over the ease it is given.
class NameBox : public QWidget {
 public:
  // The frame clock runs only while the refusal blend is moving.
  NameBox(NameField::Owner owner, QWidget* parent, Motion::Timeline& timeline)
      : QWidget(parent),
        field(new NameField(std::move(owner), this)),
        timeline(timeline),
        frames(this, [this] { return refusing.running(this->timeline.now()); }) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->addWidget(field);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setLook(ColorScheme next, bool refusingNow, std::optional<double> ease) {
    scheme = next;
    // Only a flip restarts the blend. Refreshes that keep the same refusal state leave a running
    // blend alone. With no ease, the tween is set without a curve.
    if (refusingNow != refused) {
      refused = refusingNow;
      refusing.set(refused ? 1 : 0, timeline.now(), ease ? std::optional(Motion::Curve::easeOut(*ease)) : std::nullopt);
      // Wakes the frame clock so that repaints follow the blend.
      frames.kick();
    }
    update();
  }
  QColor outline() const {
    // The blend weight runs from 0 (accent) to 1 (refusal colour).
    return mixColour(Theme::accent(scheme), Theme::bad(scheme), refusing.value(timeline.now()));
  }
  NameField* field;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), Theme::wordRadius, Theme::wordRadius);
    painter.fillPath(shape, Theme::card(scheme));
    painter.setPen(QPen(outline(), 1.5));
    // Inset by half the 1.5 pen, with the radius cut by the same amount, so the stroke stays
    // inside the fill and follows its corners.
    const QRectF inner = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.drawRoundedRect(inner, Theme::wordRadius - 0.75, Theme::wordRadius - 0.75);
  }

 private:
  Motion::Timeline& timeline;
  ColorScheme scheme = ColorScheme::light;
  bool refused = false;
  Motion::Tween refusing{0};
  FrameClock frames;
};

// The switch's caption. A new word counts in: it rises from below while
// the old one rises away, each fading, over the ease it comes with.
class RollingCaption : public QLabel {
 public:
  RollingCaption(QWidget* parent, Motion::Timeline& timeline)
      : QLabel(parent), timeline(timeline), frames(this, [this] { return turn.running(this->timeline.now()); }) {}

  // Same text: nothing happens. The roll animates only with an ease and a previous word. Otherwise
  // the turn jumps to 1 and the label paints plainly.
  void roll(const QString& next, std::optional<double> ease) {
    if (next == text()) return;
    if (ease && !text().isEmpty()) {
      was = text();
      wasInk = palette().color(QPalette::WindowText);
      // Jumping to 0 restarts the roll even when one is midway. The outgoing word is the text set
      // last, not what was drawn.
      turn.jump(0);
      turn.set(1, timeline.now(), Motion::Curve::easeOut(*ease));
      frames.kick();
    } else {
      turn.jump(1);
    }
    setText(next);
  }
  // Clamped because the value drives both alpha and offset fractions.
  double progress() const { return std::clamp(turn.value(timeline.now()), 0.0, 1.0); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    const double t = progress();
    // At 1 the roll is over, and QLabel paints as usual.
    if (t >= 1) return QLabel::paintEvent(event);
    QPainter painter(this);
    painter.setFont(font());
    // A little over half a line: far enough to read as counting, near
    // enough to stay within the caption's own room.
    const double rise = QFontMetricsF(font()).height() * 0.6;
    QColor old = wasInk;
    old.setAlphaF(float(old.alphaF() * (1 - t)));
    painter.setPen(old);
    // With a 20 px line the rise is 12. At t = 0.5 the old word sits 6 px up at half its alpha,
    // and the new one 6 px down at half of its own.
    painter.drawText(QRectF(rect()).translated(0, -t * rise), int(alignment()), was);
    QColor ink = palette().color(QPalette::WindowText);
    ink.setAlphaF(float(ink.alphaF() * t));
    painter.setPen(ink);
    painter.drawText(QRectF(rect()).translated(0, (1 - t) * rise), int(alignment()), text());
  }

 private:
  Motion::Timeline& timeline;
  QString was;
  QColor wasInk;
  Motion::Tween turn{1};
  FrameClock frames;
};

// --- PolicyRow.

void PolicyRow::readyCard(CardView& card) {
  // Adds ExceptionLook::trailing to the card's right content margin and keeps the other margins.
  QMargins margins = card.contentLayout()->contentsMargins();
  margins.setRight(margins.right() + int(ExceptionLook::trailing));
  card.contentLayout()->setContentsMargins(margins);
}

// Without an access argument, the shared access settings in force now are used. A given grip view
// is reparented into the row and goes first in the header.
PolicyRow::PolicyRow(PolicyEntry entry, bool startsEditing, QWidget* gripView, QWidget* parent,
                     Motion::Timeline& timeline, std::optional<Motion::Access> access)
    : QWidget(parent),
      timeline(timeline),
      access(access ? *access : AccessSettings::shared().current()),
      state(std::make_unique<PolicyRowModel>(std::move(entry), startsEditing, timeline)),
      grip(gripView) {
  column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(int(spacing));

  // Everything but the exceptions ends `reach` short of the widget's
  // trailing edge: the exceptions' forget squares reach that far past the
  // content.
  const int reach = int(-ExceptionLook::trailing);

  // Header.
  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, reach, 0);
  header->setSpacing(12);
  if (grip) {
    grip->setParent(this);
    header->addWidget(grip);
  }
  auto* nameBlock = new QVBoxLayout;
  nameBlock->setSpacing(2);
  auto* nameLine = new QHBoxLayout;
  nameLine->setSpacing(6);
  flag = new QLabel(this);
  flag->setFont(Theme::sized(QApplication::font(), 22));
  flag->setAccessibleName(QString());
  // A name longer than the row (one long word) ends in "…" rather than
  // being cut at the row's edge.
  name = new OneLineLabel(this);
  name->setFont(Theme::cardTitle());
  nameBox = new NameBox(nameOwner(), this, timeline);
  nameLine->addWidget(flag);
  // The name and the name box both stretch. refresh() shows exactly one of them, so the visible
  // one fills the line.
  nameLine->addWidget(name, 1);
  nameLine->addWidget(nameBox, 1);
  nameBlock->addLayout(nameLine);
  note = new QLabel(this);
  note->setFont(Theme::cardNote());
  note->setTextFormat(Qt::PlainText);
  nameBlock->addWidget(note);
  header->addLayout(nameBlock, 1);
  header->addSpacing(8);

  switchColumn = new QWidget(this);
  auto* switchLayout = new QVBoxLayout(switchColumn);
  switchLayout->setContentsMargins(0, 0, 0, 0);
  switchLayout->setSpacing(2);
  // The switch only tells the model. The redraw comes back through the model's watch and
  // refresh().
  toggle = new SmallSwitch([this](bool on) { state->flipAuto(on); }, switchColumn, timeline);
  caption = new RollingCaption(switchColumn, timeline);
  caption->setFont(Theme::meta());
  caption->setAlignment(Qt::AlignCenter);
  switchLayout->addWidget(toggle, 0, Qt::AlignHCenter);
  switchLayout->addWidget(caption, 0, Qt::AlignHCenter);
  header->addWidget(switchColumn);
  column->addLayout(header);

  // Pills.
  pills = new QWidget(this);
  pillLine = new QHBoxLayout(pills);
  pillLine->setContentsMargins(0, 0, reach, 0);
  pillLine->setSpacing(8);
  // Starts with an empty label. refreshPills() gives it its symbol, words and state.
  edit = new ActionPill(
      {}, [this] { state->editAct(); }, pills, timeline);
  code = new ActionPill(
      {Symbols::qrcode, QStringLiteral("Code"), false, true}, [this] { state->codeAct(); }, pills, timeline);
  pillLine->addWidget(edit, 1);
  pillLine->addWidget(code, 1);
  column->addWidget(pills);

  // Exceptions.
  exceptionBox = new QWidget(this);
  exceptionColumn = new QVBoxLayout(exceptionBox);
  exceptionColumn->setContentsMargins(0, 0, 0, 0);
  exceptionColumn->setSpacing(0);
  column->addWidget(exceptionBox);

  refusalBox = new QWidget(this);
  refusalSlot = new QVBoxLayout(refusalBox);
  refusalSlot->setContentsMargins(0, 0, reach, 0);
  column->addWidget(refusalBox);

  stopped = wrapping(this, Theme::cardNote(), Qt::AlignLeft);
  stopped->setContentsMargins(0, 0, reach, 0);
  column->addWidget(stopped);

  editorBox = new QWidget(this);
  editorSlot = new QVBoxLayout(editorBox);
  editorSlot->setContentsMargins(0, 4, reach, 0);
  column->addWidget(editorBox);

  codeBox = new QWidget(this);
  codeColumn = new QVBoxLayout(codeBox);
  codeColumn->setContentsMargins(0, 4, reach, 0);
  codeColumn->setSpacing(10);
  column->addWidget(codeBox);

  // Each part starts gone; the first refresh puts in, at once, what shows.
  const auto fading = [this](QWidget* part) {
    part->hide();
    return new Fade(part, this->timeline, this->access);
  };
  pillsFade = fading(pills);
  exceptionsFade = fading(exceptionBox);
  refusalFade = fading(refusalBox);
  stoppedFade = fading(stopped);
  editorFade = fading(editorBox);
  codeFade = fading(codeBox);
  // A closed editor goes once it has faded.
  editorFade->onGone([this] {
    if (!going) return;
    going->hide();
    going->deleteLater();
    going = nullptr;
  });

  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Filters every widget's events, so presses on any child are seen before the child handles them.
  // The destructor removes it.
  qApp->installEventFilter(this);
  // Each change the model reports redraws the whole row.
  stateWatch = state->watch([this] { refresh(); });
  refresh();
}

// These deletions run in the destructor body, before the member `state` is destroyed, so a closing
// editor still finds the model alive.
PolicyRow::~PolicyRow() {
  qApp->removeEventFilter(this);
  // The editor may call back into the model while it goes.
  delete editor;
  editor = nullptr;
  delete going;
  going = nullptr;
}

QLabel* PolicyRow::autoCaption() const { return caption; }

// The card is kept while it fades out, but it counts as absent from the moment its fade turns
// toward gone.
RefusalCard* PolicyRow::refusalCard() const { return refusalFade->present() ? refusal : nullptr; }

std::optional<double> PolicyRow::eased(double seconds) const {
  // No ease means the change lands at once. This covers reduced motion, the appear pass in
  // showEvent, and a row not visible.
  if (access.reduceMotion || appearing || !isVisible()) return std::nullopt;
  return seconds;
}

// Code is handled after the switch, so every path returns a fade.
const Fade& PolicyRow::fadeOf(Part part) const {
  switch (part) {
    case Part::pills: return *pillsFade;
    case Part::exceptions: return *exceptionsFade;
    case Part::refusal: return *refusalFade;
    case Part::stopped: return *stoppedFade;
    case Part::editor: return *editorFade;
    case Part::code: break;
  }
  return *codeFade;
}

double PolicyRow::opacity(Part part) const { return fadeOf(part).opacity(); }

QColor PolicyRow::nameOutline() const { return nameBox->outline(); }

double PolicyRow::captionTurn() const { return caption->progress(); }

// A hidden row returns the field whatever the box's state, since visibility can't be judged then.
// A shown row returns null when it shows the plain name.
NameField* PolicyRow::nameField() const { return nameBox->isVisible() || !isVisible() ? nameBox->field : nullptr; }

void PolicyRow::setEntry(PolicyEntry entry) {
  // Shown alike, the row stays as it is drawn; only the views it keeps
  // learn the newer entry (the picker, the places it offers).
  if (!state->take(std::move(entry))) refreshAdding();
}

// False while any part fades either way, while the exception picker pops, while the model is busy,
// or while a closed editor still fades out.
bool PolicyRow::atRest() const {
  for (const Fade* fade : {pillsFade, exceptionsFade, refusalFade, stoppedFade, editorFade, codeFade}) {
    if (fade->fading()) return false;
  }
  if (auto* picker = qobject_cast<AddExceptionButton*>(adding); picker && picker->popping()) return false;
  return state->atRest() && !going;
}

// Only fades heading to gone count. A part fading in does not.
bool PolicyRow::partGoing() const {
  for (const Fade* fade : {pillsFade, exceptionsFade, refusalFade, stoppedFade, editorFade, codeFade}) {
    if (fade->fading() && !fade->present()) return true;
  }
  return false;
}

void PolicyRow::setScheme(ColorScheme next) {
  scheme = next;
  edit->setScheme(next);
  code->setScheme(next);
  toggle->setScheme(next);
  for (ExceptionRow* row : exceptions) row->setScheme(next);
  if (refusal) refusal->setScheme(next);
  // The code block's children are rebuilt by refreshCode() and not kept as members, so they are
  // looked up each time.
  if (auto* rule = codeBox->findChild<Rule*>()) rule->setScheme(next);
  if (auto* copy = codeBox->findChild<CopyCard*>()) copy->setScheme(next);
  if (square) square->setScheme(next);
  if (auto* pill = qobject_cast<ActionPill*>(adding)) pill->setScheme(next);
  schemeEditor(next);
  if (auto* card = codeBox->findChild<CardView*>()) card->setScheme(next);
  recolour();
  update();
}

void PolicyRow::schemeEditor(ColorScheme next) {
  if (auto* shown = qobject_cast<EditorView*>(editor)) shown->setScheme(next);
}

void PolicyRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // What the row opens with on appearing is there at once.
  if (!event->spontaneous()) {
    appearing = true;
    state->appear();
    appearing = false;
  }
}

void PolicyRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The model gets the row's width. The code block's rule width and the model's side read it back.
  state->setWidth(width());
}

bool PolicyRow::eventFilter(QObject* watched, QEvent* event) {
  // A press anywhere in the row, outside the name box, takes its focus; the
  // control pressed still gets the press.
  const auto within = [](QWidget* part, QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    return part && widget && (widget == part || part->isAncestorOf(widget));
  };
  // The event is never consumed (the filter returns false below), so the pressed control still
  // acts. Presses inside the name field are left out, so typing there is not treated as a tap.
  if (event->type() == QEvent::MouseButtonPress && within(this, watched) && !within(nameBox->field, watched)) {
    // A press on the add-exception control is a reach for a new exception.
    if (within(adding, watched)) state->reachAdd();
    else state->tap();
  }
  // Space, Return and Enter on the picker count as a reach for a new exception, just as a press
  // does.
  if (event->type() == QEvent::KeyPress && within(adding, watched)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) state->reachAdd();
  }
  return false;
}

void PolicyRow::recolour() {
  colour(name, Theme::ink(scheme));
  colour(note, Theme::muted(scheme));
  colour(stopped, Theme::bad(scheme));
  const bool on = state->entry().autoOn.value_or(false);
  // The caption is in ink while auto-on is known and on, and muted otherwise, unknown included.
  colour(caption, on ? Theme::ink(scheme) : Theme::muted(scheme));
  toggle->setTint(Theme::accent(scheme));
  if (auto* plain = qobject_cast<QLabel*>(ended)) colour(plain, Theme::muted(scheme));
  if (noCode) colour(noCode, Theme::warn(scheme));
  for (QLabel* label : codeBox->findChildren<QLabel*>(QStringLiteral("codeSays"))) colour(label, Theme::muted(scheme));
  // Refusal turns the name box outline to the refusal colour, eased only when the refusal state
  // flips.
  nameBox->setLook(scheme, state->refused().has_value(), eased(outlineEase));
  // nameOwner() copies the placeholder and colour when it is called, so the field is given a fresh
  // owner on each recolour.
  nameBox->field->refresh(nameOwner());
}

// The label and naming state are read through callbacks each time. The placeholder and colour are
// the values of this call.
NameField::Owner PolicyRow::nameOwner() {
  return {{[this] { return qs(state->label()); }, [this](QString text) { state->type(text.toStdString()); }},
          {[this] { return state->naming(); }, [this](bool naming) { state->setNaming(naming); }},
          qs(state->placeholder()),
          state->refused() ? Theme::bad(scheme) : Theme::ink(scheme),
          [this] { state->commit(); },
          [this](const QString& words) { state->refusePaste(words.toStdString()); }};
}

void PolicyRow::refresh() {
  const PolicyEntry& entry = state->entry();
  flag->setVisible(entry.flag.has_value());
  flag->setText(qs(entry.flag.value_or("")));
  // Set even while the name box shows, so the plain name is current when it shows again.
  name->setFullText(qs(state->plainName()));
  name->setVisible(!state->showsNameBox());
  nameBox->setVisible(state->showsNameBox());
  note->setText(qs(entry.note));
  note->setVisible(state->showsNote());
  switchColumn->setVisible(state->showsSwitch());
  toggle->setOn(entry.autoOn.value_or(false), eased(autoEase));
  caption->roll(entry.autoOn.value_or(false) ? QStringLiteral("automatic") : QStringLiteral("manual"), eased(autoEase));
  refreshEnded();
  refreshPills();
  refreshExceptions();
  refreshRefusal();
  // A note that goes keeps its words while it fades.
  if (state->stopped()) stopped->setText(qs(*state->stopped()));
  stoppedFade->setPresent(state->stopped().has_value(), eased(autoEase));
  refreshEditor();
  refreshCode();
  recolour();
}

void PolicyRow::refreshEnded() {
  const PolicyEntry& entry = state->entry();
  const bool wantsButton = entry.ended && static_cast<bool>(entry.renew);
  const bool hasButton = ended && !qobject_cast<QLabel*>(ended);
  // The widget goes when the entry is no longer ended, or when a button is wanted and a label
  // stands, or the other way round. The same kind is kept as it is.
  if (!entry.ended || wantsButton != hasButton) {
    delete ended;
    ended = nullptr;
  }
  if (!entry.ended || ended) return;
  if (wantsButton) {
    ended = new EndedButton(
        qs(entry.endedWords),
        [this] {
          // renew is checked again at click time, since the entry may have changed since the
          // button was made.
          if (state->entry().renew) state->entry().renew();
        },
        [this] { return scheme; }, this);
  } else {
    auto* plain = new QLabel(qs(entry.endedWords), this);
    plain->setFont(Theme::cardNote());
    ended = plain;
  }
  // Between the spacer and the switch.
  auto* header = static_cast<QHBoxLayout*>(column->itemAt(0)->layout());
  header->insertWidget(header->indexOf(switchColumn), ended);
}

void PolicyRow::refreshPills() {
  const PolicyEntry& entry = state->entry();
  pillsFade->setPresent(state->showsPills(), eased(fadeEase));
  edit->setVisible(state->showsEditPill());
  // The pill's checked state follows whether the editor is open.
  edit->setLabel(PillLabel{qs(entry.editSymbol), QStringLiteral("Edit"), state->editing(), true});
  edit->setAccessibleName(qs(entry.editSays));
  code->setVisible(state->showsCodePill());
  code->setLabel(PillLabel{Symbols::qrcode, QStringLiteral("Code"), state->showingCode(), true});
  // The accessible name says what a press will do.
  code->setAccessibleName(state->showingCode() ? QStringLiteral("Hide code") : QStringLiteral("Show code"));
  refreshAdding();
}

void PolicyRow::refreshAdding() {
  const PolicyEntry& entry = state->entry();
  if (!state->showsAdding()) {
    delete adding;
    adding = nullptr;
    return;
  }
  // The picker offers what the newest policy leaves; kept, so that its
  // menu, a press or its tooltip survives the report that brought it.
  if (adding && entry.adding.update) return entry.adding.update(adding);
  delete adding;
  adding = entry.adding.make();
  // A factory may return no picker, and then none shows.
  if (!adding) return;
  adding->setParent(pills);
  // Expanding width, so it shares the pill line equally with the edit and code pills at stretch 1.
  adding->setSizePolicy(QSizePolicy::Expanding, adding->sizePolicy().verticalPolicy());
  if (auto* pill = qobject_cast<ActionPill*>(adding)) pill->setScheme(scheme);
  pillLine->addWidget(adding, 1);
  adding->show();
}

void PolicyRow::refreshExceptions() {
  const PolicyEntry& entry = state->entry();
  // Read before the early returns, so each refresh takes it whether or not the list is rebuilt.
  const std::optional<std::string> added = state->takeAdded();
  // Going, the exceptions keep what they showed while they fade.
  exceptionsFade->setPresent(state->showsExceptions(), eased(fadeEase));
  if (!state->showsExceptions()) return;
  // Unchanged places: the rows stay. The forget actions are bound again because they capture each
  // place by value from the newest entry.
  if (entry.except == shownPlaces && entry.here == shownHere && !exceptions.empty()) {
    // Same places: only the actions and the dots move.
    for (std::size_t i = 0; i < exceptions.size(); ++i) {
      exceptions[i]->setForget([this, place = entry.except[i]] { state->entry().forget(place); });
      exceptions[i]->setEnforced(state->enforced(entry.except[i]));
    }
    return;
  }
  // Keyed by the place's id, so a place that stays keeps its row and dot.
  std::map<std::string, ExceptionRow*> kept;
  for (ExceptionRow* row : exceptions) kept[row->property("placeId").toString().toStdString()] = row;
  // Clears the layout. Dividers are deleted. Exception rows only leave the layout, so they can be
  // reused below or deleted at the end.
  while (QLayoutItem* item = exceptionColumn->takeAt(0)) {
    if (item->widget() && !qobject_cast<ExceptionRow*>(item->widget())) delete item->widget();
    delete item;
  }
  std::vector<ExceptionRow*> next;
  ExceptionRow* fresh = nullptr;
  // A full-width divider above the list and an inset one between rows, none after the last. Three
  // places give three dividers.
  exceptionColumn->addWidget(new Divider(
      0, ExceptionLook::trailing, [this] { return scheme; }, exceptionBox));
  for (std::size_t i = 0; i < entry.except.size(); ++i) {
    const PolicyPlace& place = entry.except[i];
    ExceptionRow* row = nullptr;
    if (auto found = kept.find(place.id); found != kept.end()) {
      row = found->second;
      kept.erase(found);
      row->setPlace(place);
      row->setEnforced(state->enforced(place));
    } else {
      row = new ExceptionRow(place, state->enforced(place), {}, exceptionBox, timeline);
      row->setProperty("placeId", qs(place.id));
      row->setScheme(scheme);
      // Only a row built in this pass can be the fresh one. A kept row whose id matches never
      // counts.
      if (added == place.id) fresh = row;
    }
    row->setForget([this, place] { state->entry().forget(place); });
    exceptionColumn->addWidget(row);
    row->show();
    next.push_back(row);
    if (i + 1 < entry.except.size()) {
      exceptionColumn->addWidget(new Divider(
          20, ExceptionLook::trailing, [this] { return scheme; }, exceptionBox));
    }
  }
  // Rows whose place left the entry.
  for (auto& [id, row] : kept) delete row;
  exceptions = std::move(next);
  shownPlaces = entry.except;
  shownHere = entry.here;
  // The exception the user just added shows whole, as an opened editor does.
  if (fresh) emit opened(fresh);
}

void PolicyRow::refreshRefusal() {
  // A refusal that goes keeps its card, words and all, while it fades.
  const std::optional<std::string>& words = state->refused();
  // A card is rebuilt only for new words. When the words go, the card stays for its fade.
  if (words && (!refusal || refusal->words() != qs(*words))) {
    delete refusal;
    refusal = new RefusalCard(
        qs(*words), [this] { state->dismiss(); }, refusalBox, timeline);
    refusal->setScheme(scheme);
    refusalSlot->addWidget(refusal);
    refusal->show();
  }
  refusalFade->setPresent(words.has_value(), eased(fadeEase));
}

void PolicyRow::refreshEditor() {
  // The entry's factory makes the editor. Its close callback tells the model, which then stops
  // showing the editor.
  if (state->showsEditor() && !editor) {
    // Opened again while the last one fades: that one goes at once.
    if (going) {
      going->hide();
      going->deleteLater();
      going = nullptr;
    }
    editor = state->entry().editor([this] { state->closeEditor(); }, state->rowName());
    if (editor) {
      editor->setParent(editorBox);
      editorSlot->addWidget(editor);
      schemeEditor(scheme);
      editor->show();
      // The editor itself, not the box with the room above it: an editor
      // fitted to the list's height shows whole with its Save….
      emit opened(editor);
    }
  } else if (!state->showsEditor() && editor) {
    going = editor;
    editor = nullptr;
  }
  // Presence follows the editor's existence, so a factory that returns none shows nothing.
  editorFade->setPresent(editor != nullptr, eased(fadeEase));
}

void PolicyRow::refreshCode() {
  // Going, the block keeps what it showed while it fades.
  codeFade->setPresent(state->showingCode(), eased(fadeEase));
  if (!state->showingCode()) return;
  const PolicyRowModel::CodeShows shows = state->codeShows();
  const double side = state->side();
  // Skips the rebuild for the same kind. For a link, the side must match as well. The other kinds
  // ignore the side.
  if (codeShown == shows && (shows != PolicyRowModel::CodeShows::link || side == codeSide)) return;
  codeShown = shows;
  codeSide = side;
  // The raw pointers are cleared before their widgets are deleted, so setScheme() and recolour()
  // never touch deleted ones.
  square = nullptr;
  noCode = nullptr;
  while (QLayoutItem* item = codeColumn->takeAt(0)) delete item;
  // Deleting the taken items removes the nested centring layouts. This deletes the widgets they
  // held, all children of the block.
  qDeleteAll(codeBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
  const PolicyEntry& entry = state->entry();
  switch (shows) {
    case PolicyRowModel::CodeShows::link: {
      square = new CodeSquare(qs(*state->link()), side, codeBox);
      square->setScheme(scheme);
      // The caption and the copy card are capped at the square's panel plus 24 px.
      const int reach = int(square->panel() + 24);
      auto* says = wrapping(codeBox, Theme::meta(), Qt::AlignHCenter);
      says->setObjectName(QStringLiteral("codeSays"));
      says->setText(qs(entry.codeSays));
      says->setMaximumWidth(reach);
      // Centred by stretches: an aligned item would lose its wrapped height
      // (measured at the column's width, drawn at its own narrower one).
      const auto centred = [this](QWidget* wrapped) {
        auto* line = new QHBoxLayout;
        line->addStretch(1);
        line->addWidget(wrapped, 100);
        line->addStretch(1);
        codeColumn->addLayout(line);
      };
      centred(says);
      codeColumn->addWidget(square, 0, Qt::AlignHCenter);
      auto* rule = new Rule(QStringLiteral("OR"), codeBox);
      rule->setScheme(scheme);
      rule->setFixedWidth(
          state->width() > 0 ? std::max(0, std::min(reach, int(state->width() + ExceptionLook::trailing))) : reach);
      rule->setContentsMargins(0, 2, 0, 2);
      codeColumn->addWidget(rule, 0, Qt::AlignHCenter);
      // The copy card, as the config editor has it.
      auto* copy = new CopyCard(qs(*state->link()),
                                QStringLiteral("Paste it into the other device's add-tunnel panel."), false, codeBox);
      copy->setScheme(scheme);
      copy->setMaximumWidth(reach);
      centred(copy);
      break;
    }
    case PolicyRowModel::CodeShows::waiting:
      // With no waiting factory, or one that returns none, a sparkling card 192 px tall stands in.
      if (entry.waiting) {
        if (QWidget* waiting = entry.waiting()) {
          waiting->setParent(codeBox);
          waiting->setMinimumHeight(220);
          codeColumn->addWidget(waiting);
          break;
        }
      }
      {
        auto* card = new CardView(codeBox, timeline);
        CardLook look;
        look.sparkling = true;
        card->setLook(look);
        card->setScheme(scheme);
        card->setFixedHeight(192);
        codeColumn->addWidget(card);
      }
      break;
    case PolicyRowModel::CodeShows::noCode:
      noCode = wrapping(codeBox, Theme::cardNote(), Qt::AlignHCenter);
      noCode->setText(qs(entry.noCode));
      codeColumn->addWidget(noCode);
      break;
  }
  // Emitted on every rebuild, so the block is brought into sight whenever what it shows changes.
  emit opened(codeBox);
}
