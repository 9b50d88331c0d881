#pragma once
// Steps a panel's spots: one run per key (the shares and whether the pane
// is attentive). Each run first gives the field its radii; then, when not
// attentive, nothing more; under Reduce Motion one step; else one step
// every Spots::step on the timeline until the key changes.

#include <string>
#include <vector>

#include "status/spots.hpp"
#include "status/status_panel_parts.hpp"
#include "visual/animation.hpp"

class SpotsStepper {
 public:
  SpotsStepper(Spots& field, Motion::Timeline& timeline) : field(field), task(timeline) {}

  // Called on every reading and resize; restarts only on a new key.
  void run(const std::vector<StatusPanelParts::SpotShare>& spots, double w, double h, bool attentive,
           bool reduceMotion);
  // Runs started so far.
  int starts() const { return started; }

 private:
  void loop(Motion::Step step, double w, double h);
  Spots& field;
  Motion::KeyedTask<std::string> task;
  int started = 0;
};
