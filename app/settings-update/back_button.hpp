#pragma once
// The plain Back button above the Settings pane's account code and the
// first-open passphrase page: a chevron and "Back" in the accent colour,
// the whole row taking clicks.

#include "visual/animation.hpp"
#include "visual/theme.hpp"
#include "visual/bare_button.hpp"

#include <QString>

#include <functional>

// `scheme` is read at each paint; the caller repaints the button when its
// scheme changes.
BareButton* backButton(const QString& accessibleName, std::function<ColorScheme()> scheme, QWidget* parent,
                       Motion::Timeline& timeline);
