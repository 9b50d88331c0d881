#pragma once
// The one-line box in which a tunnel's new name is typed. Its text and its
// focus are bound to its owner both ways; it never takes focus by itself,
// drops focus when the owner asks, and runs `ended` once after each end of
// editing (Return, Tab, Backtab, focus lost), on the next event-loop turn
// and only while it still sits in a visible window. A paste, by any
// gesture, is read off the window's thread and takes the first line of
// what came, as much of it as the name has room for.

#include <functional>

#include <QClipboard>
#include <QColor>
#include <QLineEdit>
#include <QString>

#include "visual/paste_reader.hpp"

class NameField : public QLineEdit {
  Q_OBJECT
 public:
  // A value owned by the caller, read and written through these two.
  template <class T>
  struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;
  };

  struct Owner {
    Binding<QString> text;
    Binding<bool> focused;
    QString placeholder;
    QColor ink;
    std::function<void()> ended;
  };

  explicit NameField(Owner owner, QWidget* parent = nullptr);
  // Takes the owner's latest values: the text when it differs (keeping the
  // cursor where it can), the placeholder and the ink; a focus the owner
  // set false is dropped on the next turn.
  void refresh(Owner owner);
  // A paste from the clipboard, or the selection, by the box's paste road.
  void pasteFrom(QClipboard::Mode mode);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void endEditing();
  void takePasted(const QString& pasted);

  Owner owner;
  bool dropQueued = false;
  PasteReader paster;
};
