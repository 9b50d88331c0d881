#pragma once
// The one-line box in which a tunnel's new name is typed. Its text and its
// focus are bound to its owner both ways; it never takes focus by itself,
// drops focus when the owner asks, and runs `ended` once after each end of
// editing (Return, Tab, Backtab, focus lost), on the next event-loop turn
// and only while it still sits in a visible window. A paste, by any
// gesture, is read off the window's thread and takes the first line of
// what came, as much of it as the name has room for; one that could not be
// read changes nothing and is told to the owner.

#include <functional>

#include <QColor>
#include <QString>

#include "controls/line_box.hpp"

class NameField : public LineBox {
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
    // Called with the words to show when a paste could not be read.
    std::function<void(const QString& words)> refused = {};
  };

  explicit NameField(Owner owner, QWidget* parent = nullptr);
  // Takes the owner's latest values: the text when it differs (keeping the
  // cursor where it can), the placeholder and the ink; a focus the owner
  // set false is dropped on the next turn.
  void refresh(Owner owner);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void takePasted(const PasteReader::Pasted& pasted) override;

 private:
  void endEditing();

  Owner owner;
  bool dropQueued = false;
};
