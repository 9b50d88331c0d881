#pragma once
// The config editor's text view, shared by the files that make up
// ConfigTextView. It only forwards what it sees to the view.

#include "config/config_text_view.hpp"
#include "visual/paste_gestures.hpp"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextEdit>

#include <memory>

class ConfigTextView::Editor final : public QTextEdit {
 public:
  explicit Editor(ConfigTextView& view) : QTextEdit(&view), view_(view) {}

  void baseKeyPress(QKeyEvent* event) { QTextEdit::keyPressEvent(event); }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (!view_.keyPress(event)) QTextEdit::keyPressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The selection's paste goes where the middle button was let go, by
    // the editor's own paste road, once it has come.
    if (PasteGestures::pastesSelection(event) && !isReadOnly()) {
      view_.pasteFrom(QClipboard::Selection, cursorForPosition(event->position().toPoint()).position());
      event->accept();
      return;
    }
    QTextEdit::mouseReleaseEvent(event);
  }
  void contextMenuEvent(QContextMenuEvent* event) override {
    std::unique_ptr<QMenu> menu = view_.contextMenu(event->pos());
    menu->exec(event->globalPos());
  }
  void paintEvent(QPaintEvent* event) override {
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    view_.paintOver(painter);
  }
  // Asked before a drop or to enable Paste: the formats alone, so a large
  // clipboard is read only once, by the paste itself.
  bool canInsertFromMimeData(const QMimeData* source) const override { return source && source->hasText(); }
  void insertFromMimeData(const QMimeData* source) override { view_.insertFrom(source); }
  QMimeData* createMimeDataFromSelection() const override { return view_.selectionData(); }
  void scrollContentsBy(int dx, int dy) override {
    QTextEdit::scrollContentsBy(dx, dy);
    view_.placeFades();
  }

 private:
  ConfigTextView& view_;
};
