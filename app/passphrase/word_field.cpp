/*
 * A one-line word box that passes every user action to its owner through a Binding. Typed edits
 * are judged whole by the Filter built from `accepts`, then reported through `edited`. Tab,
 * Shift-Tab and Return become outcomes from WordFieldRules::command. Pastes and drops from
 * elsewhere go through pasteText, which either inserts normally or hands the split parts to
 * `spread`. The owner sends text, colour and the shared focus index back in through refresh. There
 * a FocusFollower decides whether to take or drop focus, and that step runs later as a queued
 * call.
 */
#include "passphrase/word_field.hpp"

#include "visual/typing.hpp"

#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QValidator>
#include <QWindow>

#include <memory>

namespace {

// Judges the whole text an edit would produce; a refusal leaves the box as
// it was and says nothing.
class Filter final : public QValidator {
 public:
  // Holds its own copy of the owner's predicate. The validator is parented to the box, so Qt
  // deletes it along with the box.
  Filter(std::function<bool(std::string_view)> accepts, QObject* parent)
      : QValidator(parent), accepts(std::move(accepts)) {}
  // The cursor position is ignored and never moved, and Intermediate is never returned, so a text
  // is either taken whole or refused. For example, with a letters-only predicate, typing a digit
  // gives Invalid and QLineEdit keeps the old text.
  State validate(QString& input, int&) const override {
    if (!accepts) return Acceptable;
    // toStdString yields UTF-8, the encoding the owner's rules decode.
    return accepts(input.toStdString()) ? Acceptable : Invalid;
  }

 private:
  std::function<bool(std::string_view)> accepts;
};

}  // namespace

WordField::WordField(int index, const QString& placeholder, bool last, Binding binding, QWidget* parent)
    : LineBox({WordFieldRules::pasteBytes, true, {}}, parent), place(index), isLast(last), binding(std::move(binding)) {
  setPlaceholderText(placeholder);
  QFont font = QGuiApplication::font();
  font.setPixelSize(16);
  font.setWeight(QFont::Medium);
  setFont(font);
  setFrame(false);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::transparent);
  setPalette(colours);
  // Uses the member, not the moved-from parameter, so the Filter gets the real predicate.
  setValidator(new Filter(this->binding.accepts, this));
  typingWord(this);
  // textEdited fires only for user edits, never for setText. So text the owner pushes in through
  // refresh does not come back through `edited`.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (this->binding.edited) this->binding.edited(text);
  });
}

void WordField::refresh(const QString& text, const QColor& ink) {
  // setText moves the cursor to the end of the line, so equal text is skipped to keep the cursor
  // where the user left it.
  if (this->text() != text) setText(text);
  QPalette colours = palette();
  // The palette is reset only when the text colour really differs, which avoids a needless repaint
  // on every refresh.
  if (colours.color(QPalette::Text) != ink) {
    colours.setColor(QPalette::Text, ink);
    setPalette(colours);
  }
  const std::optional<int> focused = binding.focused ? binding.focused() : std::nullopt;
  // hasFocus() is the "editing" flag. If the index is this box and the box is not focused, it
  // becomes current. If the index is none while the box has focus, editing ends. A value already
  // acted on does nothing, even if it is seen again.
  switch (follower.update(focused, place, hasFocus())) {
    case WordFieldRules::Act::becomeCurrent: later([this] { setFocus(Qt::OtherFocusReason); }); break;
    case WordFieldRules::Act::endEditing:
      later([this] {
        // Checked again when it runs, because focus may have moved elsewhere between queuing and
        // running.
        if (hasFocus()) clearFocus();
      });
      break;
    case WordFieldRules::Act::nothing: break;
  }
}

void WordField::setPlaceholderColour(const QColor& colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::PlaceholderText, colour);
  setPalette(colours);
}

void WordField::later(std::function<void()> step) {
  // Never inside the text change or focus change that is running now; and
  // a box that is not in a window has nothing to focus.
  QMetaObject::invokeMethod(
      this,
      [this, step = std::move(step)] {
        if (!window()->windowHandle()) return;
        step();
      },
      Qt::QueuedConnection);
}

// Tab and Backtab are caught here, not in keyPressEvent, because QWidget::event uses them for
// focus-chain movement before keyPressEvent would see them.
bool WordField::event(QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Tab with Shift or Control is left to the base handling. Shift-Tab normally arrives as
    // Key_Backtab.
    const bool tab = key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    const bool backtab = key->key() == Qt::Key_Backtab;
    if (tab || backtab) {
      const auto outcome = WordFieldRules::command(
          tab ? WordFieldRules::Command::tab : WordFieldRules::Command::backtab, place, isLast);
      // Unhandled cases (Tab in the last box, Shift-Tab in the first) fall through to
      // LineBox::event, so ordinary focus movement can leave the group.
      if (outcome.handled) {
        // Only the shared index is set. The box it names takes focus on its next refresh, through
        // the follower.
        if (binding.setFocused) binding.setFocused(outcome.focus);
        event->accept();
        return true;
      }
    }
  }
  return LineBox::event(event);
}

void WordField::keyPressEvent(QKeyEvent* event) {
  // Return and keypad Enter both count as newline.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    const auto outcome = WordFieldRules::command(WordFieldRules::Command::newline, place, isLast);
    // endEditing is set only in the last box, so focus is cleared before the submit callback runs.
    if (outcome.endEditing) clearFocus();
    // submit is true for every newline. The owner's handler decides whether that moves on or
    // submits.
    if (outcome.submit && binding.submit) binding.submit();
    event->accept();
    // Returning without calling the base keeps QLineEdit's own Return handling from running.
    return;
  }
  LineBox::keyPressEvent(event);
}

void WordField::focusInEvent(QFocusEvent* event) {
  LineBox::focusInEvent(event);
  // Focus gained by click or window activation is reported so that the shared index follows the
  // user. The comparison avoids setting an index that already names this box.
  if (binding.focused && binding.setFocused && binding.focused() != place) binding.setFocused(place);
}

void WordField::takePasted(const PasteReader::Pasted& pasted) {
  if (pasted.outcome == PasteReader::Outcome::text) pasteText(pasted.text, pasted.cut);
  // Any other outcome leaves the box and the owner untouched.
  if (pasted.outcome == PasteReader::Outcome::unread && binding.refused) binding.refused(PasteReader::unreadable);
}

void WordField::dropEvent(QDropEvent* event) {
  // A word dragged within the box moves as usual; anything dropped from
  // elsewhere is a paste.
  if (event->source() == this || !event->mimeData()->hasText()) {
    LineBox::dropEvent(event);
    return;
  }
  // A drop is taken whole, so it never carries `cut`.
  pasteText(event->mimeData()->text());
  event->acceptProposedAction();
}

// For example, "apple banana" splits into {apple, banana} and goes to spread. "apple" has no parts
// and is inserted through the validator. Text of spaces alone gives an empty list and changes
// nothing.
void WordField::pasteText(const std::optional<QString>& text, bool cut) {
  std::optional<std::string> bytes;
  if (text) bytes = text->toStdString();
  const auto parts = WordFieldRules::pasteParts(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt, cut);
  if (!parts) {
    // QLineEdit::insert replaces any selection and validates the result, so a paste without white
    // space obeys the same filter as typing. No text at all inserts nothing.
    if (text) insert(*text);
    return;
  }
  if (parts->empty()) return;
  if (binding.spread) binding.spread(*parts);
}
