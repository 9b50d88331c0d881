#pragma once
// The one-line text box the app's typed boxes are built on: every gesture
// that pastes (the paste keys, the context menu's Paste, the middle
// button's paste of the selection) goes by the paste road, read off the
// window's thread up to the box's bound, and what comes is handed to the
// box's own `takePasted`.

#include "visual/paste_reader.hpp"

#include <QClipboard>
#include <QLineEdit>

#include <optional>

class QMenu;

class LineBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit LineBox(PasteReader::Ask ask, QWidget* parent = nullptr);

  // A paste from the clipboard, or the selection, by the paste road; with
  // `at`, the text goes at that cursor position once it has come (a paste
  // that brings nothing leaves the cursor where it was).
  void pasteFrom(QClipboard::Mode mode, std::optional<int> at = std::nullopt);
  // The standard items of a one-line box's context menu, built here
  // because Qt's own reads the whole clipboard to decide whether Paste is
  // offered; Paste, offered whenever the box is editable, goes by the
  // paste road.
  QMenu* pasteAwareMenu();

 protected:
  // What a paste brought, while the box is editable.
  virtual void takePasted(const PasteReader::Pasted& pasted) = 0;

  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  PasteReader paster;
};
