#pragma once
// What the delegate needs of the desktop's windows, as a seam: the Qt side
// implements it over the application's top-level widgets, tests with a fake.

#include <string>

class Windows {
 public:
  // The state of the first window whose id begins with "tunnels".
  enum class Main { none, visible, miniaturised, hidden };
  // Dock icon and main menu (regular) or menu bar only (accessory).
  enum class Policy { regular, accessory };

  virtual ~Windows() = default;

  // Brings the application forward, ignoring other apps.
  virtual void activate() = 0;
  virtual Main main() = 0;
  // Makes the main window key and orders it front.
  virtual void frontMain() = 0;

  // Whether the Settings window exists, and whether it is visible or
  // miniaturised.
  virtual bool settingsMade() = 0;
  virtual bool settingsUp() = 0;
  // Makes the Settings window (once; it is kept, not released on close).
  virtual void makeSettings() = 0;
  // Makes the Settings window key and orders it front.
  virtual void frontSettings() = 0;
  virtual void closeSettings() = 0;

  // The activation policy. On this desktop every window has its own task
  // bar entry and menus, so the policy decides nothing visible; the
  // decision is still taken and kept here.
  virtual Policy policy() = 0;
  virtual void setPolicy(Policy policy) = 0;

  // The app's own Reduce Motion setting.
  virtual bool reduceMotion() = 0;
  // Lays the background's pipes anew (a fresh shared pipe seed).
  virtual void newPipes() = 0;

  // Whether any window has a sheet attached (a window-modal dialog up).
  virtual bool sheetUp() = 0;
  // Ends every sheet still attached to a window, as if it were cancelled.
  virtual void endSheets() = 0;

  // Ends the process's event loop.
  virtual void terminate() = 0;
};
