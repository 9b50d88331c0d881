// The focus ring's rule: the ring for focus the keyboard brought, and then
// always; focus that came any other way is not kept on a control.

#include "visual/focus_rule.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Came = FocusRule::Came;
using Verdict = FocusRule::Verdict;

TEST(FocusRule, TheRingIsTheKeyboardsAndFocusThatCameAnotherWayIsNotKept) {
  // Only the addresses count: each object has its own address, so windows and controls are told
  // apart even though every value is 0.
  const int window = 0, other = 0, tile = 0, button = 0;
  struct Step {
    const void* window;
    const void* control;
    Came came;
    // In these cases keyed decides the verdict only for Came::other; focus that Came::returned to
    // an unringed control stays unringed even after a key.
    bool keyed;
    // The expected verdict; every case sets its two flags alike, true for ringed and kept, false
    // for neither.
    Verdict verdict;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;  // the verdict of the last one is checked
  };
  const Case cases[] = {
      {"Tab reaches a control: ringed", {{&window, &tile, Came::keyboard, true, {true, true}}}},
      {"a click: neither ringed nor kept", {{&window, &tile, Came::pointer, false, {false, false}}}},
      {"a window's first focus, opened by a key or not: neither",
       {{&window, &tile, Came::returned, true, {false, false}}}},
      {"given back to the control that wore the ring: ringed again",
       {{&window, &button, Came::keyboard, true, {true, true}},
        {&window, &button, Came::returned, false, {true, true}}}},
      {"given back to another control than the one ringed: neither",
       {{&window, &button, Came::keyboard, true, {true, true}},
        {&window, &tile, Came::returned, false, {false, false}}}},
      {"given back after another window's control was ringed: neither",
       {{&other, &button, Came::keyboard, true, {true, true}},
        {&window, &button, Came::returned, true, {false, false}}}},
      {"moved by the program after a key: ringed", {{&window, &tile, Came::other, true, {true, true}}}},
      {"moved by the program after a click: not kept", {{&window, &tile, Came::other, false, {false, false}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rule for each case, so a ring left by one case cannot reach the next; the "given
    // back" cases rest on the ring their own first step made.
    FocusRule rule;
    Verdict last;
    // Every step goes through arrived in order, and only the last verdict is kept to check.
    for (const Step& step : c.steps) last = rule.arrived(step.window, step.control, step.came, step.keyed);
    EXPECT_EQ(last, c.steps.back().verdict);
  }
}

TEST(FocusRule, FocusElsewhereOrAWindowGoneForgetsTheRing) {
  const int window = 0, button = 0;
  FocusRule rule;
  rule.arrived(&window, &button, Came::keyboard, true);
  // Focus going elsewhere in the same window drops the ring, so the button's focus coming back is
  // not ringed again.
  rule.elsewhere(&window);  // a text field took the focus
  EXPECT_EQ(rule.arrived(&window, &button, Came::returned, false), (Verdict{false, false}));
  rule.arrived(&window, &button, Came::keyboard, true);
  // Forgetting the window drops the ring as well, even though no other control took the focus.
  rule.forget(&window);
  EXPECT_EQ(rule.arrived(&window, &button, Came::returned, false), (Verdict{false, false}));
}

}  // namespace
