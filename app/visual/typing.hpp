#pragma once
// Turns prediction and autocorrection off for a field that takes words.

class QLineEdit;

void typingWord(QLineEdit* field);
