// The config editor's edits that do not come from typing: its keys, the
// whole-line clipboard, the paste road, undo and redo, and the context
// menu.

#include "config/config_text_editor.hpp"
#include "config/config_text_view.hpp"
#include "visual/platform.hpp"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

#include <utility>

// Always returns true, so the Editor never falls back to QTextEdit's own handling; keys that reach
// the widget do so only through baseKeyPress below.
bool ConfigTextView::keyPress(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (inputs_.escape) inputs_.escape();
    event->accept();
    return true;
  }
  // Every binding the desktop has for these, not only Ctrl+C and Ctrl+X.
  const std::pair<QKeySequence::StandardKey, void (ConfigTextView::*)()> own[] = {
      {QKeySequence::Copy, &ConfigTextView::copy},   {QKeySequence::Cut, &ConfigTextView::cut},
      {QKeySequence::Paste, &ConfigTextView::paste}, {QKeySequence::Undo, &ConfigTextView::undo},
      {QKeySequence::Redo, &ConfigTextView::redo},
  };
  // The first standard key the event matches wins, and its own action replaces QTextEdit's, so
  // Copy with nothing selected copies the whole line and Undo uses this editor's own stack.
  for (const auto& [key, action] : own) {
    if (!event->matches(key)) continue;
    (this->*action)();
    event->accept();
    return true;
  }
  // True only while the base handler runs, and only when the key yields a printable first
  // character: "a" sets it, while Return, Tab or Backspace give empty or control text and leave it
  // false. Resetting it afterwards keeps later programmatic edits from passing for typing.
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
  // With nothing selected, the caret's document position is turned into a text offset and the
  // whole line there is copied, marked with lineType so a later paste can recognise it as a whole
  // line.
  if (auto line = WholeLine::copied(text_.text(), text_.toText(editor_->textCursor().position()))) {
    PlatformPasteboard::copyMarked(*line, lineType);
  }
}

void ConfigTextView::cut() {
  if (editor_->textCursor().hasSelection()) {
    editor_->cut();
    return;
  }
  // Both the copied line and the edit that removes it are worked out from the same caret offset
  // before anything changes.
  const int caret = text_.toText(editor_->textCursor().position());
  const auto line = WholeLine::copied(text_.text(), caret);
  const auto edit = WholeLine::cut(text_.text(), caret);
  if (!line || !edit) return;
  PlatformPasteboard::copyMarked(*line, lineType);
  // A read-only editor still copies the line but keeps its text.
  if (editor_->isReadOnly()) return;
  applyEdit(*edit);
}

void ConfigTextView::paste() { pasteFrom(QClipboard::Clipboard); }

void ConfigTextView::pasteFrom(QClipboard::Mode mode, std::optional<int> at) {
  // Nothing is read for a read-only editor; the revision is captured so the reply can tell whether
  // the text moved on meanwhile.
  if (editor_->isReadOnly()) return;
  const int revision = text_.revision();
  paster_.read([this, revision, at](const PasteReader::Pasted& pasted) { pasteRead(revision, at, pasted); }, mode);
}

void ConfigTextView::pasteRead(int revision, std::optional<int> at, const PasteReader::Pasted& pasted) {
  // An edit or a load since the paste was asked for makes the text it
  // would go into another one: it is dropped.
  if (revision != text_.revision() || editor_->isReadOnly()) return;
  switch (pasted.outcome) {
    case PasteReader::Outcome::text:
      // `at` is a document position from cursorForPosition; the caret goes there first, so
      // takePasted replaces nothing and inserts at the release point.
      if (at) {
        QTextCursor caret = editor_->textCursor();
        caret.setPosition(*at);
        editor_->setTextCursor(caret);
      }
      takePasted(pasted.text, pasted.marked);
      return;
    case PasteReader::Outcome::tooLarge:
      if (inputs_.refuse) inputs_.refuse(EditorText::tooLarge);
      return;
    case PasteReader::Outcome::unread:
      if (inputs_.refuse) inputs_.refuse(PasteReader::unreadable);
      return;
    // Nothing came: no refusal is shown.
    case PasteReader::Outcome::none: return;
  }
}

void ConfigTextView::insertFrom(const QMimeData* source) {
  // Plain text only, through the app's paste road, as the other editors.
  const auto text = PlatformPasteboard::plain(source);
  // Drops and insertFromMimeData take the text straight from the mime data, with no revision
  // check; the line mark comes from the same source.
  if (!text || editor_->isReadOnly()) return;
  takePasted(*text, source->hasFormat(lineType));
}

void ConfigTextView::takePasted(const QString& text, bool line) {
  // A marked whole line goes through WholeLine::paste; anything else simply replaces the
  // selection, which is empty at a bare caret.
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
  // Plain text goes in at the editor's own cursor, where QTextCursor::insertText replaces any
  // selection.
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
  // The incoming text's terminators are held only for the duration of the insert, so the change
  // handlers that run inside insertText see them and later edits do not.
  incoming_ = EditorText::terminators(text);
  cursor.insertText(text);
  incoming_.clear();
  editor_->setTextCursor(cursor);
}

void ConfigTextView::applyEdit(const WholeLine::Edit& edit) {
  QTextCursor cursor(editor_->document());
  // The edit's range is in text offsets; both ends are mapped to document positions before the
  // cursor selects them.
  cursor.setPosition(text_.toDocument(edit.range.location));
  cursor.setPosition(text_.toDocument(edit.range.end()), QTextCursor::KeepAnchor);
  incoming_ = EditorText::terminators(edit.with);
  // An empty replacement is a plain removal, such as a whole-line cut.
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
  // Anchor and position are stored as text offsets so that restore can map them back after the
  // whole text has been replaced.
  return {text_.text(), text_.toText(cursor.anchor()), text_.toText(cursor.position())};
}

void ConfigTextView::restore(const TextUndo::Snapshot& state) {
  // The text is replaced first because the selection positions are mapped against the restored
  // text.
  replaceWholeText(state.text);
  QTextCursor cursor(editor_->document());
  cursor.setPosition(text_.toDocument(state.anchor));
  cursor.setPosition(text_.toDocument(state.position), QTextCursor::KeepAnchor);
  editor_->setTextCursor(cursor);
  cursorMoved();
  editor_->ensureCursorVisible();
  // The restored text is reported through the binding like any other edit.
  if (inputs_.setText) inputs_.setText(text_.text());
}

void ConfigTextView::undo() {
  // The current state is handed in so it can be redone; nothing happens when the stack is empty.
  if (auto back = undo_.undo(snapshot())) restore(*back);
}

void ConfigTextView::redo() {
  if (auto forward = undo_.redo(snapshot())) restore(*forward);
}

std::unique_ptr<QMenu> ConfigTextView::contextMenu(QPoint position) {
  // Qt's standard menu names its actions "edit-copy", "edit-cut" and so on; the matching ones are
  // rewired to this view's handlers.
  std::unique_ptr<QMenu> menu(editor_->createStandardContextMenu(position));
  const std::pair<const char*, void (ConfigTextView::*)()> own[] = {
      {"edit-copy", &ConfigTextView::copy},   {"edit-cut", &ConfigTextView::cut},
      {"edit-paste", &ConfigTextView::paste}, {"edit-undo", &ConfigTextView::undo},
      {"edit-redo", &ConfigTextView::redo},
  };
  for (QAction* action : menu->actions()) {
    for (const auto& [name, handler] : own) {
      if (action->objectName() != QLatin1String(name)) continue;
      // Dropping QTextEdit's own connection keeps both handlers from running, for example a
      // selection-only cut followed by a whole-line cut.
      QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
      QObject::connect(action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
    }
    const QString name = action->objectName();
    // Copy and cut work on the whole line without a selection.
    if (name == u"edit-copy") action->setEnabled(true);
    if (name == u"edit-cut") action->setEnabled(!editor_->isReadOnly());
    // Undo and redo follow this view's own stack, since the document's undo is switched off.
    if (name == u"edit-undo") action->setEnabled(undo_.canUndo());
    if (name == u"edit-redo") action->setEnabled(undo_.canRedo());
  }
  return menu;
}
