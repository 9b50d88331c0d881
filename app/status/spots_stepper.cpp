/*
 * Drives the spots field through a keyed task: each run that starts counts itself and sets radii
 * from the shares, then stops, advances once, or keeps advancing every Spots::step by rescheduling
 * itself.
 */
#include "status/spots_stepper.hpp"

void SpotsStepper::run(const std::vector<StatusPanelParts::SpotShare>& spots, double w, double h, bool attentive,
                       bool reduceMotion) {
  const std::vector<double> radii = StatusPanelParts::radii(spots, w);
  task.run(StatusPanelParts::steppingKey(spots, attentive), [=, this](Motion::Step step) {
    ++started;
    field.set(radii, w, h);
    if (!attentive) return;
    field.advance(w, h);
    if (reduceMotion) return;
    step.wait(Spots::step, [=, this] { loop(step, w, h); });
  });
}

void SpotsStepper::loop(Motion::Step step, double w, double h) {
  field.advance(w, h);
  step.wait(Spots::step, [=, this] { loop(step, w, h); });
}
