#pragma once
// The plain text box every multi-line editor of the app is built on: a
// paste or a drop comes in as plain text only, so Qt's own reading of rich,
// HTML or Markdown clipboard forms, which crashed on a multi-line X
// clipboard, is never reached. A paste, by any gesture, is read off the
// window's thread through the paste road, and one that would take the box
// past its bound, or could not be read, is refused whole, the box's host
// saying why.

#include "visual/paste_reader.hpp"

#include <QClipboard>
#include <QPlainTextEdit>

#include <functional>
#include <optional>

class QMenu;

class PlainTextBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  struct Bound {
    // The most the box holds after a paste or a drop, in UTF-8 bytes.
    qsizetype largestBytes = 0;
    // The host's words for a paste or a drop that would pass it.
    QString tooLarge;
    // Called with the words to show when a paste or a drop is not taken:
    // one that would pass the bound (`tooLarge`), or a paste that could
    // not be read (PasteReader::unreadable). Nothing in the box changes.
    std::function<void(const QString& words)> refused;
  };

  explicit PlainTextBox(Bound bound, QWidget* parent = nullptr);

  // A paste from the clipboard, or the selection, by the paste road; with
  // `at`, the text goes at that document position once it has come (a
  // paste that brings nothing leaves the cursor where it was).
  void pasteFrom(QClipboard::Mode mode, std::optional<int> at = std::nullopt);
  // The standard context menu at `position` (viewport coordinates), its
  // Paste going by the paste road.
  QMenu* pasteAwareMenu(const QPoint& position);

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Puts `text` in place of the selection, or refuses it whole.
  void take(const QString& text);
  void refuse(const QString& words);

  Bound bound;
  PasteReader paster;
};
