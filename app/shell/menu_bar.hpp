#pragma once
// The delegate's side of the menu-bar item: the hooks it hands the item at
// launch, and the one call its clock makes. The item itself lives in its own
// files; the delegate gets it from the maker it is given.

#include <functional>
#include <memory>

class AppDelegate;
class Updates;

// The quit entry's title, the same in the app's commands and the item's menu.
inline constexpr const char* quitTitle = "Quit Bramblecot";

struct MenuBarHooks {
  std::function<void()> raise;
  std::function<void()> settings;
  std::function<void()> quitting;
  std::function<void()> checkForUpdates;
  // True while the main window shows.
  std::function<bool()> showing;
  Updates* updates = nullptr;
};

class MenuBarItem {
 public:
  virtual ~MenuBarItem() = default;
  // Redraws the icon; called on every clock tick.
  virtual void refresh() = 0;
};

// Makes the item once launching has finished; may give nothing (no item).
using MenuBarMaker = std::function<std::unique_ptr<MenuBarItem>(AppDelegate& delegate, MenuBarHooks hooks)>;
