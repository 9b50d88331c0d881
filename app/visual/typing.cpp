/*
 * Adds the no-prediction and no-auto-uppercase hints, keeping the field's other hints.
 */
#include "visual/typing.hpp"

#include <QLineEdit>

void typingWord(QLineEdit* field) {
  field->setInputMethodHints(field->inputMethodHints() | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
}
