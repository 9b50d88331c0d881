// The config editor's document kept in step with the exact text, and
// coloured: loads, edits as the document reports them, the caret, and the
// colours, insets and gaps of each block.

#include "config/config_text_editor.hpp"
#include "config/config_text_view.hpp"
#include "config/editor_paint.hpp"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <utility>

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
  if (typing_ && grown >= 1 && grown <= 2 &&
      QStringView(before.text).first(at) == QStringView(text_.text()).first(at) &&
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
  const EditorPalette palette = inks();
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
