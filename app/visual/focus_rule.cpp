/*
 * Judges each arrival of the focus and keeps, per window, the control that kept it and its ring,
 * which only focus given back restores.
 */
#include "visual/focus_rule.hpp"

FocusRule::Verdict FocusRule::arrived(const void* window, const void* control, Came came, bool keyed) {
  Verdict verdict;
  switch (came) {
    case Came::keyboard: verdict = {true, true}; break;
    case Came::pointer: verdict = {false, false}; break;
    case Came::returned: {
      const auto found = held_.find(window);
      const bool ringed = found != held_.end() && found->second.control == control && found->second.ring;
      verdict = {ringed, ringed};
      break;
    }
    // A move by the program keeps the focus only when the user's last input was a key.
    case Came::other: verdict = {keyed, keyed}; break;
  }
  if (verdict.keep) held_[window] = {control, verdict.ring};
  else held_.erase(window);
  return verdict;
}

void FocusRule::elsewhere(const void* window) { held_.erase(window); }

void FocusRule::forget(const void* window) { held_.erase(window); }
