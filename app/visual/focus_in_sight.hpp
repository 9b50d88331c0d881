#pragma once
// Where the keyboard takes the focus, the eye must follow: a control the
// focus comes to by Tab, Backtab, a shortcut or a move of the program's
// own (the next word box once a word is whole) is brought whole into sight
// in each scroll area that holds it, above its fold, as the area brings
// anything into sight (Scrolling::reveal). Focus that comes with a click
// leaves the view where it is: what was clicked is in sight already, and a
// view that moved under the pointer would move what it presses. Focus given
// back to a window that comes to the front leaves it too.

#include <QObject>

class FocusInSight : public QObject {
  Q_OBJECT
 public:
  // Watches the whole application.
  explicit FocusInSight(QObject* parent = nullptr);
  ~FocusInSight() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
