#pragma once
// The "Except on" pill of a policy row: pressing it pops the menu of
// networks the tunnel could be excepted on; choosing one hands that place
// to the picker's `add`. Disabled, with a tooltip that says why, when
// nothing is on offer.

#include <vector>

#include "controls/popped_menu.hpp"
#include "tunnels/add_exception.hpp"
#include "tunnels/pills.hpp"

class AddExceptionButton : public ActionPill {
  Q_OBJECT
 public:
  explicit AddExceptionButton(AddException picker, QWidget* parent = nullptr,
                              Motion::Timeline& timeline = Motion::eventLoop());
  // Takes a fresh picker (a newer policy or list of places).
  void setPicker(AddException picker);
  const AddException& picker() const { return current; }
  PoppedMenu* menu() const { return popped; }
  bool popping() const { return isPopping; }

  // The popped menu's entries for the picker's lines.
  static std::vector<PoppedMenu::Entry> entries(const AddException& picker);

 private:
  void refresh();

  AddException current;
  PoppedMenu* popped;
  bool isPopping = false;
};
