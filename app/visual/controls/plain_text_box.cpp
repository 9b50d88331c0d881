#include "controls/plain_text_box.hpp"

#include <QTextCursor>

#include "visual/platform.hpp"

PlainTextBox::PlainTextBox(QWidget* parent) : QPlainTextEdit(parent) {}

bool PlainTextBox::canInsertFromMimeData(const QMimeData* source) const {
  return !isReadOnly() && PlatformPasteboard::plain(source).has_value();
}

void PlainTextBox::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly()) return;
  const auto text = PlatformPasteboard::plain(source);
  if (!text) return;
  textCursor().insertText(*text);
  ensureCursorVisible();
}
