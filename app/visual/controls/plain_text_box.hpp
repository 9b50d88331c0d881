#pragma once
// The plain text box every multi-line editor of the app is built on: a
// paste or a drop comes in as plain text through the app's own paste road
// (PlatformPasteboard::plain), so Qt's own reading of rich, HTML or
// Markdown clipboard forms, which crashed on a multi-line X clipboard, is
// never reached.

#include <QPlainTextEdit>

class PlainTextBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit PlainTextBox(QWidget* parent = nullptr);

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};
