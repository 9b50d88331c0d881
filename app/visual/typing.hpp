#pragma once
// Turns prediction and autocorrection off for a field that takes words or
// raw text.

class QLineEdit;

void typingWord(QLineEdit* field);
void typingRaw(QLineEdit* field);
