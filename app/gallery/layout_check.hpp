#pragma once
// The layouts of every widget page say their own margins and spacing.
//
// QLayout reads a negative margin or spacing as "the style's default", so a
// layout handed one (often a difference that went below zero) is laid by
// the desktop style's numbers instead of the app's: a card squashed, a
// button one pixel tall. The check builds each page under a style whose
// layout numbers are a value nobody asks for, and names every layout that
// comes out with it.

#include "visual/gallery_page.hpp"

#include <vector>

// Prints each layout that took the style's numbers; returns how many.
int checkLayouts(const std::vector<GalleryPage>& pages);
