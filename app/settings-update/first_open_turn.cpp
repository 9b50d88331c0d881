#include "settings-update/first_open_turn.hpp"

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
  pending_.push_back(timeline_.after(turnInDelay, [this] {
    showing_ = true;
    tell(turning);
  }));
}

void FirstOpenTurn::back() {
  focused_.reset();
  showing_ = false;
  tell(turning);
  pending_.push_back(timeline_.after(collapseDelay, [this] {
    if (showing_ || !laid_) return;
    laid_ = false;
    tell(std::nullopt);
  }));
}
