#include "tunnels/add_exception_button.hpp"

AddExceptionButton::AddExceptionButton(AddException picker, QWidget* parent, Motion::Timeline& timeline)
    : ActionPill(
          PillLabel{QString::fromUtf8(AddException::symbol), QString::fromUtf8(AddException::title), false, true}, {},
          parent, timeline),
      current(std::move(picker)),
      popped(new PoppedMenu(this)) {
  setAccessibleName(QString::fromUtf8(AddException::accessibleName));
  setAct([this] {
    isPopping = true;
    refresh();
  });
  refresh();
}

void AddExceptionButton::setPicker(AddException picker) {
  current = std::move(picker);
  refresh();
}

std::vector<PoppedMenu::Entry> AddExceptionButton::entries(const AddException& picker) {
  std::vector<PoppedMenu::Entry> out;
  for (const AddException::Line& line : picker.lines()) {
    switch (line.kind) {
      case AddException::Line::Kind::item:
        out.push_back(PoppedMenu::Item{PoppedMenu::plain(QString::fromStdString(line.title)),
                                       QString::fromStdString(line.symbol), [add = picker.add, place = line.place] {
                                         if (add) add(place);
                                       }});
        break;
      case AddException::Line::Kind::header:
        out.push_back(PoppedMenu::Header{QString::fromStdString(line.title)});
        break;
      case AddException::Line::Kind::separator:
        // Made in place: gcc 12 at -O2 takes the move of a whole variant
        // holding no text for a read of text never set.
        out.emplace_back(std::in_place_type<PoppedMenu::Separator>);
        break;
    }
  }
  return out;
}

void AddExceptionButton::refresh() {
  setEnabled(current.enabled());
  // Set only when it changes: a tooltip on show stays as it is.
  if (const QString help = QString::fromStdString(current.help()); help != toolTip()) setToolTip(help);
  popped->refresh(PoppedMenu::Binding{[this] { return isPopping; }, [this](bool value) { isPopping = value; }},
                  entries(current));
}
