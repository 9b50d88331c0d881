/*
 * Builds the privacy panel and keeps it in step with a PrivacyEditor that the panel owns. Every
 * switch, box and dismiss button sends its change to the editor and never sets another widget. The
 * editor's watch callback runs follow, which reads the editor's current state back into every
 * widget, with fades and eases only while the panel is visible. A write goes through a wrapper
 * that records the state as held only when the write returns no refusal. Colours are painted from
 * a stored scheme, so setScheme must run after each scheme change.
 */
#include "account/privacy_editing.hpp"

#include "controls/symbols.hpp"
#include "visual/access_settings.hpp"
#include "visual/bare_button.hpp"
#include "visual/scrolling.hpp"

#include <QApplication>
#include <QCollator>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/switch_toggle.hpp"

namespace {

using List = PrivacyEditor::List;

// Converts using the view's length, since a string_view need not end in a NUL.
QString qtext(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

std::string joinedLines(const QString& text) { return text.toStdString(); }

// Only the WindowText role is replaced, which QLabel draws its text with. The label's other
// palette entries are kept.
void colour(QLabel* label, const QColor& c) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, c);
  label->setPalette(palette);
}

// Plain text format means a domain or a refusal containing '<' is never read as rich text. Titles
// and headings pass wrap as false so they stay on one line.
QLabel* words(const QString& text, const QFont& font, QWidget* parent, bool wrap = true) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  label->setWordWrap(wrap);
  return label;
}

// Adds 0.6 points between letters, used for the upper-cased section headings.
QFont tracked(const QFont& base) {
  QFont font = base;
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  return font;
}

// A symbol drawn at a size and in a colour that follows the scheme.
class SymbolMark : public QWidget {
 public:
  // The widget is two larger than the symbol on each axis: size 13 gives 15×15 and size 11 gives
  // 13×13. The symbol is drawn at the centre, so it has a point of room on every side.
  SymbolMark(QString name, double size, QColor (*tint)(ColorScheme), QWidget* parent)
      : QWidget(parent), name_(std::move(name)), size_(size), tint_(tint) {
    setFixedSize(int(size + 2), int(size + 2));
  }
  // Until this is called the mark paints in the light scheme.
  void setScheme(ColorScheme scheme) {
    scheme_ = scheme;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The tint function is called with the current scheme at every paint, so a scheme change needs
    // only a repaint.
    Symbols::paint(painter, name_, QRectF(rect()).center(), size_, Symbols::Weight::semibold, tint_(scheme_));
  }

 private:
  QString name_;
  double size_;
  QColor (*tint_)(ColorScheme);
  ColorScheme scheme_ = ColorScheme::light;
};

// The rounded box under a note or a domain box: radius 10, filled, with a
// 1-point edge inside its bounds.
void paintBox(QPainter& painter, const QRectF& bounds, const QColor& fill, const QColor& edge) {
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  // The half-point inset keeps the 1-point stroke inside bounds: on a box 100 wide the path runs
  // from 0.5 to 99.5, so the stroke covers 0 to 100.
  box.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  painter.fillPath(box, fill);
  painter.setPen(QPen(edge, 1));
  painter.drawPath(box);
}

// A note's rounded box, filled and edged by the scheme.
class NoteBox : public QWidget {
 public:
  enum class Kind { warning, card };
  NoteBox(Kind kind, QWidget* parent) : QWidget(parent), kind_(kind) {}
  void setScheme(ColorScheme scheme) {
    scheme_ = scheme;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QColor fill, edge;
    if (kind_ == Kind::warning) {
      fill = Theme::warn(scheme_);
      // Fill and edge keep 12% and 60% of the warn colour's own alpha. A fully opaque warn colour
      // gives a fill of 0.12 and an edge of 0.6.
      fill.setAlphaF(fill.alphaF() * 0.12f);
      edge = Theme::warn(scheme_);
      edge.setAlphaF(edge.alphaF() * 0.6f);
    } else {
      fill = Theme::card(scheme_);
      edge = Theme::cardEdge(scheme_);
    }
    QPainter painter(this);
    paintBox(painter, rect(), fill, edge);
  }

 private:
  Kind kind_;
  ColorScheme scheme_ = ColorScheme::light;
};

}  // namespace

// ---- the domain box ----------------------------------------------------

DomainBox::DomainBox(List list, PrivacyEditor& editor, std::function<void()> refused, QWidget* parent)
    : PlainTextBox({PrivacyEditor::boxLargest, qtext(PrivacyEditor::boxTooLarge),
                    [&editor, refused = std::move(refused)](const QString& words) {
                      // When the box turns a paste away, the editor takes the words to report, and
                      // then `refused` runs.
                      editor.refusePaste(words.toStdString());
                      if (refused) refused();
                    }},
                   parent),
      list_(list),
      editor_(editor) {
  setFont(Theme::mono());
  setFrameShape(QFrame::NoFrame);
  setTabChangesFocus(true);
  setMinimumHeight(leastHeight);
  setMaximumHeight(mostHeight);
  // These 6 and 4 offsets between box and viewport are the same ones the placeholder and event()
  // arithmetic below subtract.
  setViewportMargins(6, 4, 6, 4);
  setAccessibleName(title(list));
  // Neither the box nor its viewport fills a background, so the rounded card drawn in event()
  // shows through at the corners.
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  // Every change, typed or pasted, reaches the editor at once. follow blocks this signal when it
  // writes the editor's text back, so the two never loop.
  connect(this, &QPlainTextEdit::textChanged, this, [this] { editor_.setText(list_, joinedLines(toPlainText())); });
}

void DomainBox::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Text, Theme::ink(scheme));
  // A transparent base keeps the text area from painting a square over the card.
  palette.setColor(QPalette::Base, Qt::transparent);
  setPalette(palette);
  update();
}

void DomainBox::focusInEvent(QFocusEvent* event) {
  QPlainTextEdit::focusInEvent(event);
  // Tells the editor which list is being typed in.
  editor_.setTyping(list_);
}

void DomainBox::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  // Another window or a popup taking the focus moves nothing here.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  // The focus has already moved: to the other box, or elsewhere.
  auto* next = qobject_cast<DomainBox*>(QApplication::focusWidget());
  // Focus that lands on the other box moves typing to that box's list. Focus that lands anywhere
  // else, including still on this box, ends typing.
  editor_.setTyping(next && next != this ? std::optional(next->list()) : std::nullopt);
}

bool DomainBox::event(QEvent* event) {
  // The scroll area's own paint event (its frame, around the viewport)
  // never reaches paintEvent, which draws the viewport only. The rounded
  // card goes here, on the whole box: drawn on the viewport, which stands
  // 6 and 4 inside, it would be cut square at the viewport's corners.
  if (event->type() == QEvent::Paint) {
    // Painting before handing the event on puts the card beneath everything QPlainTextEdit draws.
    QPainter painter(this);
    paintBox(painter, rect(), Theme::card(scheme_), Theme::cardEdge(scheme_));
  }
  return QPlainTextEdit::event(event);
}

void DomainBox::paintEvent(QPaintEvent* event) {
  QPlainTextEdit::paintEvent(event);
  // The placeholder is drawn only while the box holds no text.
  if (!document()->isEmpty()) return;
  QPainter painter(viewport());
  QColor muted = Theme::muted(scheme_);
  // The placeholder keeps 60% of the muted colour's alpha.
  muted.setAlphaF(muted.alphaF() * 0.6f);
  painter.setPen(muted);
  painter.setFont(Theme::mono());
  // Inset 11 and 12 from the box's edge, which lies 6 and 4 outside.
  const QFontMetricsF metrics(Theme::mono());
  // In viewport coordinates the inset becomes 5 and 8. drawText takes a baseline, so adding the
  // ascent puts the top of the text at 8.
  painter.drawText(QPointF(11 - 6, 12 - 4 + metrics.ascent()), placeholder);
}

// ---- the editor ----------------------------------------------------------

std::vector<PrivacyKind> PrivacyEditing::sorted(std::vector<PrivacyKind> kinds) {
  // The comparison is locale-aware and ignores case. stable_sort keeps the given order of labels
  // that compare equal, such as "dns" and "DNS".
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(kinds.begin(), kinds.end(), [&](const PrivacyKind& a, const PrivacyKind& b) {
    return collator.compare(qtext(a.label), qtext(b.label)) < 0;
  });
  return kinds;
}

PrivacyEditing::PrivacyEditing(std::vector<PrivacyKind> kinds, PrivacyState held, PrivacyEditor::Write write,
                               std::optional<PrivacyState> runningAs, PrivacyEditor::Hush hush, QWidget* parent,
                               Motion::Timeline& timeline, std::optional<Motion::Access> access)
    : QWidget(parent), timeline_(timeline), access_(access ? *access : AccessSettings::shared().current()) {
  // A kept state is the stored state from then on.
  auto keeping = [this, write = std::move(write)](const PrivacyState& state) -> std::optional<std::string> {
    // Without a write function, every state counts as kept.
    auto refusal = write ? write(state) : std::nullopt;
    // Held moves only on success, so a refused write leaves the previously stored state as held.
    if (!refusal) editor_->setHeld(state);
    return refusal;
  };
  editor_ = std::make_unique<PrivacyEditor>(std::move(kinds), std::move(held), std::move(keeping), std::move(runningAs),
                                            std::move(hush));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // The mark reads scheme_ each time it paints, so setScheme only has to call update() on these
  // buttons.
  const auto dismiss = [this](QWidget* parent, std::function<void()> act) {
    auto* button = new BareButton(
        [this](QPainter& painter, const QRectF& r) {
          Symbols::paint(painter, Symbols::xmark, r.center(), 11, Symbols::Weight::semibold, Theme::muted(scheme_));
        },
        parent, timeline_);
    button->setFixedSize(22, 22);
    button->setAccessibleName(QStringLiteral("Dismiss"));
    connect(button, &QAbstractButton::clicked, this, std::move(act));
    dismissers_.push_back(button);
    return button;
  };

  // 1. The next-start note.
  auto* pending = new NoteBox(NoteBox::Kind::warning, this);
  // pending_ and cost_ are kept as plain widgets. setScheme casts them back to NoteBox, which is
  // what is made here.
  pending_ = pending;
  pending_->setObjectName("pendingNote");
  auto* pendingRow = new QHBoxLayout(pending_);
  pendingRow->setContentsMargins(12, 10, 12, 10);
  pendingRow->setSpacing(10);
  auto* warning = new SymbolMark(Symbols::warningFill, 13, &Theme::warn, pending_);
  symbols_.push_back(warning);
  pendingRow->addWidget(warning);
  pendingWords_ = words(qtext(PrivacyEditor::appliesNextStart), Theme::cardNote(), pending_);
  pendingRow->addWidget(pendingWords_, 1);
  pendingRow->addWidget(dismiss(pending_, [this] { editor_->dismissPending(); }));
  column->addWidget(pending_);

  // 2. The Private DNS row.
  auto* dnsRow = new QHBoxLayout();
  dnsRow->setSpacing(12);
  auto* dnsWords = new QVBoxLayout();
  dnsWords->setSpacing(2);
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(6);
  auto* lock = new SymbolMark(qtext(PrivacyEditor::dnsMark), 13, &Theme::accent, this);
  symbols_.push_back(lock);
  titleRow->addWidget(lock);
  dnsTitle_ = words(QStringLiteral("Private DNS"), Theme::cardTitle(), this, false);
  titleRow->addWidget(dnsTitle_);
  titleRow->addStretch(1);
  dnsWords->addLayout(titleRow);
  dnsNote_ = words(QStringLiteral("Resolve names through the tunnel, and filter what resolves."), Theme::cardNote(),
                   this);
  dnsWords->addWidget(dnsNote_);
  dnsRow->addLayout(dnsWords, 1);
  dnsRow->addSpacing(8);
  dnsSwitch_ = new SwitchToggle(
      editor_->current().privateDns, [this](bool on) { editor_->setPrivateDns(on); }, this, timeline_);
  dnsSwitch_->setAccessibleName(QStringLiteral("Private DNS"));
  dnsRow->addWidget(dnsSwitch_, 0, Qt::AlignVCenter);
  column->addLayout(dnsRow);

  // 3. The cost note.
  auto* cost = new NoteBox(NoteBox::Kind::card, this);
  cost_ = cost;
  cost_->setObjectName("costNote");
  auto* costRow = new QHBoxLayout(cost_);
  costRow->setContentsMargins(12, 10, 12, 10);
  costRow->setSpacing(10);
  costWords_ = words(qtext(PrivacyEditor::filtersCost), Theme::cardNote(), cost_);
  costRow->addWidget(costWords_, 1, Qt::AlignTop);
  costRow->addWidget(dismiss(cost_, [this] { editor_->dismissCost(); }), 0, Qt::AlignTop);
  column->addWidget(cost_);

  // 4. The filters.
  filters_ = new QWidget(this);
  filters_->setObjectName("filters");
  filtersFade_ = new Fade(filters_, timeline_, access_);
  auto* section = new QVBoxLayout(filters_);
  section->setContentsMargins(12, 0, 0, 0);
  section->setSpacing(10);
  const auto heading = [this](const QString& text, QWidget* parent) {
    auto* label = words(text.toUpper(), tracked(Theme::meta()), parent, false);
    Scrolling::markHeading(label);
    headings_.push_back(label);
    return label;
  };
  auto* header = new QHBoxLayout();
  header->setSpacing(5);
  auto* funnel = new SymbolMark(qtext(PrivacyEditor::filterMark), 11, &Theme::accent, filters_);
  symbols_.push_back(funnel);
  header->addWidget(funnel);
  header->addWidget(heading(QStringLiteral("Filters"), filters_));
  header->addStretch(1);
  section->addLayout(header);
  // unknown_ exists only when there are no kinds, which is why setScheme checks it before use.
  if (editor_->kinds().empty()) {
    unknown_ = words(QStringLiteral("What can be filtered is not known yet."), Theme::cardNote(), filters_);
    section->addWidget(unknown_);
  }
  // kindSwitches_ and kindCodes_ are filled together, so index i names the same kind in both when
  // follow walks them.
  for (const PrivacyKind& kind : sorted(editor_->kinds())) {
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    auto* label = words(qtext(kind.label), Theme::cardNote(), filters_, false);
    kindLabels_.push_back(label);
    row->addWidget(label, 1);
    row->addSpacing(8);
    // A copy of the code, so the lambda holds its own string.
    const std::string code = kind.code;
    auto* toggle = new SwitchToggle(
        editor_->filterOn(code), [this, code](bool on) { editor_->setFilter(code, on); }, filters_, timeline_);
    toggle->setTint(&Theme::filter);
    toggle->setAccessibleName(qtext(kind.label));
    kindSwitches_.push_back(toggle);
    kindCodes_.push_back(code);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    section->addLayout(row);
  }
  // Each list's box under its title.
  for (const List list : {List::allow, List::block}) {
    // The loop sets allow_ and then block_, and both exist before setScheme and follow use them.
    section->addWidget(heading(DomainBox::title(list), filters_));
    // The refusal line is under both boxes and the note: brought into view.
    auto* box = new DomainBox(
        list, *editor_, [this] { Scrolling::bringIntoView(refusal_, 16); }, filters_);
    section->addWidget(box);
    (list == List::allow ? allow_ : block_) = box;
  }
  footnote_ = words(QStringLiteral("One domain per line. A domain always allowed resolves whatever the filters say, "
                                   "and wins over one never allowed."),
                    Theme::meta(), filters_);
  section->addWidget(footnote_);
  column->addWidget(filters_);

  // 5. The refusal.
  refusal_ = words({}, Theme::cardNote(), this);
  refusal_->setObjectName("refusal");
  column->addWidget(refusal_);

  // The first visibility is set directly, before the fades are made around the notes.
  pending_->setVisible(editor_->pending());
  cost_->setVisible(editor_->costNoteShown());
  pendingFade_ = new Fade(pending_, timeline_, access_);
  costFade_ = new Fade(cost_, timeline_, access_);
  // The watch stays open for the panel's whole life and is dropped in the destructor.
  watching_ = editor_->watch([this](std::optional<double> ease) { follow(ease); });
  // The panel starts light, so every label has a colour before any other scheme arrives.
  setScheme(ColorScheme::light);
  // The editor is made as its row appears.
  editor_->appear();
}

PrivacyEditing::~PrivacyEditing() {
  // Ends the watch in the body, before members such as editor_ are destroyed, so no callback
  // reaches widgets that are being torn down.
  following_.reset();
  watching_.drop();
}

void PrivacyEditing::setScheme(ColorScheme scheme) {
  scheme_ = scheme;
  static_cast<NoteBox*>(pending_)->setScheme(scheme);
  static_cast<NoteBox*>(cost_)->setScheme(scheme);
  colour(pendingWords_, Theme::ink(scheme));
  colour(costWords_, Theme::accent(scheme));
  colour(dnsTitle_, Theme::ink(scheme));
  colour(dnsNote_, Theme::muted(scheme));
  dnsSwitch_->setScheme(scheme);
  for (auto* label : headings_) colour(label, Theme::muted(scheme));
  for (auto* label : kindLabels_) colour(label, Theme::ink(scheme));
  for (auto* toggle : kindSwitches_) toggle->setScheme(scheme);
  for (auto* mark : symbols_) static_cast<SymbolMark*>(mark)->setScheme(scheme);
  if (unknown_) colour(unknown_, Theme::muted(scheme));
  colour(footnote_, Theme::muted(scheme));
  colour(refusal_, Theme::bad(scheme));
  allow_->setScheme(scheme);
  block_->setScheme(scheme);
  // The buttons have no scheme of their own and only need to repaint.
  for (auto* button : dismissers_) button->update();
}

double PrivacyEditing::filtersOpacity() const { return filtersFade_->opacity(); }

void PrivacyEditing::follow(std::optional<double> ease) {
  const PrivacyState& state = editor_->current();
  // Unseen, nothing eases. The next-start note always takes its own ease;
  // the cost note fades with the change that moved it.
  const bool seen = isVisible();
  // Only the next-start note eases without a change's own ease. The cost note eases only when the
  // change brought one.
  pendingFade_->setPresent(editor_->pending(), seen ? std::optional(PrivacyEditor::notesEase) : std::nullopt);
  costFade_->setPresent(editor_->costNoteShown(), seen ? ease : std::nullopt);
  dnsSwitch_->setOn(state.privateDns, isVisible());
  // With Private DNS off the filters take no input and dim to 0.55. They ease only when the panel
  // is seen and the change carried an ease.
  filters_->setEnabled(state.privateDns);
  filtersFade_->setLevel(state.privateDns ? 1 : 0.55,
                         seen && ease ? std::optional(PrivacyEditor::privateDnsEase) : std::nullopt);
  // Filter switches jump to their state and never animate here.
  for (std::size_t i = 0; i < kindSwitches_.size(); ++i)
    kindSwitches_[i]->setOn(editor_->filterOn(kindCodes_[i]), false);
  // A box shows the editor's text unless it is what the box holds already
  // (typing), so the cursor stays where the user put it.
  for (DomainBox* box : {allow_, block_}) {
    const QString text = QString::fromStdString(editor_->text(box->list()));
    if (box->toPlainText() != text) {
      // With its signals blocked, setting the text does not send it back to the editor through
      // textChanged.
      const QSignalBlocker quiet(box);
      box->setPlainText(text);
    }
  }
  // The refusal line is shown only while the editor holds a refusal, and it is cleared when there
  // is none.
  refusal_->setVisible(editor_->refused().has_value());
  refusal_->setText(editor_->refused() ? QString::fromStdString(*editor_->refused()) : QString());
}

void PrivacyEditing::hideEvent(QHideEvent* event) {
  // The panel closing while a box has the focus: what was typed is kept
  // as leaving the box would keep it.
  if (!event->spontaneous() && editor_->typing()) editor_->setTyping(std::nullopt);
  QWidget::hideEvent(event);
}
