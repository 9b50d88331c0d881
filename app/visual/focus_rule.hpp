#pragma once
// Whether a control wears the keyboard focus ring. It does only while the
// keyboard brought the focus there, and then always: focus that reaches a
// control any other way (a click, a window opening) is not kept on it, so
// a key never acts on a control that does not show it has the focus.

#include <map>

class FocusRule {
 public:
  // How the focus came to a control.
  enum class Came {
    keyboard,  // Tab, Backtab, a shortcut
    pointer,   // a click
    returned,  // its window (or a menu over it) gave the focus back
    other,     // the program moved it
  };
  struct Verdict {
    bool ring = false;  // the control wears the ring
    bool keep = true;   // the control keeps the focus
    bool operator==(const Verdict&) const = default;
  };

  // Focus came to `control`, one that can wear the ring, in `window`;
  // `keyed`: the user's last input was a key. Focus given back returns
  // the ring the control wore when its window lost the focus; a window's
  // first focus, given to whatever comes first, is not kept.
  Verdict arrived(const void* window, const void* control, Came came, bool keyed);
  // Focus went to something in `window` that wears no ring (a text field).
  void elsewhere(const void* window);
  // The window is gone.
  void forget(const void* window);

 private:
  struct Held {
    const void* control;
    bool ring;
  };
  std::map<const void*, Held> held_;
};
