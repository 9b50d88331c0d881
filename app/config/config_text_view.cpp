// The config editor as a widget: its parts, its inputs, its geometry and
// what it draws over the text.

#include "config/config_text_view.hpp"

#include "config/config_text_editor.hpp"
#include "config/editor_paint.hpp"
#include "visual/scrolling.hpp"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace {

// Before the first update, as a fresh view has no scheme yet.
const QColor systemOrange = QColor(255, 149, 0);

// The theme's monospaced size stands for 12, so `pixels` scales it proportionally: 12 keeps the
// theme size, 6 would halve it.
QFont sized(double pixels, bool bold) {
  QFont font = Theme::mono();
  font.setPointSizeF(Theme::mono().pointSizeF() * pixels / 12);
  font.setBold(bold);
  return font;
}

}  // namespace

const QFont& ConfigTextView::font() {
  // Built once, on the first call, and shared by every view.
  static const QFont font = sized(12, false);
  return font;
}

const QFont& ConfigTextView::noteFont() {
  static const QFont font = sized(Syntax::noteSize, false);
  return font;
}

// The change rail: bars in the left gutter. Takes no clicks.
class ConfigTextView::Rail final : public QWidget {
 public:
  // Clicks pass through the rail to the editor beneath it.
  explicit Rail(ConfigTextView& view) : QWidget(&view), view_(view) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  QColor colour = systemOrange;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // A corner radius of half the bar width rounds each end fully: 3 wide gives a radius of 1.5.
    for (const QRectF& bar : view_.railBars()) painter.drawRoundedRect(bar, railWidth / 2, railWidth / 2);
  }

 private:
  ConfigTextView& view_;
};

// An edge fade from the ground to clear. Takes no clicks.
class ConfigTextView::Fade final : public QWidget {
 public:
  Fade(QWidget* parent, bool leading) : QWidget(parent), leading_(leading) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QColor ground = Theme::ground(ColorScheme::light);

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor clear = ground;
    clear.setAlphaF(0);
    // The leading fade runs from the ground at x = 0 to clear at its right edge, and the trailing
    // one the other way round, so each is opaque at the view's outer edge.
    QLinearGradient gradient(leading_ ? 0 : width(), 0, leading_ ? width() : 0, 0);
    gradient.setColorAt(0, ground);
    gradient.setColorAt(1, clear);
    painter.fillRect(rect(), gradient);
  }

 private:
  bool leading_;
};

// Members are built in declaration order, so editor_ already exists when indicators_ is given it;
// `hook` chooses how marks_ and inks_ behave for the view's whole life.
ConfigTextView::ConfigTextView(Inputs inputs, bool hook, QWidget* parent)
    : QWidget(parent),
      inputs_(inputs),
      marks_(hook),
      inks_(hook),
      editor_(new Editor(*this)),
      // Up and down only: long lines show their fades instead.
      indicators_(new Scrolling::Indicators(editor_, inputs.scheme)),
      rail_(new Rail(*this)),
      lead_(new Fade(this, true)),
      trail_(new Fade(this, false)),
      attention_(systemOrange),
      tint_(Theme::accent(ColorScheme::light)) {
  // Back to front: the editor, the two fades, the rail.
  lead_->raise();
  trail_->raise();
  // Each raise puts a widget on top of its siblings, so the last one raised, the rail, ends up
  // uppermost.
  rail_->raise();

  QTextDocument* document = editor_->document();
  // The document's undo would hold format changes and lose terminators.
  document->setUndoRedoEnabled(false);
  document->setDocumentMargin(0);
  editor_->setAcceptRichText(false);
  editor_->setFrameShape(QFrame::NoFrame);
  editor_->setLineWrapMode(QTextEdit::NoWrap);
  editor_->setWordWrapMode(QTextOption::NoWrap);
  editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  editor_->viewport()->setAutoFillBackground(false);
  editor_->setAutoFillBackground(false);
  editor_->setFont(font());
  document->setDefaultFont(font());
  // Tab stops fall every four space widths of the editor font.
  editor_->setTabStopDistance(4 * QFontMetricsF(font()).horizontalAdvance(u' '));

  // Only the position and the number of characters added are passed on; the removed count is not
  // used.
  QObject::connect(document, &QTextDocument::contentsChange, this,
                   [this](int position, int, int added) { contentsChanged(position, added); });
  QObject::connect(document, &QTextDocument::contentsChanged, this, [this] { editDone(); });
  QObject::connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { cursorMoved(); });
  QObject::connect(editor_, &QTextEdit::selectionChanged, this, [this] { cursorMoved(); });
  for (QScrollBar* bar : {editor_->horizontalScrollBar(), editor_->verticalScrollBar()}) {
    // The fades follow both the scroll value and the scrollable range, since a range change alone
    // can bring text into view or push it out.
    QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { placeFades(); });
    QObject::connect(bar, &QScrollBar::rangeChanged, this, [this] { placeFades(); });
  }

  // Scheme and tint are set before the first load so that its colouring already uses them;
  // setInputs then sets the remaining inputs.
  scheme_ = inputs_.scheme;
  tint_ = inputs_.tint;
  replaceWholeText(inputs_.text);
  setInputs(std::move(inputs));
}

ConfigTextView::~ConfigTextView() {
  // The children outlive this object's own members while QWidget tears them
  // down; nothing they emit then may reach the handlers above.
  QObject::disconnect(editor_->document(), nullptr, this, nullptr);
  QObject::disconnect(editor_, nullptr, this, nullptr);
  QObject::disconnect(editor_->horizontalScrollBar(), nullptr, this, nullptr);
  QObject::disconnect(editor_->verticalScrollBar(), nullptr, this, nullptr);
}

const QString& ConfigTextView::text() const { return text_.text(); }

EditorPalette ConfigTextView::inks() const {
  // Without explicit grounds, the inks are chosen against the host's ground laid over the scheme's
  // window ground.
  if (!inputs_.grounds.empty()) return EditorPalette::of(scheme_, tint_, inputs_.grounds);
  return EditorPalette::of(scheme_, tint_, {laidOver(inputs_.ground, Theme::ground(scheme_))});
}

QTextEdit* ConfigTextView::editor() const { return editor_; }

void ConfigTextView::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  // The rail's colour replaces the initial orange with the scheme's warning colour.
  attention_ = Theme::warn(inputs_.scheme);
  QPalette palette = editor_->palette();
  // The caret takes the text colour; every character has its own colour
  // from painting, so the tint shows only in the caret.
  palette.setColor(QPalette::Text, inputs_.tint);
  palette.setColor(QPalette::Base, Qt::transparent);
  // The selection in the editor's own scheme, not the desktop's palette,
  // which the System theme may leave as it is: its words read on it.
  tint_ = inputs_.tint;
  scheme_ = inputs_.scheme;
  const EditorPalette inks = this->inks();
  palette.setColor(QPalette::Highlight, inks.selection);
  palette.setColor(QPalette::HighlightedText, inks.selected);
  editor_->setPalette(palette);
  indicators_->setScheme(inputs_.scheme);
  // The counter moves only when the disk text really changes, so the change marks can tell a new
  // disk text from the old one without comparing whole strings.
  if (inputs_.disk != disk_) {
    disk_ = inputs_.disk;
    ++diskRevision_;
  }
  rail_->colour = attention_;
  lead_->ground = inputs_.ground;
  trail_->ground = inputs_.ground;
  // Outside text is taken only while the user is not editing; the old undo history is dropped with
  // the old text, because its snapshots no longer match.
  if (text_.text() != inputs_.text && !editorFocused()) {
    replaceWholeText(inputs_.text);
    undo_.clear();
  }
  rail_->update();
  lead_->update();
  trail_->update();
}

bool ConfigTextView::editorFocused() const {
  const QWidget* top = editor_->window();
  // The window's focusWidget remains the editor even while the window itself is inactive, so the
  // view still counts as being edited in the background.
  return top && top->focusWidget() == editor_;
}

void ConfigTextView::placeFades() {
  const QScrollBar* bar = editor_->horizontalScrollBar();
  // The scroll values are integers, so the 0.5 comparisons mean "scrolled at all": the leading
  // fade shows once the text is scrolled right, the trailing one while there is still more to the
  // right.
  lead_->setVisible(bar->value() > 0.5);
  trail_->setVisible(bar->maximum() - bar->value() > 0.5);
  // The rail's bars are placed from scroll values, so they are redrawn with every scroll.
  rail_->update();
}

void ConfigTextView::resizeEvent(QResizeEvent*) {
  // The editor fills the whole view; the fades sit over its edges and the rail over the
  // insetX-wide gutter.
  editor_->setGeometry(rect());
  lead_->setGeometry(QRectF(0, 0, fadeWidth, height()).toRect());
  trail_->setGeometry(QRectF(width() - fadeWidth, 0, fadeWidth, height()).toRect());
  rail_->setGeometry(QRectF(0, 0, insetX, height()).toRect());
  placeFades();
}

bool ConfigTextView::leadShown() const { return lead_->isVisibleTo(this); }

bool ConfigTextView::trailShown() const { return trail_->isVisibleTo(this); }

std::pair<double, double> ConfigTextView::verticalSpan(int from, int to) const {
  const QTextDocument* document = editor_->document();
  auto lineAt = [&](int position) {
    const QTextBlock block = document->findBlock(position);
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout ? layout->lineForTextPosition(position - block.position()) : QTextLine();
    const double top = layout ? layout->position().y() : 0;
    return std::pair{line, top};
  };
  const auto [first, firstTop] = lineAt(from);
  // `to` is exclusive, so the last character measured is to - 1, and a range ending just after a
  // terminator stays on its own line; for an empty range, max keeps it at `from`.
  const auto [last, lastTop] = lineAt(std::max(from, to - 1));
  // Text with no laid-out line gives an empty span.
  if (!first.isValid() || !last.isValid()) return {0, 0};
  // Block layout positions are document coordinates; a line's y is relative to its block, so the
  // two are added.
  return {firstTop + first.y(), lastTop + last.y() + last.height()};
}

std::vector<QRectF> ConfigTextView::railBars() const {
  std::vector<QRectF> bars;
  // changedLines keeps its result between calls, which needs a non-const object here.
  auto& marks = const_cast<EditorMarks&>(marks_);
  const std::vector<Syntax::Range>& lines = marks.changedLines(text_.text(), text_.revision(), disk_, diskRevision_);
  const double visibleTop = editor_->verticalScrollBar()->value();
  const QPointF viewport = editor_->viewport()->mapTo(this, QPoint(0, 0));
  for (const Syntax::Range& line : lines) {
    const auto [top, bottom] = verticalSpan(text_.toDocument(line.location), text_.toDocument(line.end()));
    // Document y is moved into view coordinates: a line whose top is 40, scrolled by 30, with the
    // viewport at y 0, gets a bar at y 10.
    bars.emplace_back(6.5, viewport.y() + top - visibleTop, railWidth, bottom - top);
  }
  return bars;
}

std::vector<ConfigTextView::DrawnNote> ConfigTextView::drawnNotes() const {
  return notesOf(0, editor_->document()->blockCount());
}

std::vector<ConfigTextView::DrawnNote> ConfigTextView::notesOf(int first, int end) const {
  std::vector<DrawnNote> drawn;
  const QPointF scroll(editor_->horizontalScrollBar()->value(), editor_->verticalScrollBar()->value());
  const QPointF viewport = editor_->viewport()->mapTo(this, QPoint(0, 0));
  const QTextDocument* document = editor_->document();
  const auto place = [&](const QTextBlock& block, int position, const QString& text) {
    const QTextLayout* layout = block.layout();
    if (!layout) return;
    const QTextLine line = layout->lineForTextPosition(position - block.position());
    if (!line.isValid()) return;
    const QPointF top = layout->position() + QPointF(line.x(), line.y());
    // A note sits in the gap above its line, noteHeight - 1 above the line's top, shifted by both
    // scroll offsets.
    drawn.push_back({viewport + top + QPointF(0, 1 - Syntax::noteHeight) - scroll, text});
  };
  int number = first;
  // Block and number advance together, stopping at `end` or at the document's last block,
  // whichever comes first.
  for (QTextBlock block = document->findBlockByNumber(first); block.isValid() && number < end;
       block = block.next(), ++number) {
    const std::vector<Syntax::Span>& spans = inks_.spans(number);
    // Blocks with no marked span are skipped before any notes are worked out.
    if (std::none_of(spans.begin(), spans.end(), [](const Syntax::Span& span) { return span.ink.marked(); })) continue;
    for (const EditorMarks::Note& note : EditorMarks::notes(block.text(), spans)) {
      place(block, block.position() + note.lineStart, note.text);
    }
  }
  // The clashes' notes follow the clashes given last, whatever the colours
  // were painted with.
  auto& marks = const_cast<EditorMarks&>(marks_);
  // The clash notes come from the whole text, with line starts in text offsets, so each is mapped
  // into the document and kept only if its block falls within [first, end).
  const std::vector<Syntax::Span>& clashes = marks.clashed(text_.text(), text_.revision(), inputs_.clashes);
  for (const EditorMarks::Note& note : EditorMarks::notes(text_.text(), clashes)) {
    const int position = text_.toDocument(note.lineStart);
    const QTextBlock block = document->findBlock(position);
    if (block.blockNumber() >= first && block.blockNumber() < end) place(block, position, note.text);
  }
  return drawn;
}

void ConfigTextView::paintOver(QPainter& painter) {
  const QPointF viewport = editor_->viewport()->mapTo(this, QPoint(0, 0));
  // The placeholder is drawn only while the text is empty and a placeholder is set.
  if (text_.text().isEmpty() && inputs_.placeholder) {
    painter.setFont(font());
    painter.setPen(inks().tertiary);
    painter.drawText(QRectF(insetX, insetY, 4000, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     *inputs_.placeholder);
  }
  painter.setFont(noteFont());
  painter.setPen(inks().note);
  // The blocks in view, and the one under it, whose note may reach up.
  const int first = editor_->cursorForPosition(QPoint(0, 0)).blockNumber();
  const int last = editor_->cursorForPosition(QPoint(0, editor_->viewport()->height())).blockNumber();
  for (const DrawnNote& note : notesOf(first, last + 2)) {
    // Notes are placed in view coordinates, but this painter draws on the viewport, so the
    // viewport's offset is taken off.
    painter.drawText(QRectF(note.at - viewport, QSizeF(4000, Syntax::noteHeight)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, note.text);
  }
}

Syntax::Range ConfigTextView::selection() const {
  const QTextCursor cursor = editor_->textCursor();
  // Both ends become text offsets, so the length is counted in the text's own units; with nothing
  // selected it is 0, at the caret.
  const int from = text_.toText(cursor.selectionStart());
  const int to = text_.toText(cursor.selectionEnd());
  return {from, to - from};
}
