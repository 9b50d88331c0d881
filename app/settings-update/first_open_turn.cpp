/*
 * Keeps the turn's state and tells `changed` after each change. choose lays the page at once and
 * shows it turnInDelay later with the turning ease; back hides it at once and frees its room
 * collapseDelay later.
 */
#include "settings-update/first_open_turn.hpp"
#include "visual/rest.hpp"

#include <algorithm>

FirstOpenTurn::FirstOpenTurn(Motion::Timeline& timeline) : timeline_(timeline) {}

void FirstOpenTurn::tell(std::optional<double> ease) {
  if (changed) changed(ease);
}

void FirstOpenTurn::setFocused(std::optional<int> index) {
  if (index == focused_) return;
  focused_ = index;
  tell(std::nullopt);
}

void FirstOpenTurn::choose(PassphraseStep step) {
  mode_ = step;
  laid_ = true;
  tell(std::nullopt);
  pending_.push_back(Rest::after(
      timeline_, turnInDelay, nullptr,
      [this] {
        showing_ = true;
        tell(turning);
      },
      "the first-open page's turn"));
}

void FirstOpenTurn::back() {
  focused_.reset();
  showing_ = false;
  tell(turning);
  pending_.push_back(Rest::after(
      timeline_, collapseDelay, nullptr,
      [this] {
        // A choice made since Back has shown the page again, so it keeps its room.
        if (showing_ || !laid_) return;
        laid_ = false;
        tell(std::nullopt);
      },
      "the first-open page's turn"));
}
