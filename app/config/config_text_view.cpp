#include "config/config_text_view.hpp"

#include "config/editor_paint.hpp"
#include "config/x_clipboard.hpp"
#include "visual/scrolling.hpp"
#include "visual/platform.hpp"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace {

// Before the first update, as a fresh view has no scheme yet.
const QColor systemOrange = QColor(255, 149, 0);

QFont sized(double pixels, bool bold) {
  QFont font = Theme::mono();
  font.setPointSizeF(Theme::mono().pointSizeF() * pixels / 12);
  font.setBold(bold);
  return font;
}

}  // namespace

const QFont& ConfigTextView::font() {
  static const QFont font = sized(12, false);
  return font;
}

const QFont& ConfigTextView::heading() {
  static const QFont font = sized(12, true);
  return font;
}

const QFont& ConfigTextView::noteFont() {
  static const QFont font = sized(Syntax::noteSize, false);
  return font;
}

// The text view. It only forwards what it sees to the view.
class ConfigTextView::Editor final : public QTextEdit {
 public:
  explicit Editor(ConfigTextView& view) : QTextEdit(&view), view_(view) {}

  void baseKeyPress(QKeyEvent* event) { QTextEdit::keyPressEvent(event); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (!view_.keyPress(event)) QTextEdit::keyPressEvent(event);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    std::unique_ptr<QMenu> menu = view_.contextMenu(event->pos());
    menu->exec(event->globalPos());
  }
  void paintEvent(QPaintEvent* event) override {
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    view_.paintOver(painter);
  }
  // Asked before a drop or to enable Paste: the formats alone, so a large
  // clipboard is read only once, by the paste itself.
  bool canInsertFromMimeData(const QMimeData* source) const override { return source && source->hasText(); }
  void insertFromMimeData(const QMimeData* source) override { view_.insertFrom(source); }
  QMimeData* createMimeDataFromSelection() const override { return view_.selectionData(); }
  void scrollContentsBy(int dx, int dy) override {
    QTextEdit::scrollContentsBy(dx, dy);
    view_.placeFades();
  }

 private:
  ConfigTextView& view_;
};

// The change rail: bars in the left gutter. Takes no clicks.
class ConfigTextView::Rail final : public QWidget {
 public:
  explicit Rail(ConfigTextView& view) : QWidget(&view), view_(view) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QColor colour = systemOrange;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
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
    QLinearGradient gradient(leading_ ? 0 : width(), 0, leading_ ? width() : 0, 0);
    gradient.setColorAt(0, ground);
    gradient.setColorAt(1, clear);
    painter.fillRect(rect(), gradient);
  }

 private:
  bool leading_;
};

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
  editor_->setTabStopDistance(4 * QFontMetricsF(font()).horizontalAdvance(u' '));

  QObject::connect(document, &QTextDocument::contentsChange, this,
                   [this](int position, int, int added) { contentsChanged(position, added); });
  QObject::connect(document, &QTextDocument::contentsChanged, this, [this] { editDone(); });
  QObject::connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { cursorMoved(); });
  QObject::connect(editor_, &QTextEdit::selectionChanged, this, [this] { cursorMoved(); });
  for (QScrollBar* bar : {editor_->horizontalScrollBar(), editor_->verticalScrollBar()}) {
    QObject::connect(bar, &QScrollBar::valueChanged, this, [this] { placeFades(); });
    QObject::connect(bar, &QScrollBar::rangeChanged, this, [this] { placeFades(); });
  }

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

QTextEdit* ConfigTextView::editor() const { return editor_; }

void ConfigTextView::setInputs(Inputs inputs) {
  inputs_ = std::move(inputs);
  attention_ = Theme::warn(inputs_.scheme);
  QPalette palette = editor_->palette();
  // The caret takes the text colour; every character has its own colour
  // from painting, so the tint shows only in the caret.
  palette.setColor(QPalette::Text, inputs_.tint);
  palette.setColor(QPalette::Base, Qt::transparent);
  editor_->setPalette(palette);
  indicators_->setScheme(inputs_.scheme);
  if (inputs_.disk != disk_) {
    disk_ = inputs_.disk;
    ++diskRevision_;
  }
  rail_->colour = attention_;
  lead_->ground = inputs_.ground;
  trail_->ground = inputs_.ground;
  tint_ = inputs_.tint;
  scheme_ = inputs_.scheme;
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
  return top && top->focusWidget() == editor_;
}

void ConfigTextView::replaceWholeText(const QString& text) {
  const int horizontal = editor_->horizontalScrollBar()->value();
  const int vertical = editor_->verticalScrollBar()->value();
  loading_ = true;
  QTextDocument* document = editor_->document();
  // Colours and insets go on inside the load's own change (see
  // contentsChanged), so the document lays the text out once, a screenful
  // at a time.
  document->setPlainText(text);
  text_.load(text, document->toRawText());
  // Loading leaves the caret after the text; a fresh text starts at its top.
  editor_->setTextCursor(QTextCursor(document));
  loading_ = false;
  lastAnchor_ = lastPosition_ = 0;
  // The clash lines are found in the exact text, which exists only now.
  for (int block : clashBlocks()) paint(block, block + 1);
  editor_->horizontalScrollBar()->setValue(horizontal);
  editor_->verticalScrollBar()->setValue(vertical);
  placeFades();
  editor_->viewport()->update();
}

BlockInks::Body ConfigTextView::bodies() const {
  // Asked in ascending order, so each step is the next block.
  return [block = QTextBlock(), document = editor_->document()](int number) mutable {
    block = block.isValid() && block.blockNumber() + 1 == number ? block.next() : document->findBlockByNumber(number);
    return block.text();
  };
}

void ConfigTextView::contentsChanged(int position, int added) {
  if (painting_) return;
  QTextDocument* document = editor_->document();
  if (loading_) {
    // A load makes every block anew, and the root frame that holds the
    // insets.
    painting_ = true;
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setLeftMargin(insetX);
    frame.setRightMargin(insetX);
    frame.setTopMargin(insetY);
    frame.setBottomMargin(insetY);
    document->rootFrame()->setFrameFormat(frame);
    painting_ = false;
    clashPainted_.clear();
    later_.clear();
    inks_.load(document->blockCount(), bodies());
    paint(0, document->blockCount());
    return;
  }
  const TextUndo::Snapshot before{text_.text(), lastAnchor_, lastPosition_};
  const QString raw = document->toRawText();
  std::vector<QString> incoming = std::exchange(incoming_, {});
  const bool changed = text_.change(raw, position, incoming);

  // The blocks the edit left in place of the ones it took; they are made
  // anew, and take their colours again, even where the text came back the
  // same.
  const int first = document->findBlock(position).blockNumber();
  const int last = document->findBlock(std::min(position + added, document->characterCount() - 1)).blockNumber();
  const int made = last - first + 1;
  const int worked = inks_.edited(first, made - (document->blockCount() - inks_.count()), made, bodies());
  paint(first, last + 1);
  // Past the edit: blocks whose context moved, and the clash lines that
  // moved, left or came.
  for (int block = last + 1; block < worked; ++block) later_.push_back(block);
  for (int block : clashBlocks()) later_.push_back(block);
  std::erase_if(later_, [&](int block) { return block >= first && block <= last; });
  std::sort(later_.begin(), later_.end());
  later_.erase(std::unique(later_.begin(), later_.end()), later_.end());
  if (!changed) return;

  const int at = text_.toText(position);
  // Typing is a run of small insertions with no break; a run joins one
  // undo step.
  std::optional<int> typed;
  const int grown = int(text_.text().size()) - int(before.text.size());
  if (typing_ && grown >= 1 && grown <= 2 && QStringView(before.text).first(at) == QStringView(text_.text()).first(at) &&
      QStringView(before.text).sliced(at) == QStringView(text_.text()).sliced(at + grown)) {
    typed = grown;
  }
  undo_.edited(before, at, typed);

  if (inputs_.setText) inputs_.setText(text_.text());
  placeFades();
  editor_->viewport()->update();
}

void ConfigTextView::cursorMoved() {
  if (loading_ || painting_) return;
  const QTextCursor cursor = editor_->textCursor();
  lastAnchor_ = text_.toText(cursor.anchor());
  lastPosition_ = text_.toText(cursor.position());
  if (cursor.hasSelection()) {
    undo_.breakTyping();
  } else {
    undo_.caretMoved(lastPosition_);
  }
}

void ConfigTextView::editDone() {
  if (painting_ || loading_ || later_.empty()) return;
  // One block at a time: each is laid out again alone.
  for (int block : std::exchange(later_, {})) paint(block, block + 1);
}

const std::vector<Syntax::Span>& ConfigTextView::clashSpans() {
  static const std::vector<Syntax::Span> none;
  // While loading, the exact text is not there yet.
  if (loading_) return none;
  return marks_.clashed(text_.text(), text_.revision(), inputs_.clashes);
}

std::vector<int> ConfigTextView::clashBlocks() {
  std::vector<int> blocks;
  for (const QTextCursor& cursor : clashPainted_) blocks.push_back(cursor.block().blockNumber());
  for (const Syntax::Span& clash : clashSpans()) {
    blocks.push_back(editor_->document()->findBlock(text_.toDocument(clash.range.location)).blockNumber());
  }
  std::sort(blocks.begin(), blocks.end());
  blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
  return blocks;
}

void ConfigTextView::paint(int first, int end) {
  painting_ = true;
  QTextDocument* document = editor_->document();
  const EditorPalette palette = EditorPalette::of(scheme_, tint_);
  // The clash spans by block, counted from the block's start.
  std::vector<std::pair<int, Syntax::Span>> clashes;
  for (const Syntax::Span& clash : clashSpans()) {
    const int at = text_.toDocument(clash.range.location);
    const QTextBlock block = document->findBlock(at);
    clashes.push_back({block.blockNumber(), {{at - block.position(), clash.range.length}, clash.ink}});
  }
  int number = first;
  for (QTextBlock block = document->findBlockByNumber(first); block.isValid() && number < end;
       block = block.next(), ++number) {
    std::vector<Syntax::Span> spans = inks_.spans(number);
    bool clashed = false;
    for (const auto& [at, clash] : clashes) {
      if (at != number) continue;
      spans.push_back(clash);
      clashed = true;
    }
    const int length = block.length() - 1;
    QList<QTextLayout::FormatRange> formats;
    for (const PaintRun& run : paintRuns(length, spans, palette)) {
      QTextLayout::FormatRange range;
      range.start = run.range.location;
      range.length = run.range.length;
      range.format.setForeground(run.style.foreground);
      if (run.style.heading) range.format.setFontWeight(QFont::Bold);
      if (run.style.struck) range.format.setFontStrikeOut(true);
      formats.append(range);
    }
    QTextLayout* layout = block.layout();
    if (layout && layout->formats() != formats) {
      layout->setFormats(formats);
      document->markContentsDirty(block.position(), length);
    }
    // The layout drops the first block's top margin: its gap goes on the frame.
    const bool opened = opensGap(length, spans);
    if (number == 0) {
      const double top = insetY + (opened ? Syntax::noteHeight : 0);
      if (QTextFrameFormat frame = document->rootFrame()->frameFormat(); frame.topMargin() != top) {
        frame.setTopMargin(top);
        document->rootFrame()->setFrameFormat(frame);
      }
    } else if (const double margin = opened ? Syntax::noteHeight : 0; block.blockFormat().topMargin() != margin) {
      QTextBlockFormat format = block.blockFormat();
      format.setTopMargin(margin);
      QTextCursor(block).setBlockFormat(format);
    }
    std::erase_if(clashPainted_, [&](const QTextCursor& cursor) { return cursor.block() == block; });
    if (clashed) clashPainted_.emplace_back(block);
  }
  document->setModified(false);
  painting_ = false;
}

void ConfigTextView::placeFades() {
  const QScrollBar* bar = editor_->horizontalScrollBar();
  lead_->setVisible(bar->value() > 0.5);
  trail_->setVisible(bar->maximum() - bar->value() > 0.5);
  rail_->update();
}

void ConfigTextView::resizeEvent(QResizeEvent*) {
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
  const auto [last, lastTop] = lineAt(std::max(from, to - 1));
  if (!first.isValid() || !last.isValid()) return {0, 0};
  return {firstTop + first.y(), lastTop + last.y() + last.height()};
}

std::vector<QRectF> ConfigTextView::railBars() const {
  std::vector<QRectF> bars;
  auto& marks = const_cast<EditorMarks&>(marks_);
  const std::vector<Syntax::Range>& lines = marks.changedLines(text_.text(), text_.revision(), disk_, diskRevision_);
  const double visibleTop = editor_->verticalScrollBar()->value();
  const QPointF viewport = editor_->viewport()->mapTo(this, QPoint(0, 0));
  for (const Syntax::Range& line : lines) {
    const auto [top, bottom] = verticalSpan(text_.toDocument(line.location), text_.toDocument(line.end()));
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
    drawn.push_back({viewport + top + QPointF(0, 1 - Syntax::noteHeight) - scroll, text});
  };
  int number = first;
  for (QTextBlock block = document->findBlockByNumber(first); block.isValid() && number < end;
       block = block.next(), ++number) {
    const std::vector<Syntax::Span>& spans = inks_.spans(number);
    if (std::none_of(spans.begin(), spans.end(), [](const Syntax::Span& span) { return span.ink.marked(); })) continue;
    for (const EditorMarks::Note& note : EditorMarks::notes(block.text(), spans)) {
      place(block, block.position() + note.lineStart, note.text);
    }
  }
  // The clashes' notes follow the clashes given last, whatever the colours
  // were painted with.
  auto& marks = const_cast<EditorMarks&>(marks_);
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
  if (text_.text().isEmpty() && inputs_.placeholder) {
    painter.setFont(font());
    painter.setPen(EditorPalette::of(scheme_, tint_).tertiary);
    painter.drawText(QRectF(insetX, insetY, 4000, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     *inputs_.placeholder);
  }
  QColor ink = attention_;
  ink.setAlphaF(0.85f);
  painter.setFont(noteFont());
  painter.setPen(ink);
  // The blocks in view, and the one under it, whose note may reach up.
  const int first = editor_->cursorForPosition(QPoint(0, 0)).blockNumber();
  const int last = editor_->cursorForPosition(QPoint(0, editor_->viewport()->height())).blockNumber();
  for (const DrawnNote& note : notesOf(first, last + 2)) {
    painter.drawText(QRectF(note.at - viewport, QSizeF(4000, Syntax::noteHeight)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, note.text);
  }
}

Syntax::Range ConfigTextView::selection() const {
  const QTextCursor cursor = editor_->textCursor();
  const int from = text_.toText(cursor.selectionStart());
  const int to = text_.toText(cursor.selectionEnd());
  return {from, to - from};
}

bool ConfigTextView::keyPress(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (inputs_.escape) inputs_.escape();
    event->accept();
    return true;
  }
  // Every binding the desktop has for these, not only Ctrl+C and Ctrl+X.
  const std::pair<QKeySequence::StandardKey, void (ConfigTextView::*)()> own[] = {
      {QKeySequence::Copy, &ConfigTextView::copy},
      {QKeySequence::Cut, &ConfigTextView::cut},
      {QKeySequence::Paste, &ConfigTextView::paste},
      {QKeySequence::Undo, &ConfigTextView::undo},
      {QKeySequence::Redo, &ConfigTextView::redo},
  };
  for (const auto& [key, action] : own) {
    if (!event->matches(key)) continue;
    (this->*action)();
    event->accept();
    return true;
  }
  typing_ = !event->text().isEmpty() && event->text().front().isPrint();
  editor_->baseKeyPress(event);
  typing_ = false;
  return true;
}

void ConfigTextView::copy() {
  if (editor_->textCursor().hasSelection()) {
    editor_->copy();
    return;
  }
  if (auto line = WholeLine::copied(text_.text(), text_.toText(editor_->textCursor().position()))) {
    PlatformPasteboard::copyMarked(*line, lineType);
  }
}

void ConfigTextView::cut() {
  if (editor_->textCursor().hasSelection()) {
    editor_->cut();
    return;
  }
  const int caret = text_.toText(editor_->textCursor().position());
  const auto line = WholeLine::copied(text_.text(), caret);
  const auto edit = WholeLine::cut(text_.text(), caret);
  if (!line || !edit) return;
  PlatformPasteboard::copyMarked(*line, lineType);
  if (editor_->isReadOnly()) return;
  applyEdit(*edit);
}

void ConfigTextView::paste() {
  if (editor_->isReadOnly()) return;
  // Qt reads another client's X clipboard whole on this thread before any
  // of it can be looked at: megabytes would hold the window for a second
  // or more. That read goes to a worker instead and stops past the bound.
  // The app's own clipboard, and other platforms, need no X traffic.
  if (QGuiApplication::platformName() != u"xcb" || QGuiApplication::clipboard()->ownsClipboard()) {
    editor_->paste();
    return;
  }
  const int ticket = ++pasteTicket_;
  const int revision = text_.revision();
  QPointer<ConfigTextView> self(this);
  QThreadPool::globalInstance()->start(
      [self, ticket, revision, display = qEnvironmentVariable("DISPLAY").toStdString()]() mutable {
        XClipboard::Read read = XClipboard::read(display, EditorText::largest, pastePatience, lineType);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), ticket, revision, read = std::move(read)] {
              if (self) self->pasteRead(ticket, revision, read);
            },
            Qt::QueuedConnection);
      });
}

void ConfigTextView::pasteRead(int ticket, int revision, const XClipboard::Read& read) {
  // A later paste, an edit or a load since the paste was asked for makes
  // the text it would go into another one: it is dropped.
  if (ticket != pasteTicket_ || revision != text_.revision() || editor_->isReadOnly()) return;
  switch (read.outcome) {
    case XClipboard::Outcome::text:
      takePasted(read.text, read.marked);
      return;
    case XClipboard::Outcome::tooLarge:
      if (inputs_.refuse) inputs_.refuse(EditorText::tooLarge);
      return;
    case XClipboard::Outcome::failed:
      // The display would not take a second connection: Qt's own read.
      editor_->paste();
      return;
    case XClipboard::Outcome::none:
    case XClipboard::Outcome::noAnswer:
      return;
  }
}

void ConfigTextView::insertFrom(const QMimeData* source) {
  // Plain text only, through the app's paste road, as the other editors.
  const auto text = PlatformPasteboard::plain(source);
  if (!text || editor_->isReadOnly()) return;
  takePasted(*text, source->hasFormat(lineType));
}

void ConfigTextView::takePasted(const QString& text, bool line) {
  const WholeLine::Edit edit = line ? WholeLine::paste(text_.text(), selection(), text)
                                    : WholeLine::Edit{selection(), text, 0};
  // Refused whole and at once, before the document has seen any of it.
  if (!text_.takes(edit.range.location, edit.range.length, edit.with)) {
    if (inputs_.refuse) inputs_.refuse(EditorText::tooLarge);
    return;
  }
  if (line) {
    applyEdit(edit);
    return;
  }
  insertExact(text);
}

QMimeData* ConfigTextView::selectionData() const {
  // The selected units exactly, terminators and all.
  auto* data = new QMimeData();
  const Syntax::Range range = selection();
  data->setText(text_.text().mid(range.location, range.length));
  return data;
}

void ConfigTextView::insertExact(const QString& text) {
  QTextCursor cursor = editor_->textCursor();
  incoming_ = EditorText::terminators(text);
  cursor.insertText(text);
  incoming_.clear();
  editor_->setTextCursor(cursor);
}

void ConfigTextView::applyEdit(const WholeLine::Edit& edit) {
  QTextCursor cursor(editor_->document());
  cursor.setPosition(text_.toDocument(edit.range.location));
  cursor.setPosition(text_.toDocument(edit.range.end()), QTextCursor::KeepAnchor);
  incoming_ = EditorText::terminators(edit.with);
  if (edit.with.isEmpty()) {
    cursor.removeSelectedText();
  } else {
    cursor.insertText(edit.with);
  }
  incoming_.clear();
  QTextCursor caret(editor_->document());
  caret.setPosition(text_.toDocument(edit.caret));
  editor_->setTextCursor(caret);
  editor_->ensureCursorVisible();
}

TextUndo::Snapshot ConfigTextView::snapshot() const {
  const QTextCursor cursor = editor_->textCursor();
  return {text_.text(), text_.toText(cursor.anchor()), text_.toText(cursor.position())};
}

void ConfigTextView::restore(const TextUndo::Snapshot& state) {
  replaceWholeText(state.text);
  QTextCursor cursor(editor_->document());
  cursor.setPosition(text_.toDocument(state.anchor));
  cursor.setPosition(text_.toDocument(state.position), QTextCursor::KeepAnchor);
  editor_->setTextCursor(cursor);
  cursorMoved();
  editor_->ensureCursorVisible();
  if (inputs_.setText) inputs_.setText(text_.text());
}

void ConfigTextView::undo() {
  if (auto back = undo_.undo(snapshot())) restore(*back);
}

void ConfigTextView::redo() {
  if (auto forward = undo_.redo(snapshot())) restore(*forward);
}

std::unique_ptr<QMenu> ConfigTextView::contextMenu(QPoint position) {
  std::unique_ptr<QMenu> menu(editor_->createStandardContextMenu(position));
  const std::pair<const char*, void (ConfigTextView::*)()> own[] = {
      {"edit-copy", &ConfigTextView::copy},
      {"edit-cut", &ConfigTextView::cut},
      {"edit-paste", &ConfigTextView::paste},
      {"edit-undo", &ConfigTextView::undo},
      {"edit-redo", &ConfigTextView::redo},
  };
  for (QAction* action : menu->actions()) {
    for (const auto& [name, handler] : own) {
      if (action->objectName() != QLatin1String(name)) continue;
      QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
      QObject::connect(action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
    }
    const QString name = action->objectName();
    // Copy and cut work on the whole line without a selection.
    if (name == u"edit-copy") action->setEnabled(true);
    if (name == u"edit-cut") action->setEnabled(!editor_->isReadOnly());
    if (name == u"edit-undo") action->setEnabled(undo_.canUndo());
    if (name == u"edit-redo") action->setEnabled(undo_.canRedo());
  }
  return menu;
}
