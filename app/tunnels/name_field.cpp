#include "tunnels/name_field.hpp"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QTimer>

#include "tunnels/name_text.hpp"
#include "tunnels/policy_row_model.hpp"
#include "visual/theme.hpp"

NameField::NameField(Owner first, QWidget* parent)
    : LineBox({NameText::pasteBytes, true, {}}, parent), owner(std::move(first)) {
  setFont(Theme::cardTitle());
  setFrame(false);
  // Focus comes only from a click into the field: never from the window
  // opening, nor from Tab.
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (owner.text.get && owner.text.get() == text) return;
    if (owner.text.set) owner.text.set(text);
  });
  refresh(owner);
}

void NameField::refresh(Owner next) {
  owner = std::move(next);
  const QString wanted = owner.text.get ? owner.text.get() : QString();
  if (text() != wanted) {
    // Characters the owner dropped from a paste lay before the cursor: it
    // stays before what followed it.
    const int cursor = cursorPosition();
    const QString after = text().mid(cursor);
    setText(wanted);
    setCursorPosition(wanted.endsWith(after) ? int(wanted.size() - after.size())
                                             : std::min<int>(cursor, int(wanted.size())));
  }
  setPlaceholderText(owner.placeholder);
  QPalette colours = palette();
  colours.setColor(QPalette::Text, owner.ink);
  QColor hint = owner.ink;
  hint.setAlphaF(0.35);
  colours.setColor(QPalette::PlaceholderText, hint);
  setPalette(colours);
  if (owner.focused.get && !owner.focused.get() && hasFocus() && !dropQueued) {
    dropQueued = true;
    QTimer::singleShot(0, this, [this] {
      dropQueued = false;
      if (owner.focused.get && !owner.focused.get() && hasFocus()) clearFocus();
    });
  }
}

void NameField::focusInEvent(QFocusEvent* event) {
  LineBox::focusInEvent(event);
  if (owner.focused.get && owner.focused.get()) return;
  if (owner.focused.set) owner.focused.set(true);
}

void NameField::focusOutEvent(QFocusEvent* event) {
  LineBox::focusOutEvent(event);
  // The window going inactive or a popup opening leaves the field the
  // window's focus: editing goes on.
  if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
  endEditing();
}

void NameField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    LineBox::keyPressEvent(event);
    // Return ends editing the way losing focus does.
    clearFocus();
    return;
  }
  LineBox::keyPressEvent(event);
}

void NameField::endEditing() {
  if (owner.focused.get && owner.focused.get() && owner.focused.set) owner.focused.set(false);
  // Put off one turn, and only while still on screen: a field leaving its
  // window (the panel closing, the row folding) ends without `ended`.
  QTimer::singleShot(0, this, [this] {
    if (!isVisible() || !window() || !window()->isVisible()) return;
    if (owner.ended) owner.ended();
  });
}

void NameField::takePasted(const PasteReader::Pasted& pasted) {
  if (pasted.outcome == PasteReader::Outcome::unread) {
    if (owner.refused) owner.refused(PasteReader::unreadable);
    return;
  }
  if (pasted.outcome != PasteReader::Outcome::text) return;
  // The room is what the name's length leaves beside the text that stays.
  const int from = hasSelectedText() ? selectionStart() : cursorPosition();
  const int to = hasSelectedText() ? selectionEnd() : from;
  const std::string staying = (text().left(from) + text().mid(to)).toStdString();
  const std::size_t held = NameText::characters(NameText::typeable(staying));
  const std::size_t room = held < PolicyRowModel::nameChars ? PolicyRowModel::nameChars - held : 0;
  const std::string line = NameText::pastedLine(pasted.text.toStdString(), room);
  if (!line.empty()) insert(QString::fromStdString(line));
}
