#pragma once
// The screens the tour shoots, group by group, on the running app.

#include "testing/harness_process.hpp"
#include "tour.hpp"

namespace ScreenTour {

void screensOfThePane(Tour& tour, BramblecotApp& app, harness::HarnessProcess& daemon);

// The trouble notice waits for twenty seconds of trouble on the app's own
// clock, so it is shot once up, in both schemes: once the streak has begun,
// the clock moves on past those seconds and the next poll shows it.
void screensOfTrouble(Tour& tour, BramblecotApp& app, harness::HarnessProcess& daemon);

// Two tunnels renamed with titles longer than a card's line, one of words
// and one a single word, on the pane and in the "Edit tunnels" panel; their
// names are given back afterwards.
void screensOfLongTitles(Tour& tour, BramblecotApp& app, harness::HarnessProcess& daemon);

void screensOfSettings(Tour& tour, BramblecotApp& app);

void screensOfFirstOpen(Tour& tour, BramblecotApp& app);

}  // namespace ScreenTour
